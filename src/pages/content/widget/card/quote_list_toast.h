#pragma once

#include "beans/content_bean.h"

#include <QString>
#include <optional>

class QWidget;

// Opens the note that a quote inside another note's text points at.
class QuotedNoteOpener {
public:
    inline static const QString kDeletedText = QStringLiteral("引用内容已删除，无法查看");

    // Shows the signed-in user's note `uniqueId` in the note viewer over
    // `context`'s window (the quote's tap has reported the usage event), or,
    // when the user has no such note, the loading overlay's toast that the
    // quoted note is gone.
    static void open(const QString& uniqueId, QWidget* context);

    // The signed-in user's note with that unique id, whatever its status;
    // none without a signed-in user or an id, or when the read fails.
    static std::optional<ContentBean> findQuoted(const QString& uniqueId);
};
