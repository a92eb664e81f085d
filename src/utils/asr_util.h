#pragma once

#include "utils/async.h"

#include <QString>
#include <QtGlobal>
#include <optional>

class QObject;

// The kind of recognition asked for; the number is sent as "category".
enum class AsrType { shortVoice = 1, realtimeVoice = 3 };

// Speech to text of one recording that already lies in object storage: one
// "audio_asr" request per file id, answered by a "sync_audio_asr" push.
// Callers decide what to do with the text; this never touches notes.
//
// The process's instance is registered in the ServiceRegistry at first use
// (`instance()`); tests put a subclass there first to fake it.
class AsrUtil {
public:
    virtual ~AsrUtil() = default;

    static AsrUtil& instance();

    // `done` gets the transcript, or nothing when the request was refused,
    // the recognition failed or no result came in time (the user is told
    // why). It is dropped once `context` is gone. A second start for a file
    // id that is running shares the first one's result.
    virtual void start(const QString& fileId, const QString& path, AsrType type, std::optional<qint64> durationSeconds,
                       QObject* context, Completion<std::optional<QString>> done);
};
