#pragma once

#include "beans/content_bean.h"
#include "constants/operate_item.h"
#include "utils/async.h"

#include <QByteArray>
#include <QStringList>
#include <memory>

class QWidget;

// What a note card may offer, and saving one attachment of a note into a
// folder the user chooses.
class ContentUtils {
public:
    static inline const QStringList editableTypes{QStringLiteral("text"), QStringLiteral("image"),
                                                  QStringLiteral("textAndImage"), QStringLiteral("video"),
                                                  QStringLiteral("textAndVideo")};
    static inline const QStringList savelockTypes{QStringLiteral("voice"), QStringLiteral("audio"),
                                                  QStringLiteral("file"),  QStringLiteral("textAndAudio"),
                                                  QStringLiteral("textAndVideo"), QStringLiteral("video")};

    static bool _isContentNotEmpty(const QList<ContentItem>& content);
    static bool getIsEdit(const ContentBean& note);
    static bool getIsCopy(const ContentBean& note);
    static bool getIsRelated(const ContentBean& note);
    static bool isTransTextFail(const ContentBean& note);
    static bool isText(const ContentBean& note);

    // The operation menu of a card, in its fixed order.
    static QList<OperateItem> setOperateList(const ContentBean& note, bool isEdit, bool isCopy, bool isCollect,
                                             bool isRelated, bool isTodo, bool isShare = false);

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
