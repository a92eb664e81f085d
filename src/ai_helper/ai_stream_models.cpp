/*
 * Converts the pushed pieces of a streamed answer, and the token counts they may carry, between
 * JSON maps and structs. Reading does not fail on a value of the wrong kind; flagOf and textOf
 * turn it into an absent one, so a malformed flag cannot end an answer by accident.
 */
#include "ai_helper/ai_stream_models.h"

#include "utils/lenient_json.h"

using LenientJson::intOrNull;
using LenientJson::jsonValue;

namespace {
// A flag sent as a boolean, or as 0 or 1.
std::optional<bool> flagOf(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    // Text is ruled out before intOrNull sees it, so "1" sent as text is absent, not true. Numbers
    // other than 0 and 1, such as 2, are absent as well.
    const std::optional<qint64> n = value.typeId() == QMetaType::QString ? std::nullopt : intOrNull(value);
    if (n == 0 || n == 1) return *n == 1;
    return std::nullopt;
}

// A text value; anything else (a number, a list) is absent.
QString textOf(const QVariant& value) {
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}
}  // namespace

Usage Usage::fromJson(const QVariantMap& map) {
    Usage u;
    u.promptTokens = intOrNull(map.value(QStringLiteral("prompt_tokens")));
    u.completionTokens = intOrNull(map.value(QStringLiteral("completion_tokens")));
    u.totalTokens = intOrNull(map.value(QStringLiteral("total_tokens")));
    return u;
}

QJsonObject Usage::toJson() const {
    return {{QStringLiteral("prompt_tokens"), jsonValue(promptTokens)},
            {QStringLiteral("completion_tokens"), jsonValue(completionTokens)},
            {QStringLiteral("total_tokens"), jsonValue(totalTokens)}};
}

SyncAiChatStreamModel SyncAiChatStreamModel::fromJson(const QVariantMap& map) {
    SyncAiChatStreamModel piece;
    piece.uniqueId = LenientJson::text(map.value(QStringLiteral("unique_id")));
    piece.dialogueId = LenientJson::text(map.value(QStringLiteral("dialogue_id")));
    // The message is read strictly with textOf, unlike the two ids, which go through
    // LenientJson::text.
    piece.message = textOf(map.value(QStringLiteral("message")));
    piece.isStop = flagOf(map.value(QStringLiteral("is_stop")));
    const QVariant usage = map.value(QStringLiteral("usage"));
    // An empty object still sets usage, which is different from having no usage at all.
    if (usage.typeId() == QMetaType::QVariantMap) piece.usage = Usage::fromJson(usage.toMap());
    return piece;
}

QJsonObject SyncAiChatStreamModel::toJson() const {
    QJsonObject json{{QStringLiteral("unique_id"), jsonValue(uniqueId)},
                     {QStringLiteral("dialogue_id"), jsonValue(dialogueId)},
                     {QStringLiteral("message"), jsonValue(message)},
                     {QStringLiteral("is_stop"), jsonValue(isStop)}};
    // The key is left out when there is no usage, while the other fields are written in every
    // case.
    if (usage) json.insert(QStringLiteral("usage"), usage->toJson());
    return json;
}
