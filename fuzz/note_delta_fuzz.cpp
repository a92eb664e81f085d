// A note's content as stored and pulled: the JSON text of its Delta. It is
// read into content items and drawn by the read-only note text (layout,
// painting, hit tests, selection), and it goes through the editor's codec,
// whose reading of a document it wrote must be stable: a note opened and
// saved unchanged keeps its Delta.
#include "support/fuzz_env.h"

#include "beans/content_item.h"
#include "utils/delta/delta.h"
#include "utils/delta/delta_codec.h"
#include "widget/build_text/build_text.h"
#include "widget/build_text/build_text_document.h"
#include "widget/quill_screen/editor_look.h"

#include <QImage>
#include <QPainter>

namespace {

QImage* g_canvas = nullptr;

void showReadOnly(const QVariant& content) {
    QString error;
    const std::optional<QList<ContentItem>> items = contentItemsOf(content, &error);
    if (!items) return;
    BuildTextStyle style;
    style.hoverIndex = 0;
    const std::shared_ptr<QTextDocument> doc = BuildTextDocument::build(*items, style);
    const qreal height = BuildText::heightFor(*doc, 300, true, false);
    QPainter painter(g_canvas);
    BuildText::paint(&painter, *doc, QRectF(0, 0, 300, std::min<qreal>(height, 400)), true, false);
    for (const QPointF point : {QPointF(1, 1), QPointF(40, 10), QPointF(150, 30), QPointF(299, height - 1)})
        BuildTextDocument::hitAt(*doc, point);
    const int end = doc->characterCount() - 1;
    BuildTextDocument::selectedText(*doc, 0, end);
    if (end > 2) BuildTextDocument::selectedText(*doc, 1, end - 1);
    BuildTextDocument::applyHover(*doc, std::nullopt);
    getCopyValue(*items);
    contentToJson(*items);
}

void roundTrip(const QString& text) {
    bool ok = false;
    const QJsonArray delta = Delta::fromJsonText(text, &ok);
    if (!ok) return;
    const DeltaLook& look = EditorLook::instance();
    DeltaDocument first;
    DeltaCodec::write(first, delta, look);
    const QJsonArray once = DeltaCodec::read(first);
    int total = 0;
    for (const QJsonValue& op : once) total += Delta::lengthOf(op.toObject());
    fuzz::require(total == DeltaCodec::length(first), "a document's length is its Delta's length");
    DeltaDocument second;
    DeltaCodec::write(second, once, look);
    fuzz::require(DeltaCodec::read(second) == once, "a Delta read from a document reads back the same");
    fuzz::require(Delta::fromJsonText(Delta::toJsonText(once), &ok) == once && ok, "a Delta's JSON text reads back");
    const int length = DeltaCodec::length(first);
    if (length > 2) DeltaCodec::read(first, 1, length - 1);
    DeltaCodec::plainText(first);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start(fuzz::App::widgets);
    g_canvas = new QImage(300, 400, QImage::Format_ARGB32_Premultiplied);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    showReadOnly(QVariant(text));
    roundTrip(text);
    return 0;
}
