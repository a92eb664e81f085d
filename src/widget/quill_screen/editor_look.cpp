/*
 * Translates Delta attributes into Qt text formats, separately for characters, blocks and lists.
 * The methods keep no state, so the same attributes give the same formats as long as the theme's
 * font stays the same. Character formats also need the line's attributes, since a header changes
 * the size and weight of its text. A checklist line takes both other methods: blockFormat sets its
 * marker and listFormat makes it a list item.
 */
#include "widget/quill_screen/editor_look.h"

#include "utils/utils.h"
#include "widget/view_theme.h"

namespace {

// Only a JSON true counts; a missing value, a number or the string "true" reads as off.
bool isOn(const QJsonObject& attributes, const char* key) { return attributes.value(QLatin1String(key)).toBool(false); }

// Levels above 3 keep the normal size, but charFormat still makes them bold: header 5 is bold at
// 14 px.
double headerPx(const QJsonObject& line) {
    switch (line.value(QStringLiteral("header")).toInt(0)) {
    case 1: return 24.0;
    case 2: return 20.0;
    case 3: return 17.0;
    default: return EditorLook::kFontPx;
    }
}

}  // namespace

QTextCharFormat EditorLook::charFormat(const QJsonObject& a, const QJsonObject& line) const {
    QTextCharFormat f;
    const bool header = line.value(QStringLiteral("header")).toInt(0) > 0;
    // setFont writes all font properties, so it has to come before italic, underline and strike,
    // which it would reset.
    f.setFont(ViewTheme::font(headerPx(line), isOn(a, "bold") || header ? QFont::Bold : QFont::Normal));
    f.setFontItalic(isOn(a, "italic"));
    f.setFontUnderline(isOn(a, "underline"));
    f.setFontStrikeOut(isOn(a, "strike"));
    f.setForeground(kText);
    const QJsonValue color = a.value(QStringLiteral("color"));
    if (color.isString() && !color.toString().isEmpty()) f.setForeground(Utils::hexToColor(color.toString()));
    const QJsonValue background = a.value(QStringLiteral("background"));
    if (background.isString() && !background.toString().isEmpty())
        f.setBackground(Utils::hexToColor(background.toString()));
    // The order sets the priority of the text colour: a link overrides the "color" attribute, and
    // a tag overrides both. The background stays in each case.
    if (a.value(QStringLiteral("link")).isString()) {
        f.setForeground(kLink);
        f.setFontUnderline(true);
    }
    if (a.value(QStringLiteral("type")).toString() == QLatin1String("tag")) f.setForeground(kTag);
    return f;
}

QTextBlockFormat EditorLook::blockFormat(const QJsonObject& line) const {
    QTextBlockFormat f;
    f.setTopMargin(0);
    f.setBottomMargin(0);
    // Out-of-range depths are clamped: 12 becomes 8 and -1 becomes 0.
    f.setIndent(qBound(0, line.value(QStringLiteral("indent")).toInt(0), 8));
    const int header = line.value(QStringLiteral("header")).toInt(0);
    if (header > 0) f.setHeadingLevel(qBound(1, header, 6));
    const QString align = line.value(QStringLiteral("align")).toString();
    if (align == QLatin1String("center")) f.setAlignment(Qt::AlignHCenter);
    else if (align == QLatin1String("right")) f.setAlignment(Qt::AlignRight);
    else if (align == QLatin1String("justify")) f.setAlignment(Qt::AlignJustify);
    const QString list = line.value(QStringLiteral("list")).toString();
    if (list == QLatin1String("checked")) f.setMarker(QTextBlockFormat::MarkerType::Checked);
    if (list == QLatin1String("unchecked")) f.setMarker(QTextBlockFormat::MarkerType::Unchecked);
    return f;
}

std::optional<QTextListFormat> EditorLook::listFormat(const QJsonObject& line) const {
    const QString list = line.value(QStringLiteral("list")).toString();
    QTextListFormat f;
    // Qt adds the list's indent to the block's, so a list line with "indent" 2 is drawn three
    // steps in.
    f.setIndent(1);
    if (list == QLatin1String("ordered"))
        f.setStyle(QTextListFormat::ListDecimal);
    else if (list == QLatin1String("bullet") || list == QLatin1String("checked") || list == QLatin1String("unchecked"))
        f.setStyle(QTextListFormat::ListDisc);
    else
        return std::nullopt;
    // Reached only for the four known list kinds; a line without a list, or with an unknown kind,
    // has already returned nullopt.
    return f;
}

const EditorLook& EditorLook::instance() {
    static const EditorLook look;
    return look;
}
