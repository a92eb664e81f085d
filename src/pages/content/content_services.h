#pragma once

#include <QString>

// The narrow seams the notes page's controller calls on services that other
// subsystems build (the page's audio player and the composer). Replace them
// when those subsystems land; until then the controller works without them.
class AudioPlayerManager {
public:
    virtual ~AudioPlayerManager() = default;
    // Plays nothing for an empty link.
    virtual void play(const QString& url) = 0;
    virtual void stop() = 0;
};

// The composer's controller, as the notes page needs it.
class ContentBottomController {
public:
    virtual ~ContentBottomController() = default;
    virtual void setTagIntoInput(const QString& tagName) = 0;
    virtual bool isOnlyTag() const = 0;
    virtual void clearInput() = 0;
};
