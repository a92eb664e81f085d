/*
 * Holds the conversions for the reply to a chat request, for the rows linking an answer to its
 * related notes, and for the description of the model. A reply is read by
 * SyncAiChatModel::fromJson, which hands the answer to AiMsgModel::fromJson; chatNoteMapList then
 * combines that answer with the note ids into rows ready for the table. Lists are kept optional
 * throughout, so an absent list and an empty one stay distinct.
 */
#include "ai_helper/ai_sync_models.h"

#include "utils/date_format_util.h"
#include "utils/lenient_json.h"

#include <QJsonArray>

using LenientJson::intOrNull;
using LenientJson::jsonValue;
using LenientJson::rowValue;
using LenientJson::text;

namespace {
// A QVariant can hold a list of texts under either type, and toList converts both, so callers need
// no separate case.
bool isList(const QVariant& v) {
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList;
}
}  // namespace

// ---- relation rows ------------------------------------------------------------

AiChatRelationNoteModel AiChatRelationNoteModel::create(const QString& userId, const QString& noteId,
                                                        const QString& answerId, const QString& dialogueId) {
    AiChatRelationNoteModel m;
    m.userId = userId;
    m.noteId = noteId;
    // Mind the names: the answer's id goes into aiChatId and the dialogue's id into uniqueId. The
    // row id stays unset.
    m.aiChatId = answerId;
    m.uniqueId = dialogueId;
    m.createdAt = m.updatedAt = DateFormatUtil::getMilliSecondsSinceEpoch();
    return m;
}

AiChatRelationNoteModel AiChatRelationNoteModel::fromJson(const QVariantMap& map) {
    AiChatRelationNoteModel m;
    m.id = intOrNull(map.value(QStringLiteral("id")));
    m.userId = text(map.value(QStringLiteral("user_id")));
    m.noteId = text(map.value(QStringLiteral("note_id")));
    m.aiChatId = text(map.value(QStringLiteral("ai_chat_id")));
    m.uniqueId = text(map.value(QStringLiteral("unique_id")));
    m.createdAt = intOrNull(map.value(QStringLiteral("created_at")));
    m.updatedAt = intOrNull(map.value(QStringLiteral("updated_at")));
    return m;
}

// The names must match the keys of toDBJson. The row id is in neither, and toJson adds it
// separately.
const QStringList& AiChatRelationNoteModel::dbColumns() {
    static const QStringList columns{QStringLiteral("user_id"),   QStringLiteral("note_id"),
                                     QStringLiteral("ai_chat_id"), QStringLiteral("unique_id"),
                                     QStringLiteral("created_at"), QStringLiteral("updated_at")};
    return columns;
}

QVariantMap AiChatRelationNoteModel::toDBJson() const {
    return {{QStringLiteral("user_id"), rowValue(userId)},       {QStringLiteral("note_id"), rowValue(noteId)},
            {QStringLiteral("ai_chat_id"), rowValue(aiChatId)},  {QStringLiteral("unique_id"), rowValue(uniqueId)},
            {QStringLiteral("created_at"), rowValue(createdAt)}, {QStringLiteral("updated_at"), rowValue(updatedAt)}};
}

QJsonObject AiChatRelationNoteModel::toJson() const {
    QJsonObject json = QJsonObject::fromVariantMap(toDBJson());
    json.insert(QStringLiteral("id"), jsonValue(id));
    return json;
}

// ---- the reply to "chat" --------------------------------------------------------

SyncAiChatModel SyncAiChatModel::fromJson(const QVariantMap& map, const QString& dialogueId, const QString& aiChatId) {
    SyncAiChatModel reply;
    const QVariant relates = map.value(QStringLiteral("relates"));
    // Entries that are empty or not text are dropped: "n1", 7 and "" leave just "n1". A list with
    // nothing left still sets relates, to an empty list, whereas a value that is not a list leaves
    // it absent.
    if (isList(relates)) {
        QStringList ids;
        for (const QVariant& id : relates.toList())
            if (id.typeId() == QMetaType::QString && !id.toString().isEmpty()) ids << id.toString();
        reply.relates = ids;
    }
    const QVariant chat = map.value(QStringLiteral("chat"));
    if (chat.typeId() == QMetaType::QVariantMap) {
        // Non-empty ids from the caller override those in the reply, which files the answer under
        // the dialogue and chat it was asked in.
        AiMsgModel answer = AiMsgModel::fromJson(chat.toMap(), std::nullopt, dialogueId, aiChatId);
        // An answer without its own id is discarded, since the relation rows could not refer to
        // it. The related ids read above are kept even then.
        if (!answer.uniqueId.isEmpty()) reply.chat = answer;
    }
    return reply;
}

// The two absent cases differ: "relates" is written as null, while "chat" is left out.
QJsonObject SyncAiChatModel::toJson() const {
    QJsonObject json{{QStringLiteral("relates"),
                      relates ? QJsonValue(QJsonArray::fromStringList(*relates)) : QJsonValue(QJsonValue::Null)}};
    if (chat) json.insert(QStringLiteral("chat"), chat->toJson());
    return json;
}

// Needs both the answer and the list, otherwise the result is empty. Two note ids give two rows
// that share the user, answer and dialogue and differ in the note; a repeated id gives a repeated
// row, as nothing here removes duplicates.
QList<QVariantMap> SyncAiChatModel::chatNoteMapList() const {
    QList<QVariantMap> rows;
    if (!chat || !relates) return rows;
    for (const QString& noteId : *relates)
        rows.append(AiChatRelationNoteModel::create(chat->userId, noteId, chat->uniqueId, chat->dialogueId).toDBJson());
    return rows;
}

// ---- the model's description -------------------------------------------------------

AiHintConfig AiHintConfig::fromJson(const QVariantMap& map) { return {text(map.value(QStringLiteral("title")))}; }

QJsonObject AiHintConfig::toJson() const { return {{QStringLiteral("title"), jsonValue(title)}}; }

AiModelConfig AiModelConfig::fromJson(const QVariantMap& map) {
    AiModelConfig c;
    c.llmId = intOrNull(map.value(QStringLiteral("llm_id")));
    c.name = text(map.value(QStringLiteral("name")));
    c.characterSetting = text(map.value(QStringLiteral("character_setting")));
    c.description = text(map.value(QStringLiteral("description")));
    c.icon = text(map.value(QStringLiteral("icon")));
    const QVariant hints = map.value(QStringLiteral("aiHintList"));
    // Hints that are not objects are skipped. A list without usable hints is stored as empty, not
    // as absent.
    if (isList(hints)) {
        QList<AiHintConfig> list;
        for (const QVariant& h : hints.toList())
            if (h.typeId() == QMetaType::QVariantMap) list.append(AiHintConfig::fromJson(h.toMap()));
        c.aiHintList = list;
    }
    return c;
}

QJsonObject AiModelConfig::toJson() const {
    // Stays null unless a list was read, so an empty list is written as [] and fromJson can tell
    // the two apart again.
    QJsonValue hints(QJsonValue::Null);
    if (aiHintList) {
        QJsonArray list;
        for (const AiHintConfig& h : *aiHintList) list.append(h.toJson());
        hints = list;
    }
    return {{QStringLiteral("llm_id"), jsonValue(llmId)},
            {QStringLiteral("name"), jsonValue(name)},
            {QStringLiteral("character_setting"), jsonValue(characterSetting)},
            {QStringLiteral("description"), jsonValue(description)},
            {QStringLiteral("icon"), jsonValue(icon)},
            {QStringLiteral("aiHintList"), hints}};
}
