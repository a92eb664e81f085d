#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

// What a pick of pictures and videos holds, counted the same way by every
// editor that checks it against its strip's limits.
struct PickedMedia {
    int videos = 0;
    int pictures = 0;
    bool pictureTooLarge = false;  // a picture over 20 MiB refuses the whole pick

    static PickedMedia of(const QStringList& picked);
    bool onlyVideos() const { return videos > 0 && pictures == 0; }

    // Opens the several-file picker over the picture and video extensions;
    // `afterPicker` runs once it closes, `onPicked` with a pick that is not empty.
    static void pick(QObject* context, std::function<void()> afterPicker, std::function<void(const QStringList&)> onPicked);
};
