/*
 * Gives emoji records their character text and JSON form, and builds the list of them from the
 * constant table.
 */
#include "beans/emoji_model.h"

#include "constants/emoji_table.h"

namespace {

// Rejects surrogates, which are no characters by themselves, and also 0, the default of `unicode`,
// so an unfilled model has empty text.
bool isScalarValue(int cp) { return cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF); }

}  // namespace

QString EmojiModel::text() const {
    if (!isScalarValue(unicode)) return {};
    const char32_t cp = char32_t(unicode);
    return QString::fromUcs4(&cp, 1);
}

QJsonObject EmojiModel::toJson() const {
    return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("unicode"), unicode}};
}

QList<EmojiModel> EmojiModel::tableList() {
    QList<EmojiModel> list;
    list.reserve(kEmojiTableSize);
    for (const EmojiTableRow& row : kEmojiTable) list.append({QString::fromLatin1(row.name), row.unicode});
    return list;
}
