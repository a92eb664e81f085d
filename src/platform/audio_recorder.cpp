/*
 * Creates recorders through a process-wide factory, or a QtAudioRecorder while none is installed;
 * setting an empty factory restores that default.
 */
#include "platform/audio_recorder.h"

#include "platform/qt_audio_recorder.h"

namespace {
AudioRecorder::Factory& factory() {
    static AudioRecorder::Factory installed;
    return installed;
}
}  // namespace

std::unique_ptr<AudioRecorder> AudioRecorder::create() {
    if (factory()) return factory()();
    return std::make_unique<QtAudioRecorder>();
}

void AudioRecorder::setFactory(Factory f) { factory() = std::move(f); }
