#pragma once

#include "beans/app_enums.h"
#include "beans/content_bean.h"
#include "constants/operate_item.h"

#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class ContentListController;
class QWidget;

// What a note card asks of the card operations: which entries and buttons
// a note offers, and where a chosen key goes. By default every question
// goes to ContentUtils and every key to ContentListController::contentOperation;
// the members can be replaced one by one (the list's tests do).
struct CardActions {
    using Predicate = std::function<bool(const ContentBean&)>;
    using OperateList = std::function<QList<OperateItem>(const ContentBean&, bool isEdit, bool isCopy, bool isCollect,
                                                         bool isRelated, bool isTodo, bool isShare)>;
    using Dispatch =
        std::function<void(const ContentBean&, const QString& key, QWidget* context, std::optional<CopyType> copyType)>;

    Predicate isEdit;
    Predicate isCopy;
    Predicate isRelated;
    Predicate isTransTextFail;
    Predicate isText;
    OperateList operateList;
    Dispatch dispatch;
    // A ticked check box of the note's text: op index and the new value.
    std::function<void(int opIndex, const QString& value, const ContentBean&, QWidget* context)> checkedChange;
    // The text the user selected in the note ("" when dropped).
    std::function<void(const QString& text)> selectedText;
    // A tapped #tag: the first tag of the page with that name is selected.
    std::function<void(const QString& name)> tagTap;
    // An image of the note's grid was right-clicked: it is prepared for a copy.
    std::function<void(const QString& path, const QString& fileId)> imageCopy;
    // An image of the note's grid was clicked: the attachment's index.
    std::function<void(const ContentBean&, int index)> imagePreview;
    // The attachments of a note whose upload failed are sent again.
    std::function<void(const QList<Media>&, const ContentBean&)> fileReUpload;

    // The card operations of `listVm` (the registered controller when null).
    static CardActions defaults(ContentListController* listVm = nullptr);

    // The "..." menu of the header (with share) and the right-click menu (without).
    QList<OperateItem> dropMenuItems(const ContentBean& note) const { return menu(note, true); }
    QList<OperateItem> contextMenuItems(const ContentBean& note) const { return menu(note, false); }

private:
    QList<OperateItem> menu(const ContentBean& note, bool share) const;
};
