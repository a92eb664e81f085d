// How fast notes move between their row form and records, and how fast a
// composed note is built: the note list reads up to 100,000 rows, and the
// composer builds a note on every send.
#include "beans/content_bean.h"
#include "beans/model_creator.h"
#include "db/proto/pull_reply.h"

#include "utils/app_storage_util.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Readers fall back to the stored user id; give them a store to read.
void openStore() {
    static QTemporaryDir dir;
    static const bool opened = AppStorageUtil::initAt(dir.filePath("app_storage.json"));
    (void)opened;
}

ContentBean typicalNote() {
    ContentBean note;
    note.id = note.uniqueId = "01HZXAMPLE0000000000000000_ns";
    note.userId = "u-1";
    note.createTime = note.updateTime = 1711334255;
    note.type = "textAndImage";
    note.tags = {"work", "ideas"};
    for (int i = 0; i < 6; ++i) {
        ContentItem item;
        item.insert = i % 2 ? QStringLiteral("#work ") : QStringLiteral("今天的想法，关于产品设计的一些记录 ");
        item.attributes = Attributes::ofType(i % 2 ? ElementType::tag : ElementType::text);
        note.content.append(item);
    }
    Media media;
    media.id = "f-1";
    media.path = media.url = "oss/a.png";
    media.name = "a.png";
    note.attachment = {media};
    return note;
}

void BM_ReadNoteRow(benchmark::State& state) {
    openStore();
    ContentBean note = typicalNote();
    const QVariantMap row = note.toDBJson();
    for (auto _ : state) benchmark::DoNotOptimize(ContentBean::fromJson(row));
}
BENCHMARK(BM_ReadNoteRow);

void BM_WriteNoteRow(benchmark::State& state) {
    ContentBean note = typicalNote();
    for (auto _ : state) benchmark::DoNotOptimize(note.toDBJson());
}
BENCHMARK(BM_WriteNoteRow);

void BM_BuildNewNote(benchmark::State& state) {
    openStore();
    QVariantList delta;
    for (int i = 0; i < 10; ++i)
        delta.append(QVariantMap{{"insert", QStringLiteral("第%1段 see www.example.com/a #tag%1 and notes.txt\n").arg(i)}});
    for (auto _ : state) benchmark::DoNotOptimize(ModelCreator::createContentModel(delta, Cons::patterns()));
}
BENCHMARK(BM_BuildNewNote);

void BM_MapPulledPage(benchmark::State& state) {
    openStore();
    pk_block_list::PkBlockList reply;
    reply.set_code(100);
    for (int i = 0; i < 200; ++i) {
        auto* item = reply.add_data();
        item->set_id("n-" + std::to_string(i));
        item->set_content(R"([{"insert":"hello #work","attributes":{"type":"text"}}])");
        item->set_create_time(1711334255 + i);
        item->set_update_time(1711334255 + i);
        item->set_type(1);
        item->set_status(1);
    }
    std::string bytes;
    reply.SerializeToString(&bytes);
    const QByteArray body = QByteArray::fromStdString(bytes);
    for (auto _ : state) benchmark::DoNotOptimize(PullReply::toContentBeans(*PullReply::decodeBlockList(body)));
}
BENCHMARK(BM_MapPulledPage);

}  // namespace
