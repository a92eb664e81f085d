#pragma once

#include "utils/async.h"

#include <QObject>
#include <QString>

// Makes a JPEG of a video's first frame. The media subsystem registers the
// real service in the ServiceRegistry; until it does, videoThumbnailer()
// gives a service that answers failure, so callers fall back to the
// "video failed" picture.
class VideoThumbnailer {
public:
    virtual ~VideoThumbnailer() = default;
    // Writes the picture to jpegPath; done(true) once the file is there.
    virtual void writeFirstFrame(const QString& videoPath, const QString& jpegPath, QObject* context,
                                 Completion<bool> done) = 0;
};

// The registered service, or the failing default.
VideoThumbnailer& videoThumbnailer();
