#pragma once

#include "ai_helper/ai_enums.h"
#include "ai_helper/ai_stream_models.h"
#include "beans/content_bean.h"
#include "utils/observable.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

// An item of the AI chat's message list: the greeting (the model's
// configuration), a question, an answer, a local error or the waiting item.
class BaseChatAIModel {
public:
    virtual ~BaseChatAIModel() = default;
    virtual AiMsgType getMsgType() const = 0;
};

// One message: a question, an answer or a local error; one row of
// TABLE_AI_CHAT. A question and its answer share "ai_chat_id" (the
// question's unique id).
class AiMsgModel : public BaseChatAIModel {
public:
    std::optional<qint64> id;  // row id; never written
    QString aiChatId;
    QString uniqueId;
    QString dialogueId;
    QString userId;
    QString sendId;  // the asking user's id; "0" for the assistant
    std::optional<qint64> type;
    std::optional<qint64> sendType = 0;
    QString message;
    std::optional<qint64> messageIndex;
    std::optional<qint64> action;  // 1 on a local error
    QString path;
    std::optional<qint64> isDeleted;
    std::optional<qint64> tokens;
    std::optional<qint64> realTokens;
    std::optional<qint64> embeddingTokens;
    std::optional<qint64> createdAt;  // seconds
    std::optional<qint64> updatedAt;  // seconds

    // In memory only: the related notes (none when absent), the answer's
    // progress (none for a message read from the table), and the text that
    // the answer's bubble binds while it streams.
    std::optional<QList<ContentBean>> aiMsgNoteList;
    std::optional<AiInquiryType> progress;
    std::shared_ptr<Observable<QString>> liveText;

    // Reads a row, the JSON form or a server's message object:
    //  - "index", when present, wins over "message_index";
    //  - a non-empty dialogueModelId replaces "dialogue_id", and a non-empty
    //    myAiChatId "ai_chat_id" (an answer takes its question's id);
    //  - "dialogue_id" and "send_id" sent as numbers become their decimal text;
    //  - "created_at" sent as a date-time text becomes its whole seconds (0 when
    //    it does not parse);
    //  - without "user_id" the signed-in user's id.
    static AiMsgModel fromJson(const QVariantMap& map, std::optional<QList<ContentBean>> aiMsgNoteList = std::nullopt,
                               const QString& dialogueModelId = QString(), const QString& myAiChatId = QString());

    QJsonObject toJson() const;
    // The row form: the columns of dbColumns().
    QVariantMap toDBJson() const;
    static const QStringList& dbColumns();
    // The payload of "chat": the message shortened for the server.
    QJsonObject toSSocketJson(int regenerate) const;

    // A question of the stored user in the dialogue.
    static AiMsgModel sendMsg(const QString& dialogueId, const QString& text);
    // A local error shown in the place of an answer.
    static AiMsgModel errorResponse(const QString& dialogueId, const QString& text);
    // The item shown while the reply is awaited; never stored.
    static AiMsgModel waiting();

    AiMsgType getMsgType() const override;

    // Applies a pushed piece: the token counts become the piece's (none
    // without "usage"); a piece that is not the last appends its text. The
    // last piece's text is never taken: it marks the answer ended and
    // announces the live text once more, unchanged.
    void syncChatStream(const SyncAiChatStreamModel& piece);
};

// Whole seconds of a date-time text ("2024-03-05 09:05:00", ISO 8601 with or
// without an offset; local time without one); 0 when it does not parse.
qint64 aiDateTextToSeconds(const QString& text);
