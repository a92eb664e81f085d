/*
 * Works out which toolbar buttons fit a width, what they show, whether their format is on and what
 * a click does. Buttons with a list kind act on whole lines, the others on characters through an
 * attribute key, and an empty list kind is what sends a button down the second path. At a
 * collapsed caret an inline choice is kept in the controller's toggled attributes, which are
 * consulted before the text. Nothing is stored here, so each answer reflects the controller at
 * that moment.
 */
#include "widget/quill_screen/toolbar_format.h"

#include "utils/delta/delta_codec.h"
#include "widget/quill_screen/quill_controller.h"

#include <QColor>
#include <QTextBlock>
#include <optional>

namespace {

const QString kList = QStringLiteral("list");
const QString kBackground = QStringLiteral("background");

// List buttons get an empty key, so callers have to rule them out through listKind first.
QString inlineKey(ToolbarButtonType type) {
    switch (type) {
    case ToolbarButtonType::bold: return QStringLiteral("bold");
    case ToolbarButtonType::underline: return QStringLiteral("underline");
    case ToolbarButtonType::highlight: return kBackground;
    default: return {};
    }
}

QString listKind(ToolbarButtonType type) {
    switch (type) {
    case ToolbarButtonType::ul: return QStringLiteral("bullet");
    case ToolbarButtonType::ol: return QStringLiteral("ordered");
    case ToolbarButtonType::check: return QStringLiteral("unchecked");
    default: return {};
    }
}

// The text positions a selection covers; for a collapsed caret the
// character before it (what typing there continues). Line ends and embeds
// carry no inline format and are skipped.
QList<int> coveredCharacters(const QuillController& controller) {
    const QTextDocument& doc = *controller.document();
    const QuillSelection s = controller.selection();
    // A caret at 5 covers position 4 alone. At 0 the range would start at -1; it is clamped to 0
    // below and comes out empty. A range from 2 to 5 covers 2, 3 and 4.
    const int from = s.isCollapsed() ? s.start() - 1 : s.start();
    const int to = s.isCollapsed() ? s.start() : s.end();
    QList<int> positions;
    for (int at = qMax(0, from); at < to; ++at) {
        if (doc.characterAt(at) == QChar::ParagraphSeparator || DeltaCodec::embedAt(doc, at)) continue;
        positions.append(at);
    }
    return positions;
}

// A format chosen at a collapsed caret, before anything is typed.
std::optional<QJsonValue> toggledAt(const QuillController& controller, const QString& key) {
    const QJsonObject toggled = controller.toggledAttributes();
    // An absent key and a null value differ: nullopt means no choice was made at the caret, while
    // a present null means the format was switched off there and has to win over the character
    // before it.
    if (!controller.selection().isCollapsed() || !toggled.contains(key)) return std::nullopt;
    return toggled.value(key);
}

bool allHave(const QuillController& controller, const std::function<bool(const QJsonObject&)>& test) {
    const QList<int> positions = coveredCharacters(controller);
    // With nothing to test, as in an empty line, the format counts as off instead of being true
    // for want of a counterexample.
    if (positions.isEmpty()) return false;
    for (int at : positions)
        if (!test(DeltaCodec::inlineAttributesAt(*controller.document(), at))) return false;
    return true;
}

bool isWhite(const QString& colour) {
    const QColor c = QColor::fromString(colour);
    // Alpha is ignored, so white counts as white at any opacity. A text that is no valid colour is
    // not white, and isHighlighted therefore takes it as a highlight.
    return c.isValid() && c.red() == 255 && c.green() == 255 && c.blue() == 255;
}

bool linesHave(const QuillController& controller, const QString& kind) {
    const QTextDocument& doc = *controller.document();
    const QuillSelection s = controller.selection();
    QTextBlock block = doc.findBlock(s.start());
    // The block holding the end position is included, even when the selection ends right at its
    // start.
    const QTextBlock last = doc.findBlock(s.end());
    for (; block.isValid(); block = block.next()) {
        if (DeltaCodec::lineAttributesOf(block).value(kList).toString() != kind) return false;
        if (block == last) break;
    }
    return true;
}

}  // namespace

const QList<ToolbarButtonType>& ToolbarFormat::allButtons() {
    // splitButtons walks this order and gives the check button the narrower need, so that button
    // has to stay last.
    static const QList<ToolbarButtonType> all{ToolbarButtonType::bold, ToolbarButtonType::underline,
                                              ToolbarButtonType::highlight, ToolbarButtonType::ul,
                                              ToolbarButtonType::ol, ToolbarButtonType::check};
    return all;
}

ToolbarButtonInfo ToolbarFormat::info(ToolbarButtonType type) {
    const auto svg = [](const char* name) { return QStringLiteral("assets/svg/%1.svg").arg(QLatin1String(name)); };
    switch (type) {
    case ToolbarButtonType::bold: return {QStringLiteral("加粗"), svg("ic_font_bold"), svg("ic_font_boldactive")};
    case ToolbarButtonType::underline:
        return {QStringLiteral("下划线"), svg("ic_font_undeline"), svg("ic_font_undelineactive")};
    // Highlight and checklist pair their files the other way round: the
    // file without "active" is the one shown while the format is on.
    case ToolbarButtonType::highlight:
        return {QStringLiteral("高亮"), svg("ic_font_backgroundactive"), svg("ic_font_background")};
    case ToolbarButtonType::ul: return {QStringLiteral("无序列表"), svg("ic_font_order"), svg("ic_font_orderactive")};
    case ToolbarButtonType::ol: return {QStringLiteral("有序列表"), svg("ic_font_ul"), svg("ic_font_ulactive")};
    case ToolbarButtonType::check: return {QStringLiteral("清单"), svg("ic_font_checkactive"), svg("ic_font_check")};
    }
    // Reached only by a value outside the enum, which gets empty texts.
    return {};
}

std::pair<QList<ToolbarButtonType>, QList<ToolbarButtonType>> ToolbarFormat::splitButtons(int width) {
    QList<ToolbarButtonType> bar;
    QList<ToolbarButtonType> menu;
    int remaining = width;
    for (ToolbarButtonType type : allButtons()) {
        // All six need 5 * 30 + 28 = 178, so at that width the menu stays empty.
        const int need = type == ToolbarButtonType::check ? kLastNeed : kButtonNeed;
        if (remaining >= need) {
            bar.append(type);
            remaining -= need;
        } else {
            menu.append(type);
        }
    }
    // At width 100 three buttons take 90 and leave 10, too little for the "more" button, so
    // highlight moves and the bar keeps bold and underline. One move is enough, since it frees at
    // least 28, just what that button needs.
    if (!menu.isEmpty() && remaining < kMoreNeed && !bar.isEmpty()) menu.prepend(bar.takeLast());
    return {bar, menu};
}

bool ToolbarFormat::isOn(const QuillController& controller, ToolbarButtonType type) {
    // Highlight goes its own way because its value is a colour text, for which toBool() gives
    // false.
    if (type == ToolbarButtonType::highlight) return isHighlighted(controller);
    const QString kind = listKind(type);
    if (!kind.isEmpty()) return linesHave(controller, kind);
    const QString key = inlineKey(type);
    // A choice waiting at the caret overrides the character before it, so the button changes
    // before anything is typed.
    if (const auto toggled = toggledAt(controller, key)) return toggled->toBool();
    return allHave(controller, [&key](const QJsonObject& a) { return a.value(key).toBool(); });
}

bool ToolbarFormat::isHighlighted(const QuillController& controller) {
    // A null value reads as an empty text here, so a highlight switched off at the caret counts as
    // off.
    if (const auto toggled = toggledAt(controller, kBackground))
        return !toggled->toString().isEmpty() && !isWhite(toggled->toString());
    // The characters needn't share one colour; each just needs some background that isn't white.
    return allHave(controller, [](const QJsonObject& a) {
        const QString colour = a.value(kBackground).toString();
        return !colour.isEmpty() && !isWhite(colour);
    });
}

void ToolbarFormat::toggle(QuillController& controller, ToolbarButtonType type, bool highlightOn) {
    const QuillSelection s = controller.selection();
    const int length = s.end() - s.start();
    const QString kind = listKind(type);
    if (!kind.isEmpty()) {
        // A mixed selection counts as off: with one bullet line and one plain line, a click on the
        // bullet button makes both bullets, and the next click removes both.
        const bool on = linesHave(controller, kind);
        controller.formatLine(s.start(), length, kList, on ? QJsonValue() : QJsonValue(kind));
        return;
    }
    const QString key = inlineKey(type);
    // For highlight the caller's word is taken and the selection isn't examined; with the default
    // false the colour is set even where it is already present.
    const bool on = type == ToolbarButtonType::highlight ? highlightOn : isOn(controller, type);
    // Null stands for removal both in the text and at the caret. Clicking bold twice at one caret
    // passes true, then null once isOn has seen that true.
    const QJsonValue value = on ? QJsonValue() : type == ToolbarButtonType::highlight ? QJsonValue(kHighlightColor)
                                                                                     : QJsonValue(true);
    // At a collapsed caret the format waits for the text typed next.
    if (length == 0) controller.setToggledAttribute(key, value);
    else controller.formatText(s.start(), length, key, value);
}
