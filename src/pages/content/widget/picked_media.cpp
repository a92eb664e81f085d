/*
 * Counts picked files by kind and wraps the gallery picker so that its callbacks run in a fixed
 * order.
 */
#include "pages/content/widget/picked_media.h"

#include "constants/file_extensions.h"
#include "platform/utils_file.h"
#include "utils/utils.h"
#include "widget/dialog/file_select_helper.h"

PickedMedia PickedMedia::of(const QStringList& picked) {
    PickedMedia kinds;
    for (const QString& path : picked) {
        if (Utils::isVideoFile(path)) {
            ++kinds.videos;
            continue;
        }
        // Videos have already been skipped, so the size limit applies to pictures alone. Once one
        // is too large, no further sizes are checked.
        kinds.pictureTooLarge = kinds.pictureTooLarge || Utils::checkFileSizeMAX(path);
        ++kinds.pictures;
    }
    return kinds;
}

void PickedMedia::pick(QObject* context, std::function<void()> afterPicker,
                       std::function<void(const QStringList&)> onPicked) {
    QStringList extensions = imageExtensions();
    extensions += videoExtensions();
    FileSelectHelper::onTapPickFromGallery(
        extensions, context, [afterPicker = std::move(afterPicker), onPicked = std::move(onPicked)](std::optional<QStringList> picked) {
            // Runs before onPicked and also when the picker returns nothing.
            if (afterPicker) afterPicker();
            if (picked && !picked->isEmpty() && onPicked) onPicked(*picked);
        });
}
