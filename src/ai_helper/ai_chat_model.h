#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// One AI dialogue, one row of TABLE_AI_CHAT_DIALOGUE. A null QString or an
// empty optional is "absent".
class AiChatModel {
public:
    std::optional<qint64> id;  // row id; never written
    std::optional<qint64> llmId;
    QString userId;
    QString uniqueId = QStringLiteral("");
    QString title;  // empty while the dialogue has no question
    std::optional<qint64> isDeleted;
    std::optional<qint64> syncNetworkState;  // 1 once the server accepted the dialogue
    std::optional<qint64> tokens;
    std::optional<qint64> embeddingTokens;
    std::optional<qint64> createdAt;  // seconds
    std::optional<qint64> updatedAt;  // seconds

    // A new dialogue of the stored user for the model: a fresh id, both
    // times now, not yet accepted by the server.
    static AiChatModel create(qint64 llmId);
    // Reads a row or the JSON form; integers leniently.
    static AiChatModel fromJson(const QVariantMap& map);

    // The eleven keys; toDBJson without "id" (the columns of dbColumns()).
    QJsonObject toJson() const;
    QVariantMap toDBJson() const;
    static const QStringList& dbColumns();
    // The payload of "create_dialogue".
    QJsonObject toSSocketJson() const;

    bool isSynced() const { return syncNetworkState == 1; }
    bool hasTitle() const { return !title.isEmpty(); }
    AiChatModel& setSyncNetwork();
    // Sets the title and stamps "updated_at" now.
    void setTitle(const QString& text);
    // The creation time in local time as "2024/3/5 9:5"; "" without one.
    QString showTime() const;
};
