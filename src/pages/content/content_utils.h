#pragma once

#include "beans/content_bean.h"
#include "utils/async.h"

#include <QByteArray>
#include <QStringList>
#include <memory>

class QWidget;

// Saving one attachment of a note into a folder the user chooses.
class ContentUtils {
public:
    static constexpr const char* kSavingText = "保存中，请稍后";
    static constexpr const char* kFailedText = "保存失败，请重试";

    // Image notes write `imageBytes` (the attachment `fileId`); other notes
    // download their first attachment through its signed link, with progress
    // on "<unique id>_upload_progress_id". The note's unique id is in
    // `savingIds` from the first step to the last, so a second save of the
    // same note is refused meanwhile. The name is the safe base name of the
    // attachment's path and the file lands inside the chosen folder; the
    // write goes through a temporary file, so a failure keeps any file it
    // was to replace. A failed download shows the HTTP client's error text
    // for it, a failed write kFailedText. `done` runs once, whatever the outcome.
    static void downloadFile(const ContentBean& note, QWidget* context, std::shared_ptr<QStringList> savingIds,
                             const QString& fileId, const QByteArray& imageBytes, Completion<> done = {});
};
