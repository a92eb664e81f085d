/*
 * Builds a picture's JSON by appending to the caller's QByteArray. appendPicture writes fixed key
 * literals and passes each value to the helper for its kind; texts end up in appendString, which
 * reserves room first and then writes through a raw pointer. The write helpers put bytes at that
 * pointer and return the position after them, without checking for space, so the room has to be
 * there before they are called.
 */
#include "media/gallery_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <charconv>

namespace {

// Takes 0 to 15 only and gives lowercase: 11 becomes 'a' + 1, that is 'b'.
char hexDigit(uint value) { return char(value < 10 ? '0' + value : 'a' + value - 10); }

char* writeEscapedUnit(char* p, char16_t unit) {
    *p++ = '\\';
    *p++ = 'u';
    *p++ = hexDigit(unit >> 12 & 0xf);
    *p++ = hexDigit(unit >> 8 & 0xf);
    *p++ = hexDigit(unit >> 4 & 0xf);
    *p++ = hexDigit(unit & 0xf);
    return p;
}

// A character below 0x80 as JSON writes it.
char* writeAscii(char* p, char16_t c) {
    // 0x7f also passes here unescaped; only units below 0x20, the quote and the backslash go on.
    if (c >= 0x20 && c != u'"' && c != u'\\') {
        *p++ = char(c);
        return p;
    }
    char shortForm = 0;
    switch (c) {
    case u'"': shortForm = '"'; break;
    case u'\\': shortForm = '\\'; break;
    case u'\b': shortForm = 'b'; break;
    case u'\f': shortForm = 'f'; break;
    case u'\n': shortForm = 'n'; break;
    case u'\r': shortForm = 'r'; break;
    case u'\t': shortForm = 't'; break;
    default: return writeEscapedUnit(p, c);
    }
    *p++ = '\\';
    *p++ = shortForm;
    return p;
}

// Takes code points from 0x80 up that are not surrogates. Each branch writes the lead byte and the
// middle bytes; the last six bits are shared by all lengths and follow below. U+00E9 gives 0xc0 |
// 3 and 0x80 | 0x29, the bytes c3 a9.
char* writeCodePoint(char* p, char32_t c) {
    if (c < 0x800) {
        *p++ = char(0xc0 | c >> 6);
    } else if (c < 0x10000) {
        *p++ = char(0xe0 | c >> 12);
        *p++ = char(0x80 | (c >> 6 & 0x3f));
    } else {
        *p++ = char(0xf0 | c >> 18);
        *p++ = char(0x80 | (c >> 12 & 0x3f));
        *p++ = char(0x80 | (c >> 6 & 0x3f));
    }
    *p++ = char(0x80 | (c & 0x3f));
    return p;
}

void appendLiteral(QByteArray& out, QLatin1StringView text) { out.append(text.data(), text.size()); }

void appendInteger(QByteArray& out, qint64 number) {
    // A qint64 needs at most 20 characters (19 digits and a sign), so to_chars cannot run out of
    // room.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, number);
    out.append(digits, written.ptr - digits);
}

// A null text is JSON null (LenientJson::jsonValue).
void appendText(QByteArray& out, const QString& text) {
    // Null and empty differ: an empty text that is not null is written as "".
    if (text.isNull())
        appendLiteral(out, QLatin1StringView("null"));
    else
        GalleryJson::appendString(out, text);
}

void appendNumber(QByteArray& out, const std::optional<qint64>& number) {
    if (number)
        appendInteger(out, *number);
    else
        appendLiteral(out, QLatin1StringView("null"));
}

// A meta_info other than null is written by QJsonDocument itself (inside a
// list, which is then taken off): pictures seldom carry one.
void appendValue(QByteArray& out, const QJsonValue& value) {
    if (value.isNull() || value.isUndefined()) {
        appendLiteral(out, QLatin1StringView("null"));
        return;
    }
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Drops the first and last byte, the list's brackets: [{"a":1}] leaves {"a":1}.
    out.append(list.constData() + 1, list.size() - 2);
}

}  // namespace

namespace GalleryJson {

void appendString(QByteArray& out, QStringView text) {
    // Room for the worst case (every unit a \u escape), given back at the end.
    const qsizetype start = out.size();
    // Three units reserve 2 + 18 bytes. The resize may move the buffer, so the write pointer is
    // taken only afterwards.
    out.resize(start + 2 + text.size() * 6);
    char* p = out.data() + start;
    *p++ = '"';
    const char16_t* at = text.utf16();
    const char16_t* const end = at + text.size();
    // A high surrogate followed by a low one uses up both units and becomes one four-byte
    // sequence. The test against the end comes before the look at the next unit, so a text ending
    // in a high surrogate is not read past its end.
    while (at != end) {
        const char16_t c = *at++;
        if (c < 0x80)
            p = writeAscii(p, c);
        else if (!QChar::isSurrogate(c))
            p = writeCodePoint(p, c);
        else if (QChar::isHighSurrogate(c) && at != end && QChar::isLowSurrogate(*at))
            p = writeCodePoint(p, QChar::surrogateToUcs4(c, *at++));
        else
            p = writeEscapedUnit(p, c);
    }
    *p++ = '"';
    // The length is counted from the buffer's start, so what the caller had already written is
    // kept.
    out.resize(p - out.constData());
}

void appendPicture(QByteArray& out, const Media& m) {
    // The keys of Media::toJson in the order QJsonObject keeps them: sorted.
    appendLiteral(out, QLatin1StringView("{\"action\":"));
    appendNumber(out, m.action);
    appendLiteral(out, QLatin1StringView(",\"create_time\":"));
    appendString(out, m.createTime);  // always a text there, never null
    appendLiteral(out, QLatin1StringView(",\"file_duration\":"));
    appendNumber(out, m.duration);
    appendLiteral(out, QLatin1StringView(",\"id\":"));
    appendText(out, m.id);
    appendLiteral(out, QLatin1StringView(",\"isTranslationText\":"));
    appendNumber(out, m.isTranslationText);
    appendLiteral(out, QLatin1StringView(",\"locationPath\":"));
    appendText(out, m.locationPath);
    appendLiteral(out, QLatin1StringView(",\"locationThumbPath\":"));
    appendText(out, m.locationThumbPath);
    appendLiteral(out, QLatin1StringView(",\"meta_info\":"));
    appendValue(out, m.metaInfo);
    appendLiteral(out, QLatin1StringView(",\"name\":"));
    appendText(out, m.name);
    appendLiteral(out, QLatin1StringView(",\"path\":"));
    appendText(out, m.path);
    // The size is a plain integer, so unlike the other numbers it has no null form.
    appendLiteral(out, QLatin1StringView(",\"size\":"));
    appendInteger(out, m.size);
    appendLiteral(out, QLatin1StringView(",\"translationText\":"));
    appendText(out, m.translationText);
    appendLiteral(out, QLatin1StringView(",\"url\":"));
    appendText(out, m.url);
    out.append('}');
}

}  // namespace GalleryJson
