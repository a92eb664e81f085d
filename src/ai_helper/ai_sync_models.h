#pragma once

#include "ai_helper/ai_msg_model.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// One link between an answer and a note it relates to; one row of
// TABLE_AI_CHAT_RELATION_NOTE. "unique_id" is the dialogue's id.
class AiChatRelationNoteModel {
public:
    std::optional<qint64> id;
    QString userId;
    QString noteId;    // the note's unique id
    QString aiChatId;  // the answer's unique id
    QString uniqueId;  // the dialogue's unique id
    std::optional<qint64> createdAt;
    std::optional<qint64> updatedAt;

    static AiChatRelationNoteModel create(const QString& userId, const QString& noteId, const QString& answerId,
                                          const QString& dialogueId);
    static AiChatRelationNoteModel fromJson(const QVariantMap& map);
    QJsonObject toJson() const;
    QVariantMap toDBJson() const;
    static const QStringList& dbColumns();
};

// The content of a 200 reply to "chat": the answer and the notes it relates
// to. "relates" is read only when it is a list (its texts kept), "chat" only
// when it is an object that names its answer (a "unique_id"): anything else
// counts as a reply without an answer.
class SyncAiChatModel {
public:
    std::optional<QStringList> relates;
    std::optional<AiMsgModel> chat;

    static SyncAiChatModel fromJson(const QVariantMap& map, const QString& dialogueId, const QString& aiChatId);
    QJsonObject toJson() const;
    // One relation row per related note when there is an answer; else none.
    QList<QVariantMap> chatNoteMapList() const;
};

// One preset question of the greeting card.
struct AiHintConfig {
    QString title;
    static AiHintConfig fromJson(const QVariantMap& map);
    QJsonObject toJson() const;
};

// The description of the AI model; in the message list it stands for the
// greeting card.
class AiModelConfig : public BaseChatAIModel {
public:
    std::optional<qint64> llmId;
    QString name;
    QString characterSetting;
    QString description;
    QString icon;
    std::optional<QList<AiHintConfig>> aiHintList;  // read only when given as a list

    static AiModelConfig fromJson(const QVariantMap& map);
    QJsonObject toJson() const;
    AiMsgType getMsgType() const override { return AiMsgType::system_hint; }
};
