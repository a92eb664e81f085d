/*
 * Builds, reads and writes the messages of the AI chat. Table rows and server objects enter
 * through fromJson, while messages made locally start from newTextMessage or waiting. No message
 * stores its kind: getMsgType derives it from sendId, action and message, so the factories must
 * fill exactly the right fields. While an answer streams in, syncChatStream grows one object piece
 * by piece and publishes the text through liveText. toDBJson and toJson write the same keys that
 * fromJson reads back.
 */
#include "ai_helper/ai_msg_model.h"

#include "config/user_info_manager.h"
#include "utils/app_storage_util.h"
#include "utils/date_format_util.h"
#include "utils/lenient_json.h"
#include "utils/ulid.h"
#include "utils/utils.h"

#include <QDateTime>
#include <QRegularExpression>

using LenientJson::intOrNull;
using LenientJson::jsonValue;
using LenientJson::rowValue;
using LenientJson::text;

namespace {

QString storedUserId() { return AppStorageUtil::getString(QStringLiteral("userId"), QStringLiteral("")); }
QString newId() { return Ulid::generate() + UserInfoManager::getNameSpace(); }
qint64 nowSeconds() { return DateFormatUtil::getMilliSecondsSinceEpoch(); }

// A text message of the signed-in user's dialogue, made here and not yet
// stored: a fresh id that also names its chat, stamped now.
AiMsgModel newTextMessage(const QString& dialogueId, const QString& text) {
    AiMsgModel m;
    m.uniqueId = newId();
    m.aiChatId = m.uniqueId;
    m.dialogueId = dialogueId;
    m.message = text;
    m.userId = storedUserId();
    m.type = 0;
    m.createdAt = m.updatedAt = nowSeconds();
    return m;
}

// Values that are not text go straight to intOrNull, and text made of digits is read as a number
// too. Any other text goes to the date parser, so a word such as "soon" gives 0 rather than an
// absent value.
std::optional<qint64> createdAtOf(const QVariant& value) {
    if (value.typeId() != QMetaType::QString) return intOrNull(value);
    const QString t = value.toString().trimmed();
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    if (digits.match(t).hasMatch()) return intOrNull(t);
    return aiDateTextToSeconds(t);
}

}  // namespace

qint64 aiDateTextToSeconds(const QString& text) {
    QString t = text.trimmed();
    // "2024-03-05 09:05:00" is the service's own form; ISO wants a "T".
    static const QRegularExpression spaced(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}) (\\d)"));
    // The pattern is anchored at the start and wants a digit after the space, so text that already
    // has its "T" stays as it is. For example, "2024-03-05 09:05:00+08:00" gains a "T" and ends up
    // as 1709600700.
    t.replace(spaced, QStringLiteral("\\1T\\2"));
    QDateTime at = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!at.isValid()) at = QDateTime::fromString(t, Qt::ISODate);
    return at.isValid() ? at.toSecsSinceEpoch() : 0;
}

AiMsgModel AiMsgModel::fromJson(const QVariantMap& map, std::optional<QList<ContentBean>> aiMsgNoteList,
                                const QString& dialogueModelId, const QString& myAiChatId) {
    const auto v = [&map](const char* key) { return map.value(QLatin1String(key)); };
    AiMsgModel m;
    m.id = intOrNull(v("id"));
    m.aiChatId = myAiChatId.isEmpty() ? text(v("ai_chat_id")) : myAiChatId;
    m.uniqueId = text(v("unique_id"));
    m.dialogueId = dialogueModelId.isEmpty() ? text(v("dialogue_id")) : dialogueModelId;
    // The presence of the key decides, not its value: a "user_id" that is there but null is still
    // taken from the map and does not fall back to the signed-in user.
    m.userId = map.contains(QStringLiteral("user_id")) ? text(v("user_id")) : UserInfoManager::getUserId();
    m.sendId = text(v("send_id"));
    m.type = intOrNull(v("type"));
    m.sendType = intOrNull(v("send_type"));
    m.message = text(v("message"));
    // Here too presence decides, so a null "index" still hides "message_index". Rows written by
    // toDBJson carry just "message_index" and take the second branch.
    m.messageIndex = intOrNull(map.contains(QStringLiteral("index")) ? v("index") : v("message_index"));
    m.action = intOrNull(v("action"));
    m.path = text(v("path"));
    m.isDeleted = intOrNull(v("is_deleted"));
    m.tokens = intOrNull(v("tokens"));
    m.realTokens = intOrNull(v("real_tokens"));
    m.embeddingTokens = intOrNull(v("embedding_tokens"));
    m.createdAt = createdAtOf(v("created_at"));
    m.updatedAt = intOrNull(v("updated_at"));
    m.aiMsgNoteList = std::move(aiMsgNoteList);
    return m;
}

// These 17 names must stay the same as the keys of toDBJson; a new stored field has to be added to
// both, and to fromJson to be read back. The list is built once and shared by reference.
const QStringList& AiMsgModel::dbColumns() {
    static const QStringList columns{
        QStringLiteral("ai_chat_id"),  QStringLiteral("unique_id"),        QStringLiteral("dialogue_id"),
        QStringLiteral("user_id"),     QStringLiteral("send_id"),          QStringLiteral("type"),
        QStringLiteral("send_type"),   QStringLiteral("message_index"),    QStringLiteral("action"),
        QStringLiteral("message"),     QStringLiteral("path"),             QStringLiteral("is_deleted"),
        QStringLiteral("tokens"),      QStringLiteral("real_tokens"),      QStringLiteral("embedding_tokens"),
        QStringLiteral("created_at"),  QStringLiteral("updated_at")};
    return columns;
}

QVariantMap AiMsgModel::toDBJson() const {
    return {{QStringLiteral("ai_chat_id"), rowValue(aiChatId)},
            {QStringLiteral("unique_id"), rowValue(uniqueId)},
            {QStringLiteral("dialogue_id"), rowValue(dialogueId)},
            {QStringLiteral("user_id"), rowValue(userId)},
            {QStringLiteral("send_id"), rowValue(sendId)},
            {QStringLiteral("type"), rowValue(type)},
            {QStringLiteral("send_type"), rowValue(sendType)},
            {QStringLiteral("message_index"), rowValue(messageIndex)},
            {QStringLiteral("action"), rowValue(action)},
            {QStringLiteral("message"), rowValue(message)},
            {QStringLiteral("path"), rowValue(path)},
            {QStringLiteral("is_deleted"), rowValue(isDeleted)},
            {QStringLiteral("tokens"), rowValue(tokens)},
            {QStringLiteral("real_tokens"), rowValue(realTokens)},
            {QStringLiteral("embedding_tokens"), rowValue(embeddingTokens)},
            {QStringLiteral("created_at"), rowValue(createdAt)},
            {QStringLiteral("updated_at"), rowValue(updatedAt)}};
}

// The row form leaves "id" out, so it is added here. The notes, progress and liveText are in
// neither form and are lost on a round trip.
QJsonObject AiMsgModel::toJson() const {
    QJsonObject json = QJsonObject::fromVariantMap(toDBJson());
    json.insert(QStringLiteral("id"), jsonValue(id));
    return json;
}

QJsonObject AiMsgModel::toSSocketJson(int regenerate) const {
    // A null message is replaced by an empty one before it is shortened, so processString is not
    // handed a null string.
    return {{QStringLiteral("unique_id"), jsonValue(uniqueId)},
            {QStringLiteral("dialogue_id"), jsonValue(dialogueId)},
            {QStringLiteral("message"), Utils::processString(message.isNull() ? QStringLiteral("") : message)},
            {QStringLiteral("type"), jsonValue(type)},
            {QStringLiteral("regenerate"), regenerate}};
}

AiMsgModel AiMsgModel::sendMsg(const QString& dialogueId, const QString& text) {
    AiMsgModel m = newTextMessage(dialogueId, text);
    // A sendId that is neither null nor "0" is what makes getMsgType report my_msg.
    m.sendId = m.userId;
    m.isDeleted = 0;
    return m;
}

AiMsgModel AiMsgModel::errorResponse(const QString& dialogueId, const QString& text) {
    AiMsgModel m = newTextMessage(dialogueId, text);
    // Both fields are needed: "0" alone would make getMsgType report an ordinary system_msg, and
    // action 1 turns that into system_error_msg.
    m.sendId = QStringLiteral("0");
    m.action = 1;
    return m;
}

AiMsgModel AiMsgModel::waiting() {
    AiMsgModel m;
    // sendType starts as 0 in every new object, so it has to be cleared to be absent. sendId must
    // stay null and message must be set, or getMsgType would not report wait_hint.
    m.sendType.reset();
    m.message = QStringLiteral("思考中，请稍候");
    m.createdAt = m.updatedAt = nowSeconds();
    return m;
}

// The order matters: "0" is also a non-null sendId, so it has to be tested before the my_msg case.
// Without a sender, the message decides between wait_hint and none.
AiMsgType AiMsgModel::getMsgType() const {
    if (sendId == QLatin1String("0")) return action == 1 ? AiMsgType::system_error_msg : AiMsgType::system_msg;
    if (!sendId.isNull()) return AiMsgType::my_msg;
    if (message.isNull()) return AiMsgType::none;
    return AiMsgType::wait_hint;
}

void AiMsgModel::syncChatStream(const SyncAiChatStreamModel& piece) {
    // Counts are replaced, not summed, and the names cross over: a usage of 10 prompt, 5
    // completion and 15 total tokens sets tokens to 10, embeddingTokens to 5 and realTokens to 15.
    tokens = piece.usage ? piece.usage->promptTokens : std::nullopt;
    realTokens = piece.usage ? piece.usage->totalTokens : std::nullopt;
    embeddingTokens = piece.usage ? piece.usage->completionTokens : std::nullopt;
    // This returns before the append below, but after the counts were taken, so usage sent with
    // the last piece still counts.
    if (piece.isLast()) {
        progress = AiInquiryType::aiStreamEnd;
        if (liveText) liveText->setAndNotify(liveText->value());
        return;
    }
    // Nulls are treated as empty, so message is non-null from here on. Listeners get the whole
    // text so far, not the piece: after "Hel" and "lo" they receive "Hello".
    message = (message.isNull() ? QStringLiteral("") : message) + (piece.message.isNull() ? QStringLiteral("") : piece.message);
    if (liveText) liveText->setAndNotify(message);
}
