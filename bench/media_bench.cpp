// What a click on a picture costs before the preview window opens, at
// 100,000 notes of one user (300 in a brief run, bench_support.h), one in six
// of them picture notes with three pictures and a short text each:
//  - Gallery_Build: the gallery of every live picture note (the note query,
//    the attachments read, each link signed by a signer that costs
//    nothing), as PreviewGallery::build makes it;
//  - Gallery_RawAttachments: the same rows' attachment column alone through
//    raw SQLite, the floor any gallery query stands on;
//  - Gallery_Transfer: the gallery cut into the parts that go to the preview
//    window over the messenger, written straight from the pictures as a
//    click does;
//  - Gallery_TransferThroughJson: the same parts by way of a JSON object per
//    picture (PreviewGallery::toJson, then the cut), as a click did before
//    and as the editor's few pictures still go;
//  - Gallery_Open: build and cut together, what a click waits for;
//  - Gallery_WindowRead: the preview window putting the parts together into
//    pictures, read directly (GalleryAttachments) as the main side reads its
//    column; Gallery_WindowReadThroughJson: the same parts through a JSON
//    document and Media::fromJson per picture, as the window read them before.
// Target: Gallery_Open within 300 ms at that size in a release build, so the
// window opens without a noticeable wait. Met: 160-165 ms on the shared
// 8-core machine (build 135-230 ms, of which the query is 45-70 ms; cut
// 20-37 ms); only with the machine loaded four times over did it reach
// 300-400 ms. Measured alongside, the former build took 255-380 ms (each
// note's column decoded into maps of variants) and the cut 200-290 ms, on
// top of about 0.8 s for the JSON object per picture made on the way, which
// no figure here counted then.
#include "bench_support.h"

#include "db/db_manager.h"
#include "media/preview_gallery.h"
#include "oss/signed_url.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

const QString kUser = QStringLiteral("u1");

int storedNotes() { return bench::sized(100'000, 300); }
bool isPictureNote(int i) { return i % 12 == 3 || i % 12 == 4; }  // types 2 and 30 below

struct World {
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
};

QByteArray attachmentsOf(int note) {
    QByteArray out = "[";
    for (int p = 0; p < 3; ++p) {
        if (p) out += ',';
        out += QStringLiteral(
                   R"({"id":"f%1-%2","path":"u1/f%1-%2/IMG_%1_%2.jpg","url":"https://cdn.test/u1/IMG_%1_%2.jpg",)"
                   R"("name":"IMG_%1_%2.jpg","size":482113,"action":0,"create_time":"1700000000"})")
                   .arg(note)
                   .arg(p)
                   .toUtf8();
    }
    return out + ']';
}

void seed(sqlite3* db, int count) {
    static const char* const kTypes[] = {"1", "1", "1", "2", "30", "4", "31", "3", "7", "5", "6", "8"};
    bench::RowInsert note(db,
                          "INSERT INTO TABLE_NOTE_LIST (id, unique_id, userId, content, searchStr, type, status, "
                          "create_time, update_time, tags, attachment) "
                          "VALUES (?1, ?1, ?2, ?3, 'x', ?4, 1, ?5, ?5, '[]', ?6)");
    const QByteArray user = kUser.toUtf8();
    const QByteArray content = R"([{"insert":"周末去公园拍的照片，阳光很好。\n"}])";
    for (int i = 0; i < count; ++i) {
        note.text(1, QStringLiteral("n%1").arg(i).toUtf8())
            .text(2, user)
            .text(3, content)
            .text(4, kTypes[i % 12])
            .integer(5, 1'700'000'000 + i);
        if (isPictureNote(i))
            note.text(6, attachmentsOf(i));
        else
            note.null(6);
        note.insert();
    }
}

World& world() {
    static World& w = *[] {
        auto* made = new World;
        made->app = bench::makeApplication("media_bench");
        made->dir = bench::signedInHome(kUser);
        made->path = made->dir->path() + QStringLiteral("/bench.db");
        bench::seedDatabase(made->path, [](sqlite3* db) { seed(db, storedNotes()); });
        DBManager::instance().openAt(made->path);
        SignedUrl::setSigner([](const QString& path, QObject*, Completion<QString> done) {
            done(QStringLiteral("https://cdn.test/202601010000/0123456789abcdef/") + path);
        });
        return made;
    }();
    return w;
}

QList<Media> gallery() {
    QList<Media> out;
    QObject context;
    PreviewGallery::build(1, &context, [&](const QList<Media>& g) { out = g; });
    return out;
}

void BM_Gallery_Build(benchmark::State& state) {
    world();
    int pictureNotes = 0;
    for (int i = 0; i < storedNotes(); ++i) pictureNotes += isPictureNote(i);
    if (gallery().size() != pictureNotes * 3) {
        state.SkipWithError("the gallery does not hold every picture");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(gallery());
    state.counters["pictures"] = double(gallery().size());
}
BENCHMARK(BM_Gallery_Build)->Unit(benchmark::kMillisecond);

void BM_Gallery_RawAttachments(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(world().path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT attachment FROM TABLE_NOTE_LIST WHERE userId = ?1 AND status = 1 "
                       "AND (type = '2' OR type = '30') ORDER BY create_time DESC, auto_id DESC",
                       -1, &query, nullptr);
    const QByteArray user = kUser.toUtf8();
    for (auto _ : state) {
        sqlite3_bind_text(query, 1, user.constData(), -1, SQLITE_STATIC);
        qint64 bytes = 0;
        while (sqlite3_step(query) == SQLITE_ROW) bytes += sqlite3_column_bytes(query, 0);
        sqlite3_reset(query);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
}
BENCHMARK(BM_Gallery_RawAttachments)->Unit(benchmark::kMillisecond);

void BM_Gallery_Transfer(benchmark::State& state) {
    world();
    const QList<Media> pictures = gallery();
    for (auto _ : state) benchmark::DoNotOptimize(PreviewTransfer::split(pictures, 0));
    state.counters["parts"] = double(PreviewTransfer::split(pictures, 0).size());
}
BENCHMARK(BM_Gallery_Transfer)->Unit(benchmark::kMillisecond);

void BM_Gallery_TransferThroughJson(benchmark::State& state) {
    world();
    const QList<Media> pictures = gallery();
    for (auto _ : state) benchmark::DoNotOptimize(PreviewTransfer::split(PreviewGallery::toJson(pictures), 0));
}
BENCHMARK(BM_Gallery_TransferThroughJson)->Unit(benchmark::kMillisecond);

void BM_Gallery_Open(benchmark::State& state) {
    world();
    for (auto _ : state) {
        const QList<Media> pictures = gallery();
        benchmark::DoNotOptimize(PreviewTransfer::split(pictures, int(pictures.size()) - 1));
    }
}
BENCHMARK(BM_Gallery_Open)->Unit(benchmark::kMillisecond);

// The window's side of the same gallery: every part as the window receives
// it (the text of a call's argument), put together into pictures, read
// directly as the window reads them; and the same through a JSON document
// and Media::fromJson per picture, as the window read them before.
QStringList windowMessages() {
    QStringList out;
    for (const QByteArray& part : PreviewTransfer::split(gallery(), 0)) out << QString::fromUtf8(part);
    return out;
}

void BM_Gallery_WindowRead(benchmark::State& state) {
    world();
    const QStringList messages = windowMessages();
    qsizetype pictures = 0;
    for (auto _ : state) {
        PreviewTransfer::Assembler assembler;
        std::optional<PreviewTransfer::Gallery> whole;
        for (const QString& m : messages) whole = assembler.take(QStringView(m));
        if (!whole) return state.SkipWithError("the gallery did not arrive");
        pictures = whole->pictures.size();
    }
    state.counters["pictures"] = double(pictures);
}
BENCHMARK(BM_Gallery_WindowRead)->Unit(benchmark::kMillisecond);

void BM_Gallery_WindowReadThroughJson(benchmark::State& state) {
    world();
    const QStringList messages = windowMessages();
    for (auto _ : state) {
        PreviewTransfer::Assembler assembler;
        std::optional<PreviewTransfer::Gallery> whole;
        for (const QString& m : messages) whole = assembler.take(QJsonDocument::fromJson(m.toUtf8()).object());
        if (!whole) return state.SkipWithError("the gallery did not arrive");
        benchmark::DoNotOptimize(whole->pictures.size());
    }
}
BENCHMARK(BM_Gallery_WindowReadThroughJson)->Unit(benchmark::kMillisecond);

}  // namespace
