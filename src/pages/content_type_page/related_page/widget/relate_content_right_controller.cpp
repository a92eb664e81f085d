/*
 * Asks the server for notes related to a source note, waits for the pushed ids, and loads the
 * matching rows from the local database. The path is fetchRelateContentRight, onReply, onPushed
 * and fetchRelateContentRightById, which announces the new list on the event bus. m_sentId guards
 * the reply step and m_waitingId the push step, so an answer to an older question is dropped at
 * either one. Hiding by tag only marks the notes; isShown turns the marks into what is drawn and
 * counted.
 */
#include "pages/content_type_page/related_page/widget/relate_content_right_controller.h"

#include "config/user_info_manager.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "pages/content_type_page/related_page/widget/relate_content_left_controller.h"
#include "socket/scoket_hepper.h"
#include "utils/clock.h"
#include "utils/delta/delta_codec.h"
#include "utils/log_utils.h"
#include "utils/service_registry.h"
#include "utils/utils.h"
#include "web_socket_data/push_relay.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>

namespace {

// A JSON text value, escaped as the encoder does it.
QString jsonText(const QString& value) {
    // The text is encoded as a one-element array and the two brackets are cut off: a"b becomes
    // ["a\"b"] and then "a\"b", with its quotes kept.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QSet<QString> tagTexts(const ContentBean& note) {
    QSet<QString> out;
    for (const ContentItem& item : note.content)
        if (item.attributes.typeOr() == ElementType::tag) out.insert(item.insert);
    return out;
}

// The pushed ids, when the content is a list of texts; nothing otherwise.
std::optional<QStringList> idsOf(const QVariant& content) {
    // One item that is not a text rejects the whole list. An empty list is still a valid answer,
    // distinct from nullopt: it means no related notes.
    if (content.metaType().id() != QMetaType::QVariantList && content.metaType().id() != QMetaType::QStringList)
        return std::nullopt;
    QStringList ids;
    for (const QVariant& v : content.toList()) {
        if (v.metaType().id() != QMetaType::QString) return std::nullopt;
        ids << v.toString();
    }
    return ids;
}

}  // namespace

RelateContentRightController::RelateContentRightController(Send send, QObject* parent)
    : QObject(parent), m_send(std::move(send)) {
    leftController = ServiceRegistry::find<RelateContentLeftController>();
    if (!m_send) {
        m_send = [](const SendRequestModel& r, QObject* context, SocketManagerUtil::Callback reply) {
            SocketManagerUtil::instance().sendMessage(r, context, std::move(reply));
        };
    }
}

RelateContentRightController::~RelateContentRightController() { stopWaiting(); }

// Gives the note's plain text by way of a rich-text document. A delta has to end in a line break,
// so one is added when the note is empty, ends in an embedded object, or ends in text such as
// "abc" without one.
QString RelateContentRightController::getProcessString(const ContentBean& note) {
    QJsonArray delta;
    for (const ContentItem& item : note.content) delta.append(item.toEditJson());
    const QJsonValue lastInsert = delta.isEmpty() ? QJsonValue() : delta.last().toObject().value(QStringLiteral("insert"));
    if (!lastInsert.isString() || !lastInsert.toString().endsWith(QLatin1Char('\n')))
        delta.append(QJsonObject{{"insert", "\n"}});
    DeltaDocument doc;
    DeltaCodec::write(doc, delta, DeltaLook());
    return doc.toPlainText();
}

// Both values go into one arg() call, which fills the places in a single pass. With chained calls,
// a "%2" typed in the unique id's place would itself be replaced.
SendRequestModel RelateContentRightController::requestFor(const ContentBean& note) {
    // Written by hand: the server reads the keys in this order, and a JSON
    // object would sort them.
    const QString request = QStringLiteral("{\"unique_id\":%1,\"message\":%2}")
                                .arg(jsonText(note.uniqueId), jsonText(Utils::processString(getProcessString(note))));
    return ScoketHepper::getSendRequestModel(kEvent, note.uniqueId + QStringLiteral("_relate"), request);
}

void RelateContentRightController::fetchRelateContentRight(const ContentBean& note) {
    // A newer question replaces the one still waiting: its late result
    // must not overwrite this note's.
    stopWaiting();
    m_source = note;
    const SendRequestModel request = requestFor(note);
    // Stored before sending, so a reply that arrives during the send call already matches.
    m_sentId = request.requestId;
    const QString id = request.requestId;
    m_send(request, this, [this, id](const SendResponseModel& reply) { onReply(id, reply); });
}

// Waiting starts only on a reply with code 200 and some content; any other reply leaves the
// present list as it is. The relay and the bus are both joined under the request's id, and
// stopWaiting leaves both.
void RelateContentRightController::onReply(const QString& requestId, const SendResponseModel& reply) {
    if (requestId != m_sentId) return;
    if (reply.code.value_or(0) != 200 || reply.content.isEmpty()) return;
    m_waitingId = requestId;
    PushRelay::expect(SyncEventType::syncRelates, requestId);
    m_token = eventBus().on(requestId, this, [this, requestId](const QVariant& v) { onPushed(requestId, v); });
    m_timer = Clock::instance().createTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setCallback([this] {
        LogUtils::i(QStringLiteral("相关笔记等待超时 =======> ") + m_waitingId);
        stopWaiting();
    });
    m_timer->start(kWaitMs);
}

// A malformed result is logged and the wait goes on until the timer ends it. A valid one ends the
// wait before the notes are loaded, so a repeated push is ignored.
void RelateContentRightController::onPushed(const QString& requestId, const QVariant& content) {
    if (requestId != m_waitingId) return;
    const std::optional<QStringList> ids = idsOf(content);
    if (!ids) {
        LogUtils::e(QStringLiteral("相关笔记结果不是文本列表 =======> ") + requestId);
        return;
    }
    stopWaiting();
    fetchRelateContentRightById(*ids);
}

// May be called at any time, even when nothing is awaited. A non-empty m_waitingId marks a live
// subscription, and m_token has a meaning only together with it.
void RelateContentRightController::stopWaiting() {
    if (m_timer) m_timer->stop();
    m_timer.reset();
    if (m_waitingId.isEmpty()) return;
    PushRelay::forget(m_waitingId);
    eventBus().off(m_waitingId, m_token);
    m_waitingId.clear();
    m_token = 0;
}

// Replaces the list with the user's stored notes of status 1 among these ids. Empty ids still
// clear the list and announce it.
void RelateContentRightController::fetchRelateContentRightById(const QStringList& ids) {
    relateList.clear();
    if (!ids.isEmpty()) {
        const QVariantList anyOf(ids.cbegin(), ids.cend());
        const db::Rows rows = DBActionHelper::findOrcondition(
            DbTables::noteList, {{QStringLiteral("userId"), UserInfoManager::getUserId()},
                                 {QStringLiteral("unique_id"), anyOf},
                                 {QStringLiteral("status"), 1}});
        QSet<QString> seen;
        for (const db::Row& row : rows) {
            ContentBean note = ContentBean::fromJson(row);
            // Several rows may carry the same unique id; the first one read is kept, so each note
            // is listed once.
            if (seen.contains(note.uniqueId)) continue;
            seen.insert(note.uniqueId);
            relateList.append(note);
        }
        QHash<QString, int> position;
        // Filled from the back so that the first place of a repeated id wins: for a, b, a the map
        // gets a=2, b=1, then a=0, and a sorts before b. The rows thus take the order of the
        // pushed ids, whatever order the query returned.
        for (int i = ids.size() - 1; i >= 0; --i) position.insert(ids.at(i), i);
        std::stable_sort(relateList.begin(), relateList.end(), [&](const ContentBean& a, const ContentBean& b) {
            return position.value(a.uniqueId) < position.value(b.uniqueId);
        });
    }
    // A list reloaded while hiding keeps hiding.
    if (isHideSameTag.value()) {
        const QSet<QString> tags = tagTexts(m_source);
        for (ContentBean& note : relateList) note.isHideSameTag = !tags.isEmpty() && tagTexts(note).intersects(tags);
    }
    announce();
}

// Switching on marks the notes that share at least one tag text with the source; a source without
// tags marks none. Switching off clears the marks on the whole list.
void RelateContentRightController::isHideSameTagChange() {
    isHideSameTag.set(!isHideSameTag.value());
    if (isHideSameTag.value()) {
        const QSet<QString> tags = tagTexts(m_source);
        if (!tags.isEmpty()) {
            for (ContentBean& note : relateList)
                if (tagTexts(note).intersects(tags)) note.isHideSameTag = true;
        }
    } else {
        for (ContentBean& note : relateList) note.isHideSameTag = false;
    }
    announce();
}

// A note without a status counts as status 1, so only a different, explicit status removes it.
bool RelateContentRightController::isShown(const ContentBean& note) const {
    // A note deleted while the dialog is open leaves the list with its count.
    return !note.isHideSameTag && note.uniqueId != m_firstNoteId && note.status.value_or(1) == 1;
}

int RelateContentRightController::getNoteListLength() const {
    return int(std::count_if(relateList.cbegin(), relateList.cend(), [this](const ContentBean& n) { return isShown(n); }));
}

// Swaps in the changed note but keeps the list's own hide mark. A note that is not listed is
// ignored, and no signal is sent.
void RelateContentRightController::refreshListUI(const ContentBean& note) {
    for (ContentBean& listed : relateList) {
        if (listed.uniqueId != note.uniqueId) continue;
        const bool hidden = listed.isHideSameTag;
        listed = note;
        listed.isHideSameTag = hidden;
        Q_EMIT entryRefresh(note.uniqueId);
        return;
    }
}

void RelateContentRightController::announce() { eventBus().emit(eventName); }
