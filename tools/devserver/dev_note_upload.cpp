#include "dev_note_upload.h"

#include "dev_server.h"
#include "dev_sync.h"
#include "utils/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <utility>
#include <limits>

namespace {
QJsonObject answer(int code, const QString& message, const QJsonObject& content = {}) {
    return QJsonObject{{"code", code},
                       {"message", message},
                       {"content", content.isEmpty() ? QJsonValue()
                                                     : QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact))}};
}
}  // namespace

DevNoteUpload::DevNoteUpload(DevServer& server, QObject* parent) : QObject(parent), m_server(server) {
    server.ws().setEventHandler(QStringLiteral("upload_block"),
                                [this](const QString& userId, const QJsonObject& frame) { return handle(userId, frame); });
}

QJsonObject DevNoteUpload::note(const QString& userId, const QString& uniqueId) const {
    const QJsonArray all = m_server.store().notes(userId, 0, 0, std::numeric_limits<int>::max());
    for (const QJsonValue& v : all) {
        if (v.toObject().value(QStringLiteral("unique_id")).toString() == uniqueId) return v.toObject();
    }
    return {};
}

QJsonObject DevNoteUpload::handle(const QString& userId, const QJsonObject& frame) {
    const QJsonObject block = QJsonDocument::fromJson(frame.value(QStringLiteral("request")).toString().toUtf8()).object();
    const QString uniqueId = block.value(QStringLiteral("unique_id")).toString();
    if (uniqueId.isEmpty()) return answer(500, QStringLiteral("unique_id is required"));
    ++m_received[uniqueId];

    const QJsonObject held = note(userId, uniqueId);
    // A note deleted for good (its tombstone, status -1) is not brought back
    // by a replay of its first upload: left as it is.
    if (held.value(QStringLiteral("status")).toInt(1) == -1) return answer(423, QStringLiteral("笔记已删除"));
    const bool known = !held.isEmpty();
    const qint64 now = Clock::instance().nowSeconds();
    // Stored as the pull serves it, so other devices pull the note with its
    // tags. A note it already has stays one note and takes the form sent
    // again: a sender whose first upload went unanswered sends the note as
    // it has been edited since.
    const QJsonObject stored = DevSync::pulledNote(block, now);
    if (!m_server.store().putNote(userId, stored)) return answer(500, QStringLiteral("store failed"));
    // Its tags too, or the next tag pull (a restart) would take them away.
    DevSync::keepNoteTags(m_server.store(), userId, stored, now);
    if (known) return answer(200, QStringLiteral("success"), {{"unique_id", uniqueId}, {"update_time", double(now)}});
    ++m_stored[uniqueId];
    if (std::exchange(m_dropAfterStore, false)) QTimer::singleShot(0, this, [this] { m_server.ws().dropAll(); });
    return answer(200, QStringLiteral("success"), {{"unique_id", uniqueId}, {"update_time", double(now)}});
}
