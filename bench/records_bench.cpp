// How fast notes move between their row form and records, and how fast a
// composed note is built: the note list reads up to 100,000 rows, and the
// composer builds a note on every send. The link rules run on the UI thread
// over whatever was typed or pasted; target: linear in the text, so 40,000
// characters take about four times what 10,000 take, and well under a frame.
#include "beans/content_bean.h"
#include "config/model_creator.h"
#include "constants/cons.h"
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

// `head`, then `piece` repeated to state.range(0) characters, then `tail`.
QString longText(const benchmark::State& state, const char* head, const char* piece, const char* tail) {
    QString text = QString::fromUtf8(head);
    const QString unit = QString::fromUtf8(piece);
    while (text.size() < state.range(0)) text += unit;
    return text + QString::fromUtf8(tail);
}

int countMatches(const QRegularExpression& rule, const QString& text) {
    int n = 0;
    for (auto it = rule.globalMatch(text); it.hasNext(); it.next()) ++n;
    return n;
}

// Texts that are long runs of host characters without a top-level name,
// where a rule that reads the run from each of its positions is quadratic.
void BM_DomainRule(benchmark::State& state, const char* head, const char* piece, const char* tail) {
    const QString text = longText(state, head, piece, tail);
    for (auto _ : state) benchmark::DoNotOptimize(countMatches(Cons::urlPattern1(), text));
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
}
BENCHMARK_CAPTURE(BM_DomainRule, digits_and_dots, "", "1.", "")
    ->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DomainRule, www_runs, "", "www.1", "")
    ->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DomainRule, long_path, "http://a.cn/", "a.", "")
    ->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMicrosecond);

// Addresses that fail the closing look-ahead only at their last character.
void BM_AddressRule(benchmark::State& state, const char* head, const char* piece, const char* tail) {
    const QString text = longText(state, head, piece, tail);
    for (auto _ : state) benchmark::DoNotOptimize(countMatches(Cons::urlPattern2(), text));
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
}
BENCHMARK_CAPTURE(BM_AddressRule, long_host, "http://", "a", "!")
    ->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AddressRule, long_port, "http://a:", "1", "!")
    ->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AddressRule, dotted_host, "http://", "a.-", "!")
    ->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMicrosecond);

// A long pasted text with links in it, through every text rule.
void BM_BuildLongNote(benchmark::State& state) {
    openStore();
    const QVariantList delta{QVariantMap{
        {"insert", longText(state, "", "见 https://a.example.com/x?y=1 和 www.example.cn，版本 1.2.3 #标签 ", "")},
    }};
    for (auto _ : state) benchmark::DoNotOptimize(ModelCreator::createContentModel(delta, Cons::patterns()));
}
BENCHMARK(BM_BuildLongNote)->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

}  // namespace
