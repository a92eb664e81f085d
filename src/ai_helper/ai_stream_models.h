#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <optional>

// The token counts of an answer, as the server reports them.
struct Usage {
    std::optional<qint64> promptTokens;
    std::optional<qint64> completionTokens;
    std::optional<qint64> totalTokens;

    static Usage fromJson(const QVariantMap& map);
    QJsonObject toJson() const;
};

// One pushed piece of an answer ("sync_stream_chat"). Values of the wrong
// kind read as absent.
struct SyncAiChatStreamModel {
    QString uniqueId;    // the answer's unique id
    QString dialogueId;
    QString message;     // the next piece of the answer's text
    std::optional<bool> isStop;  // true on the last piece
    std::optional<Usage> usage;  // only when the piece carries an object under "usage"

    static SyncAiChatStreamModel fromJson(const QVariantMap& map);
    QJsonObject toJson() const;
    bool isLast() const { return isStop.value_or(false); }
};
