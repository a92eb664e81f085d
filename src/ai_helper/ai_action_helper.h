#pragma once

#include "ai_helper/ai_chat_model.h"
#include "ai_helper/ai_msg_model.h"
#include "ai_helper/ai_sync_models.h"
#include "beans/content_bean.h"
#include "db/db_base_action_helper.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// The statements of the AI helper's three tables. Every write is one
// transaction (DBManager::outsideSql) and answers whether it was stored;
// every read goes through DBManager::selectSql and reads as nothing on
// failure. Every statement is limited to the signed-in user, and every
// value is bound. Column names come only from the records' own fixed row
// forms: a row map holding any other key is refused, so nothing a server
// sent can name a column.
class AiActionHelper : public DBBaseActionHelper {
public:
    static AiActionHelper& instance();

    // Dialogue rows (AiChatModel::toDBJson), with one statement made from the
    // first row's columns. False for an empty list (nothing runs) and when a
    // row's (user_id, unique_id) is stored already (nothing is written).
    bool insertList(const QList<QVariantMap>& rows) const;
    // Marks the dialogue accepted by the server: only the state column of
    // its stored row changes, and a missing row (deleted meanwhile) stays missing.
    bool markDialogueSynced(const AiChatModel& dialogue) const;
    // Whether the service has registered the dialogue (its stored row's state).
    bool isDialogueSynced(const AiChatModel& dialogue) const;
    // The user's first dialogue without a title.
    std::optional<AiChatModel> queryCurDialogue() const;
    // The user's titled dialogues, newest update first (none counts as 0),
    // then newest creation, then newest row.
    QList<AiChatModel> queryDialogueList() const;
    // Stores the message and, when given, writes the dialogue's row form
    // over its stored row (a missing row is no error).
    bool sendMsg(const AiMsgModel& message, const std::optional<AiChatModel>& chatModel = std::nullopt) const;
    // Stores the reply's answer and its relation rows; a reply without an
    // answer writes nothing.
    bool responseMsg(const SyncAiChatModel& reply) const;
    // Writes the message's row form over its stored row.
    bool updateMsg(const AiMsgModel& message) const;
    // Sets the given message columns on the user's messages that match every
    // condition; refuses an empty condition.
    bool updateData(const QVariantMap& values, const QVariantMap& condition) const;
    // Deletes the user's messages with those unique ids and the relation
    // rows of those answers. False for an empty list (nothing runs).
    bool deleteMsg(const QStringList& uniqueIds) const;
    // Deletes the dialogue, its messages and its relation rows.
    bool deleteDialogue(const AiChatModel& dialogue) const;
    // The user's notes with those unique ids, in the table's order, those in
    // the recycle bin included. Nothing runs for an empty list.
    QList<ContentBean> queryNoteList(const QStringList& noteIds) const;
    // The dialogue's messages in the table's order; each answer carries its
    // related notes that are not in the recycle bin.
    QList<AiMsgModel> queryChatList(const QString& dialogueId) const;

private:
    AiActionHelper() = default;
    // Notes of the user with those ids, in the table's order; live ones only
    // when liveOnly. Read in runs of DbChunks, so any number of ids works.
    QList<ContentBean> notesWithIds(const QStringList& noteIds, bool liveOnly, bool* ok) const;
};
