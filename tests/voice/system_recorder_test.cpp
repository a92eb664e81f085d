// The system recorder: its QtMultimedia side is a module of its own, loaded
// on the first recording rather than with the program.
#include "platform/qt_audio_recorder.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

bool multimediaLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia");
}

TEST(SystemRecorderTest, QtMultimediaIsLoadedOnTheFirstUseOnly) {
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "reads the process's maps";
#endif
    ASSERT_FALSE(multimediaLoaded()) << "QtMultimedia is linked into the program";
    QtAudioRecorder recorder;
    EXPECT_FALSE(multimediaLoaded()) << "loaded by a recorder that has not been used";
    recorder.listInputDevices();
    EXPECT_TRUE(multimediaLoaded()) << "the audio module was not loaded";
}

TEST(SystemRecorderTest, WithoutAMicrophoneAStartFailsAndLeavesNoFile) {
    QtAudioRecorder recorder;
    if (!recorder.listInputDevices().isEmpty()) GTEST_SKIP() << "this machine has a microphone";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("voice.wav"));
    EXPECT_FALSE(recorder.start(RecordSettings{}, path));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(recorder.stop(), std::nullopt);
    recorder.pause();  // nothing to pause: no effect, no crash
    EXPECT_FALSE(recorder.isPaused());
}

}  // namespace
