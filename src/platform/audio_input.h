#pragma once

#include <QList>
#include <QString>
#include <memory>

class QIODevice;

struct AudioInputDevice {
    QString id;
    QString label;
};

// The system's microphone as the recorder uses it. Its implementation lives in
// a module of its own (src/modules/audio_input/) that alone links QtMultimedia,
// so the twenty libraries behind it (the sound server's client, the codecs) are
// loaded when a recording is first asked for, not before the first frame. The
// module knows nothing of the client: Qt's types and this header only.
class AudioInput {
public:
    virtual ~AudioInput() = default;
    virtual QList<AudioInputDevice> devices() = 0;
    // Starts the default input in 16-bit PCM of this rate and channel count:
    // the device to read its samples from, or nullptr with the reason (in the
    // client's log wording) in `error`.
    virtual QIODevice* start(int sampleRate, int channels, QString* error) = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
};

// The module's one entry point.
#define PARVOK_AUDIO_INPUT_ENTRY "parvokCreateAudioInput"
using CreateAudioInput = AudioInput* (*)();

namespace AudioInputModule {
// A new input of the module, loaded on the first call; nullptr (logged once)
// when the module cannot be loaded.
std::unique_ptr<AudioInput> create();
}  // namespace AudioInputModule
