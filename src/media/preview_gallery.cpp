/*
 * Gathers the pictures of the notes with one status and carries such a gallery to another window
 * as a run of JSON texts. build() reads the rows, orders the pictures and calls back once the last
 * link is signed. split() feeds the pictures one by one to a PartWriter, which starts a new part
 * when the next picture would overfill the current one and adds the heads at the end. An Assembler
 * takes the texts in the same order, by a fast path for PartWriter's exact spelling or else
 * through QJsonDocument, and gives out the gallery with the last part.
 */
#include "media/preview_gallery.h"

#include "db/db_action_helper.h"
#include "media/gallery_attachments.h"
#include "media/gallery_json.h"
#include "media/media_source.h"
#include "oss/signed_url.h"
#include "platform/multi_window_manager.h"
#include "utils/log_utils.h"

#include <QJsonDocument>
#include <algorithm>
#include <memory>
#include <utility>

namespace {
// The block types of picture notes: image and textAndImage.
const QStringList kPictureTypes{QStringLiteral("2"), QStringLiteral("30")};
constexpr qint64 kRemoved = 2;

// The pictures of the rows, oldest note first (rows come newest first),
// without removed ones. Each note's pictures are read first, so that the
// gallery is allocated once: growing a list of 50,000 pictures step by step
// moved each of them several times.
QList<Media> picturesOf(const db::Rows& rows) {
    const QString column = QStringLiteral("attachment");
    QList<QList<Media>> notes;
    notes.reserve(rows.size());
    qsizetype count = 0;
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        notes.append(GalleryAttachments::read(row->value(column)));
        count += notes.last().size();
    }
    QList<Media> gallery;
    gallery.reserve(count);
    // A picture without an action counts as 0 and is kept. Pictures are moved out, so `notes`
    // holds only emptied ones afterwards.
    for (QList<Media>& note : notes)
        for (Media& m : note)
            if (m.action.value_or(0) != kRemoved) gallery.append(std::move(m));
    return gallery;
}
}  // namespace

namespace PreviewGallery {

void build(int status, QObject* context, Completion<QList<Media>> done) {
    // Only the attachment column is read: whole rows made the gallery slow at 100,000 notes.
    const db::Rows rows = DBActionHelper::queryList({{QStringLiteral("status"), status}}, kPictureTypes, QString(),
                                                    {QStringLiteral("attachment")});
    auto gallery = std::make_shared<QList<Media>>(picturesOf(rows));
    // Links are signed again from their paths; the answers may come later.
    auto pending = std::make_shared<int>(1);
    const auto finishOne = guarded<>(context, [gallery, pending, done] {
        if (--*pending == 0) done(*gallery);
    });
    for (qsizetype i = 0; i < gallery->size(); ++i) {
        // A url that is not a web link, such as a local path, stays as stored and adds nothing to
        // the count.
        if (!MediaSource::isWebLink((*gallery)[i].url)) continue;
        ++*pending;
        // The callback holds the shared list and an index, so the gallery outlives this function,
        // and the list must not change length until `done` has run.
        SignedUrl::getOssUrl((*gallery)[i].path, context, [gallery, i, finishOne](const QString& link) {
            (*gallery)[i].url = link;
            finishOne();
        });
    }
    finishOne();
}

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
// These names are shared by the writer and both ways of reading. They are put between quotes
// without JSON escaping, so they must stay plain Latin-1 text without quotes or backslashes.
const QString kAction = QStringLiteral("action");
const QString kPart = QStringLiteral("part");
const QString kParts = QStringLiteral("parts");
const QString kIndex = QStringLiteral("currentIndex");
const QString kPictures = QStringLiteral("args2");

QString actionName() { return multiWindowActionTypeName(MultiWindowActionType::sendPhotoViewImageData); }

// Writes the messages of a gallery. Each picture is written once, straight
// into its part; a part's head, which names the number of parts, is put in
// front of it at the end, in room kept for it, so that no part is copied.
class PartWriter {
public:
    // Opening a part here is what makes an empty gallery, or one whose pictures were all skipped,
    // still give one message with an empty list.
    PartWriter(int currentIndex, int partBytes) : m_currentIndex(currentIndex), m_partBytes(partBytes) { newPart(); }

    // `write(part)` appends one picture's text.
    template <typename Write>
    void add(Write write) {
        // The text is written first and measured afterwards. `start` lies before the comma and
        // `textStart` after it, so a picture can be taken back together with its comma or moved on
        // without it.
        QByteArray& part = m_parts.last();
        const qsizetype start = part.size();
        if (m_inPart > 0) part.append(',');
        const qsizetype textStart = part.size();
        write(part);
        const qsizetype size = part.size() - textStart;
        // The extra byte stands for the comma. With parts of 100 bytes a text of 99 still fits,
        // while one of 100 is dropped and the part is left as it was.
        if (size + 1 > m_partBytes) {
            part.truncate(start);
            LogUtils::e(QStringLiteral("预览图片信息过大，已跳过"));
            return;
        }
        // With parts of 100 bytes and texts of 40, two pictures use 82; a third would make 123, so
        // it moves to a new part, where the count starts again at 41. Head and closing brackets
        // are not counted.
        if (m_used + size + 1 > m_partBytes && m_inPart > 0) {
            // The text must be copied out before newPart(), which may move the list's elements and
            // leave `part` dangling; `part` is not used after that.
            const QByteArray text = part.mid(textStart);
            part.truncate(start);
            newPart();
            m_parts.last().append(text);
            m_used = 0;
        }
        m_used += size + 1;
        ++m_inPart;
    }

    // Runs once, last: the number of parts is known only now, and the writer is left without an
    // open part, which add() needs.
    QList<QByteArray> finish() {
        const QByteArray head = "{\"" + kAction.toLatin1() + "\":\"" + actionName().toLatin1() + "\",\"" +
                                kIndex.toLatin1() + "\":" + QByteArray::number(m_currentIndex) + ",\"" +
                                kParts.toLatin1() + "\":" + QByteArray::number(m_parts.size()) + ",\"" +
                                kPart.toLatin1() + "\":";
        const QByteArray between = ",\"" + kPictures.toLatin1() + "\":[";
        for (qsizetype k = 0; k < m_parts.size(); ++k) {
            QByteArray& part = m_parts[k];
            const QByteArray front = head + QByteArray::number(k) + between;
            if (front.size() <= kRoom) {
                // The head is set flush against the pictures at the end of its room. One of 80
                // bytes fills offsets 80 to 159, and the 80 unused bytes before it are dropped.
                const qsizetype unused = kRoom - front.size();
                std::copy(front.cbegin(), front.cend(), part.begin() + unused);
                part.remove(0, unused);  // moves the start, copies nothing
            } else {
                part = front + part.mid(kRoom);
            }
            part.append("]}");
        }
        return std::exchange(m_parts, {});
    }

private:
    // Room for the longest head: its fixed text and three numbers.
    static constexpr qsizetype kRoom = 160;
    static constexpr qsizetype kSlack = 64 * 1024;

    // Resets the picture count but not m_used, which add() sets back itself when it moves on to a
    // new part.
    void newPart() {
        QByteArray part;
        // A text is written into room for its worst case, which a nearly full
        // part must hold without moving to a larger buffer.
        part.reserve(kRoom + m_partBytes + kSlack);
        part.resize(kRoom);
        m_parts.append(std::move(part));
        m_inPart = 0;
    }

    const int m_currentIndex;
    const int m_partBytes;
    QList<QByteArray> m_parts;
    qsizetype m_used = 0;
    int m_inPart = 0;
};
}  // namespace

QList<QByteArray> split(const QJsonArray& pictures, int currentIndex, int partBytes) {
    PartWriter writer(currentIndex, partBytes);
    for (const QJsonValue& picture : pictures)
        writer.add([&picture](QByteArray& out) {
            // An element that is not an object is written as {}, so the ones after it keep their
            // positions.
            out.append(QJsonDocument(picture.toObject()).toJson(QJsonDocument::Compact));
        });
    return writer.finish();
}

QList<QByteArray> split(const QList<Media>& gallery, int currentIndex, int partBytes) {
    PartWriter writer(currentIndex, partBytes);
    for (const Media& picture : gallery)
        writer.add([&picture](QByteArray& out) { GalleryJson::appendPicture(out, picture); });
    return writer.finish();
}

namespace {
// The numbers and the picture list of a message exactly as PartWriter writes
// it; nullopt for any other text.
struct PlainMessage {
    int currentIndex = 0;
    int parts = 0;
    int part = 0;
    QStringView pictures;  // the JSON list
};

class HeadReader {
public:
    explicit HeadReader(QStringView text) : m_rest(text) {}

    // Steps past the text only when it matches; otherwise the position stays.
    bool literal(QLatin1StringView spelled) {
        if (!m_rest.startsWith(spelled)) return false;
        m_rest = m_rest.mid(spelled.size());
        return true;
    }
    // Takes at most 12 characters, sign included, enough for every int. A lone minus, no digits or
    // a value beyond int gives false; digits left over from a longer run make the next literal
    // fail.
    bool number(int& out) {
        qsizetype n = m_rest.startsWith(u'-') ? 1 : 0;
        while (n < m_rest.size() && n < 12 && m_rest[n] >= u'0' && m_rest[n] <= u'9') ++n;
        bool ok = false;
        out = m_rest.left(n).toInt(&ok);
        m_rest = m_rest.mid(n);
        return ok;
    }
    QStringView rest() const { return m_rest; }

private:
    QStringView m_rest;
};

std::optional<PlainMessage> plainMessage(QStringView text) {
    // The order of the keys and the lack of spaces must match PartWriter::finish(). If they drift
    // apart, messages are still read, but each by the slower JSON way.
    static const QByteArray head = "{\"" + kAction.toLatin1() + "\":\"" + actionName().toLatin1() + "\",\"" +
                                   kIndex.toLatin1() + "\":";
    static const QByteArray parts = ",\"" + kParts.toLatin1() + "\":";
    static const QByteArray part = ",\"" + kPart.toLatin1() + "\":";
    static const QByteArray list = ",\"" + kPictures.toLatin1() + "\":";
    PlainMessage out;
    HeadReader reader(text);
    if (!reader.literal(QLatin1StringView(head)) || !reader.number(out.currentIndex) ||
        !reader.literal(QLatin1StringView(parts)) || !reader.number(out.parts) ||
        !reader.literal(QLatin1StringView(part)) || !reader.number(out.part) || !reader.literal(QLatin1StringView(list)))
        return std::nullopt;
    const QStringView rest = reader.rest();
    if (!rest.startsWith(u'[') || !rest.endsWith(QLatin1StringView("]}"))) return std::nullopt;
    // Drops only the brace that closes the message: "[{...}]}" becomes "[{...}]". The view points
    // into `text`, which must outlive it.
    out.pictures = rest.chopped(1);
    return out;
}
}  // namespace

std::optional<Gallery> Assembler::take(QStringView message) {
    if (const std::optional<PlainMessage> plain = plainMessage(message)) {
        // The pictures are read before accept(), because accept() changes the transfer's state.
        // When reading fails, nothing has changed yet and the JSON way can still take the same
        // message.
        if (std::optional<QList<Media>> pictures = GalleryAttachments::readPlain(plain->pictures)) {
            if (!accept(plain->part, plain->parts, plain->currentIndex)) return std::nullopt;
            return append(*std::move(pictures));
        }
    }
    const QJsonDocument doc = QJsonDocument::fromJson(message.toUtf8());
    if (!doc.isObject()) return std::nullopt;
    return take(doc.object());
}

std::optional<Gallery> Assembler::take(const QJsonObject& message) {
    if (message.value(kAction).toString() != actionName()) return std::nullopt;
    const QJsonValue partValue = message.value(kPart), partsValue = message.value(kParts);
    // A missing, fractional or non-numeric part or count becomes -1 or 0, which accept() refuses.
    const int part = partValue.isDouble() ? partValue.toInt(-1) : -1;
    const int parts = partsValue.isDouble() ? partsValue.toInt(0) : 0;
    if (!message.value(kPictures).isArray()) {
        LogUtils::e(QStringLiteral("预览图片消息无法识别，已丢弃"));
        return std::nullopt;
    }
    const QJsonValue index = message.value(kIndex);
    // The index may also come as a string: "3" gives 3, and text that is no number gives 0.
    if (!accept(part, parts, index.isDouble() ? index.toInt(0) : index.toString().toInt())) return std::nullopt;
    return append(PreviewGallery::fromJson(message.value(kPictures).toArray()));
}

bool Assembler::accept(int part, int parts, int currentIndex) {
    // A message refused here leaves the transfer under way untouched.
    if (parts < 1 || parts > kMaxParts || part < 0 || part >= parts) {
        LogUtils::e(QStringLiteral("预览图片消息无法识别，已丢弃"));
        return false;
    }
    // Part 0 always begins a new gallery, even in the middle of another, and only its currentIndex
    // is used. Of three parts, getting 2 right after 0 finds m_next at 1 and ends the transfer; a
    // late part 1 is then refused too, until a new part 0 comes.
    if (part == 0) {
        m_parts = parts;
        m_next = 0;
        m_gallery = {};
        m_gallery.currentIndex = currentIndex;
    } else if (parts != m_parts || part != m_next) {
        LogUtils::e(QStringLiteral("预览图片消息顺序错乱，已丢弃"));
        m_parts = m_next = 0;
        return false;
    }
    return true;
}

// Call only after accept() returned true, once for each part: the increment here is what makes
// accept() expect the next one.
std::optional<Gallery> Assembler::append(QList<Media> pictures) {
    if (m_gallery.pictures.isEmpty())
        m_gallery.pictures = std::move(pictures);
    else
        m_gallery.pictures.append(std::move(pictures));
    if (++m_next < m_parts) return std::nullopt;
    m_parts = m_next = 0;
    return std::exchange(m_gallery, {});
}

}  // namespace PreviewTransfer
