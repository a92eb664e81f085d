#include "platform/video_thumbnailer.h"

#include "utils/service_registry.h"

namespace {
class NoVideoThumbnailer : public VideoThumbnailer {
public:
    void writeFirstFrame(const QString&, const QString&, QObject* context, Completion<bool> done) override {
        // Answer on a later turn, as a real service would.
        postToLoop(context, [done = std::move(done)] { done(false); });
    }
};
}  // namespace

VideoThumbnailer& videoThumbnailer() {
    if (VideoThumbnailer* registered = ServiceRegistry::find<VideoThumbnailer>()) return *registered;
    static NoVideoThumbnailer none;
    return none;
}
