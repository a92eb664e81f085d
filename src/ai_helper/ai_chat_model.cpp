/*
 * Builds dialogue records and turns them into three shapes: a database row, the full JSON form and
 * a small socket payload. A record comes either from create, with a new id, or from fromJson,
 * which reads the snake_case keys that toDBJson and toJson write. toJson is built on toDBJson, so
 * a key added there reaches both, while dbColumns and fromJson repeat the names by hand and have
 * to be changed with it. The setters change only the object in memory; storing and sending it are
 * left to the caller.
 */
#include "ai_helper/ai_chat_model.h"

#include "config/user_info_manager.h"
#include "utils/app_storage_util.h"
#include "utils/date_format_util.h"
#include "utils/lenient_json.h"
#include "utils/ulid.h"

#include <QDateTime>

using LenientJson::intOrNull;
using LenientJson::jsonValue;
using LenientJson::rowValue;
using LenientJson::text;

// id and title stay unset and syncNetworkState is 0, so isSynced and hasTitle are both false for a
// new dialogue. The user id falls back to "" when none is stored.
AiChatModel AiChatModel::create(qint64 llmId) {
    AiChatModel m;
    m.uniqueId = Ulid::generate() + UserInfoManager::getNameSpace();
    m.llmId = llmId;
    m.userId = AppStorageUtil::getString(QStringLiteral("userId"), QStringLiteral(""));
    m.syncNetworkState = 0;
    // The clock is read once so that both times of a new dialogue are equal.
    const qint64 now = DateFormatUtil::getMilliSecondsSinceEpoch();
    m.createdAt = now;
    m.updatedAt = now;
    return m;
}

AiChatModel AiChatModel::fromJson(const QVariantMap& map) {
    AiChatModel m;
    m.id = intOrNull(map.value(QStringLiteral("id")));
    m.llmId = intOrNull(map.value(QStringLiteral("llm_id")));
    m.userId = text(map.value(QStringLiteral("user_id")));
    const QString uniqueId = text(map.value(QStringLiteral("unique_id")));
    // A null id is turned into "", the member's own default, whereas userId and title may stay
    // null after reading.
    m.uniqueId = uniqueId.isNull() ? QStringLiteral("") : uniqueId;
    m.title = text(map.value(QStringLiteral("title")));
    m.isDeleted = intOrNull(map.value(QStringLiteral("is_deleted")));
    m.syncNetworkState = intOrNull(map.value(QStringLiteral("sync_network_state")));
    m.tokens = intOrNull(map.value(QStringLiteral("tokens")));
    m.embeddingTokens = intOrNull(map.value(QStringLiteral("embedding_tokens")));
    m.createdAt = intOrNull(map.value(QStringLiteral("created_at")));
    m.updatedAt = intOrNull(map.value(QStringLiteral("updated_at")));
    return m;
}

const QStringList& AiChatModel::dbColumns() {
    static const QStringList columns{
        QStringLiteral("llm_id"),     QStringLiteral("user_id"),           QStringLiteral("unique_id"),
        QStringLiteral("title"),      QStringLiteral("is_deleted"),        QStringLiteral("sync_network_state"),
        QStringLiteral("tokens"),     QStringLiteral("embedding_tokens"),  QStringLiteral("created_at"),
        QStringLiteral("updated_at")};
    return columns;
}

QVariantMap AiChatModel::toDBJson() const {
    return {{QStringLiteral("llm_id"), rowValue(llmId)},
            {QStringLiteral("user_id"), rowValue(userId)},
            {QStringLiteral("unique_id"), rowValue(uniqueId)},
            {QStringLiteral("title"), rowValue(title)},
            {QStringLiteral("is_deleted"), rowValue(isDeleted)},
            {QStringLiteral("sync_network_state"), rowValue(syncNetworkState)},
            {QStringLiteral("tokens"), rowValue(tokens)},
            {QStringLiteral("embedding_tokens"), rowValue(embeddingTokens)},
            {QStringLiteral("created_at"), rowValue(createdAt)},
            {QStringLiteral("updated_at"), rowValue(updatedAt)}};
}

QJsonObject AiChatModel::toJson() const {
    QJsonObject json = QJsonObject::fromVariantMap(toDBJson());
    // The row id has to be added here because toDBJson leaves it out of what is written.
    json.insert(QStringLiteral("id"), jsonValue(id));
    return json;
}

QJsonObject AiChatModel::toSSocketJson() const {
    return {{QStringLiteral("unique_id"), jsonValue(uniqueId)},
            {QStringLiteral("title"), jsonValue(title)},
            {QStringLiteral("is_deleted"), jsonValue(isDeleted)}};
}

AiChatModel& AiChatModel::setSyncNetwork() {
    syncNetworkState = 1;
    return *this;
}

void AiChatModel::setTitle(const QString& text) {
    title = text;
    updatedAt = DateFormatUtil::getMilliSecondsSinceEpoch();
}

QString AiChatModel::showTime() const {
    if (!createdAt) return QStringLiteral("");
    return QDateTime::fromSecsSinceEpoch(*createdAt).toString(QStringLiteral("yyyy/M/d H:m"));
}
