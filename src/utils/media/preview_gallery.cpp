/*
 * Collects the pictures of notes into one gallery list, and carries such a list as a series of
 * JSON messages. The gallery comes from the database, has its web links signed one by one, and is
 * delivered once the last signature is back. For the transfer the list is cut into parts numbered
 * from 0, each stating the total, and the Assembler joins them again. It remembers the total and
 * the next expected part between calls, so parts must reach it in order; one out of turn ends the
 * collection until a new part 0 arrives.
 */
#include "utils/media/preview_gallery.h"

#include "beans/content_bean.h"
#include "db/db_action_helper.h"
#include "platform/multi_window_manager.h"
#include "utils/log_utils.h"
#include "utils/media/media_source.h"
#include "utils/signed_url.h"

#include <QJsonDocument>
#include <memory>

namespace {
// The block types of picture notes: image and textAndImage.
const QStringList kPictureTypes{QStringLiteral("2"), QStringLiteral("30")};
// An attachment whose action has this value stays out of the gallery; one without an action counts
// as 0 and is kept.
constexpr qint64 kRemoved = 2;

// Only the attachment column is decoded: the gallery needs nothing else of a note.
QList<Media> attachmentsOf(const QVariantMap& row) {
    return ContentBean::fromJson(QVariantMap{{QStringLiteral("attachment"), row.value(QStringLiteral("attachment"))}})
        .attachment;
}
}  // namespace

namespace PreviewGallery {

void build(int status, QObject* context, Completion<QList<Media>> done) {
    // Only the attachment column is read: whole rows made the gallery slow at 100,000 notes.
    const db::Rows rows = DBActionHelper::queryList({{QStringLiteral("status"), status}}, kPictureTypes, QString(),
                                                    {QStringLiteral("attachment")});
    // Rows come newest first; the gallery starts with the oldest note.
    auto gallery = std::make_shared<QList<Media>>();
    // Only the notes are walked backwards; the attachments within a note keep their own order.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row)
        for (const Media& m : attachmentsOf(*row))
            if (m.action.value_or(0) != kRemoved) gallery->append(m);
    // Links are signed again from their paths; the answers may come later.
    auto pending = std::make_shared<int>(1);
    const auto finishOne = guarded<>(context, [gallery, pending, done] {
        if (--*pending == 0) done(*gallery);
    });
    for (qsizetype i = 0; i < gallery->size(); ++i) {
        if (!MediaSource::isWebLink((*gallery)[i].url)) continue;
        ++*pending;
        // The answer finds its entry by position, so the gallery must not grow, shrink or be
        // reordered while links are pending.
        SignedUrl::getOssUrl((*gallery)[i].path, context, [gallery, i, finishOne](const QString& link) {
            (*gallery)[i].url = link;
            finishOne();
        });
    }
    finishOne();
}

// Searches from the end, so of two entries with the same id the later one wins: ids a, b, a give 2
// for a. An unknown id leaves the caller's previous position.
int indexOf(const QList<Media>& gallery, const QString& mediaId, int previous) {
    for (qsizetype i = gallery.size() - 1; i >= 0; --i)
        if (gallery[i].id == mediaId) return int(i);
    return previous;
}

QJsonArray toJson(const QList<Media>& gallery) {
    QJsonArray out;
    for (const Media& m : gallery) out.append(m.toJson());
    return out;
}

// Entries that are not objects are dropped, so the result can be shorter than the array and later
// positions move up.
QList<Media> fromJson(const QJsonArray& pictures) {
    QList<Media> out;
    out.reserve(pictures.size());
    for (const QJsonValue& v : pictures)
        if (v.isObject()) out.append(Media::fromJson(v.toObject()));
    return out;
}

}  // namespace PreviewGallery

namespace PreviewTransfer {

namespace {
const QString kAction = QStringLiteral("action");
const QString kPart = QStringLiteral("part");
const QString kParts = QStringLiteral("parts");
const QString kIndex = QStringLiteral("currentIndex");
const QString kPictures = QStringLiteral("args2");

QString actionName() { return multiWindowActionTypeName(MultiWindowActionType::sendPhotoViewImageData); }
}  // namespace

QList<QByteArray> split(const QJsonArray& pictures, int currentIndex, int partBytes) {
    // Each picture is written once; a part is its pictures' texts joined.
    QList<QList<QByteArray>> parts{QList<QByteArray>()};
    qsizetype used = 0;
    for (const QJsonValue& picture : pictures) {
        QByteArray text = QJsonDocument(picture.toObject()).toJson(QJsonDocument::Compact);
        if (text.size() + 1 > partBytes) {
            LogUtils::e(QStringLiteral("预览图片信息过大，已跳过"));
            continue;
        }
        // The extra byte is for the joining comma. With partBytes 100, texts of 60 and 30 bytes
        // use 61 + 31 = 92; a third of 20 would make 113 and opens a new part. The fields around
        // the pictures are not counted.
        if (used + text.size() + 1 > partBytes && !parts.last().isEmpty()) {
            parts.append(QList<QByteArray>());
            used = 0;
        }
        used += text.size() + 1;
        parts.last().append(std::move(text));
    }
    // Built only after the pictures are distributed, since every message states the final number
    // of parts.
    const QByteArray head = "{\"" + kAction.toLatin1() + "\":\"" + actionName().toLatin1() + "\",\"" +
                            kIndex.toLatin1() + "\":" + QByteArray::number(currentIndex) + ",\"" + kParts.toLatin1() +
                            "\":" + QByteArray::number(parts.size()) + ",\"" + kPart.toLatin1() + "\":";
    QList<QByteArray> out;
    out.reserve(parts.size());
    for (qsizetype k = 0; k < parts.size(); ++k)
        out.append(head + QByteArray::number(k) + ",\"" + kPictures.toLatin1() + "\":[" + parts[k].join(',') + "]}");
    return out;
}

std::optional<Gallery> Assembler::take(const QJsonObject& message) {
    if (message.value(kAction).toString() != actionName()) return std::nullopt;
    const QJsonValue partValue = message.value(kPart), partsValue = message.value(kParts);
    // A missing, non-numeric or fractional part number becomes -1 and a bad total becomes 0, so
    // the range check below refuses both.
    const int part = partValue.isDouble() ? partValue.toInt(-1) : -1;
    const int parts = partsValue.isDouble() ? partsValue.toInt(0) : 0;
    if (parts < 1 || parts > kMaxParts || part < 0 || part >= parts || !message.value(kPictures).isArray()) {
        LogUtils::e(QStringLiteral("预览图片消息无法识别，已丢弃"));
        return std::nullopt;
    }
    // Part 0 always starts afresh, discarding an unfinished gallery. The current index is taken
    // from this part alone, as a number or as text.
    if (part == 0) {
        m_parts = parts;
        m_next = 0;
        m_gallery = {};
        const QJsonValue index = message.value(kIndex);
        m_gallery.currentIndex = index.isDouble() ? index.toInt(0) : index.toString().toInt();
    } else if (parts != m_parts || part != m_next) {
        LogUtils::e(QStringLiteral("预览图片消息顺序错乱，已丢弃"));
        // With the total back at 0 no later part can match: after parts 0 and 2 of 3, a late part
        // 1 is refused as well.
        m_parts = m_next = 0;
        return std::nullopt;
    }
    for (const QJsonValue& v : message.value(kPictures).toArray()) m_gallery.pictures.append(v);
    if (++m_next < m_parts) return std::nullopt;
    m_parts = m_next = 0;
    // Hands the finished gallery over and leaves an empty one for the next series.
    return std::exchange(m_gallery, {});
}

}  // namespace PreviewTransfer
