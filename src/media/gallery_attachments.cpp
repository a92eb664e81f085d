#include "media/gallery_attachments.h"

#include "beans/content_bean.h"
#include "utils/lenient_json.h"

#include <array>

namespace {

// The keys Media::fromJson reads; every other key is passed over.
enum Field {
    kId,
    kFileId,
    kPath,
    kUrl,
    kThumbPath,
    kLocalPath,
    kName,
    kSize,
    kAction,
    kIsTranslation,
    kTranslation,
    kFileDuration,
    kDuration,
    kCreateTime,
    kMetaInfo,
    kFieldCount
};

struct Key {
    QLatin1StringView name;
    Field field;
};

constexpr Key kKeys[] = {
    {QLatin1StringView("id"), kId},
    {QLatin1StringView("file_id"), kFileId},
    {QLatin1StringView("path"), kPath},
    {QLatin1StringView("url"), kUrl},
    {QLatin1StringView("locationThumbPath"), kThumbPath},
    {QLatin1StringView("locationPath"), kLocalPath},
    {QLatin1StringView("name"), kName},
    {QLatin1StringView("size"), kSize},
    {QLatin1StringView("action"), kAction},
    {QLatin1StringView("isTranslationText"), kIsTranslation},
    {QLatin1StringView("translationText"), kTranslation},
    {QLatin1StringView("file_duration"), kFileDuration},
    {QLatin1StringView("duration"), kDuration},
    {QLatin1StringView("create_time"), kCreateTime},
    {QLatin1StringView("meta_info"), kMetaInfo},
};

std::optional<Field> fieldOf(QStringView key) {
    for (const Key& k : kKeys)
        if (k.name.size() == key.size() && k.name == key) return k.field;
    return std::nullopt;
}

// One picture's known fields as the full decoder would hand them to
// Media::fromJson: a JSON null is present but null (an invalid variant).
struct Fields {
    std::array<QVariant, kFieldCount> values;
    std::array<bool, kFieldCount> present{};

    bool has(Field f) const { return present[f] && values[f].isValid(); }
    QString text(Field f) const { return present[f] ? LenientJson::text(values[f]) : QString(); }
    qint64 integer(Field f) const { return present[f] ? LenientJson::toInt(values[f], 0) : 0; }
};

// Mirrors Media::fromJson on the fields it reads.
Media mediaOf(const Fields& f) {
    Media m;
    if (f.present[kId] && f.values[kId].typeId() == QMetaType::QString) m.id = f.values[kId].toString();
    if (f.has(kFileId)) m.id = f.text(kFileId);
    m.path = f.text(kPath);
    m.url = f.text(kUrl);
    m.locationThumbPath = f.text(kThumbPath);
    m.locationPath = f.text(kLocalPath);
    m.name = f.text(kName);
    m.size = f.integer(kSize);
    m.action = f.integer(kAction);
    if (f.present[kIsTranslation]) m.isTranslationText = LenientJson::intOrNull(f.values[kIsTranslation]);
    m.translationText = f.text(kTranslation);
    if (f.present[kFileDuration]) m.duration = f.integer(kFileDuration);
    if (f.present[kDuration]) m.duration = f.integer(kDuration);
    m.createTime = f.text(kCreateTime);
    if (m.createTime.isNull()) m.createTime = QLatin1String("");
    // Only a null meta_info is read here; any other value leaves the text to the full decoder.
    if (f.present[kMetaInfo]) m.metaInfo = QJsonValue(QJsonValue::Null);
    return m;
}

// Reads the plain form: a list of objects whose values are texts without
// \u escapes, whole numbers of at most 15 digits (which a double holds
// exactly, so either decoding gives the same value), true, false or null.
// Anything else makes it give up.
class PlainReader {
public:
    explicit PlainReader(QStringView text) : m_at(text.utf16()), m_end(text.utf16() + text.size()) {}

    std::optional<QList<Media>> list() {
        QList<Media> out;
        // One picture per object, give or take a brace inside a text.
        out.reserve(QStringView(m_at, m_end - m_at).count(u'{'));
        skipSpace();
        if (!take(u'[')) return std::nullopt;
        skipSpace();
        if (!take(u']')) {
            do {
                skipSpace();
                Fields fields;
                if (!object(fields)) return std::nullopt;
                out.append(mediaOf(fields));
                skipSpace();
            } while (take(u','));
            if (!take(u']')) return std::nullopt;
        }
        skipSpace();
        if (m_at != m_end) return std::nullopt;
        return out;
    }

private:
    bool object(Fields& fields) {
        if (!take(u'{')) return false;
        skipSpace();
        if (take(u'}')) return true;
        do {
            skipSpace();
            QStringView key;
            if (!plainKey(key)) return false;
            skipSpace();
            if (!take(u':')) return false;
            skipSpace();
            QVariant value;
            if (!scalar(value)) return false;
            if (const std::optional<Field> field = fieldOf(key)) {
                if (*field == kMetaInfo && value.isValid()) return false;
                // A repeated key: the last one counts, as in the full decoder.
                fields.values[*field] = std::move(value);
                fields.present[*field] = true;
            }
            skipSpace();
        } while (take(u','));
        return take(u'}');
    }

    // A key is a text without escapes.
    bool plainKey(QStringView& key) {
        if (!take(u'"')) return false;
        const char16_t* start = m_at;
        while (m_at != m_end && *m_at != u'"') {
            if (*m_at == u'\\' || *m_at < 0x20) return false;
            ++m_at;
        }
        if (m_at == m_end) return false;
        key = QStringView(start, m_at - start);
        ++m_at;
        return true;
    }

    bool scalar(QVariant& value) {
        if (m_at == m_end) return false;
        switch (*m_at) {
        case u'"': return text(value);
        case u't': return word(u"true", value, QVariant(true));
        case u'f': return word(u"false", value, QVariant(false));
        case u'n': return word(u"null", value, QVariant());
        default: return number(value);
        }
    }

    bool text(QVariant& value) {
        ++m_at;
        const char16_t* start = m_at;
        while (m_at != m_end && *m_at != u'"' && *m_at != u'\\' && *m_at >= 0x20) ++m_at;
        if (m_at == m_end || *m_at < 0x20) return false;
        if (*m_at == u'"') {
            value = QString(reinterpret_cast<const QChar*>(start), m_at - start);
            ++m_at;
            return true;
        }
        QString out(reinterpret_cast<const QChar*>(start), m_at - start);
        while (m_at != m_end && *m_at != u'"') {
            char16_t c = *m_at++;
            if (c < 0x20) return false;
            if (c == u'\\') {
                if (m_at == m_end) return false;
                c = unescaped(*m_at++);
                if (c == 0) return false;
            }
            out.append(QChar(c));
        }
        if (m_at == m_end) return false;
        ++m_at;
        value = out;
        return true;
    }

    // The character of a two-character escape; 0 for \u and anything unknown.
    static char16_t unescaped(char16_t c) {
        switch (c) {
        case u'"': return u'"';
        case u'\\': return u'\\';
        case u'/': return u'/';
        case u'b': return u'\b';
        case u'f': return u'\f';
        case u'n': return u'\n';
        case u'r': return u'\r';
        case u't': return u'\t';
        default: return 0;
        }
    }

    bool word(QStringView spelled, QVariant& value, QVariant meaning) {
        if (m_end - m_at < spelled.size() || QStringView(m_at, spelled.size()) != spelled) return false;
        m_at += spelled.size();
        value = std::move(meaning);
        return true;
    }

    bool number(QVariant& value) {
        const bool negative = take(u'-');
        const char16_t* start = m_at;
        while (m_at != m_end && *m_at >= u'0' && *m_at <= u'9') ++m_at;
        const qsizetype digits = m_at - start;
        if (digits == 0 || digits > 15 || (digits > 1 && *start == u'0')) return false;
        if (m_at != m_end && (*m_at == u'.' || *m_at == u'e' || *m_at == u'E')) return false;
        // Summed only once the length is known to fit: a longer run of digits
        // would overflow on the way and is left to the full decoder anyway.
        qint64 n = 0;
        for (const char16_t* d = start; d != m_at; ++d) n = n * 10 + (*d - u'0');
        value = QVariant(negative ? -n : n);
        return true;
    }

    bool take(char16_t c) {
        if (m_at == m_end || *m_at != c) return false;
        ++m_at;
        return true;
    }

    void skipSpace() {
        while (m_at != m_end && (*m_at == u' ' || *m_at == u'\t' || *m_at == u'\n' || *m_at == u'\r')) ++m_at;
    }

    const char16_t* m_at;
    const char16_t* m_end;
};

}  // namespace

namespace GalleryAttachments {

std::optional<QList<Media>> readPlain(QStringView text) { return PlainReader(text).list(); }

QList<Media> read(const QVariant& column) {
    if (!column.isValid() || column.isNull()) return {};
    if (column.typeId() == QMetaType::QString) {
        const QString text = column.toString();
        if (std::optional<QList<Media>> plain = readPlain(text)) return *std::move(plain);
    }
    return ContentBean::fromJson(QVariantMap{{QStringLiteral("attachment"), column}}).attachment;
}

}  // namespace GalleryAttachments
