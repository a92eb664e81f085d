#pragma once

#include "platform/video_thumbnailer.h"

// The video thumbnailer over libmpv: a paused, silent player opens the
// local video, and its first drawn frame, at the video's own size, is
// written as a JPEG. Only local files are read. A video that never shows a
// frame (no video track, a broken file) answers false once mpv says so, or
// after kGiveUpMs on the application clock.
class MpvVideoThumbnailer : public VideoThumbnailer {
public:
    static constexpr int kGiveUpMs = 15000;
    static constexpr int kJpegQuality = 85;

    void writeFirstFrame(const QString& videoPath, const QString& jpegPath, QObject* context,
                         Completion<bool> done) override;

    // Registers this service as the application's VideoThumbnailer.
    static void install();
};
