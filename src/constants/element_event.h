#pragma once

#include "constants/operate_item.h"

#include <QMap>
#include <QString>

// The views of the notes page, in declaration order. The tag view shares
// the recent view's title.
enum class ElementEvent {
    mainBtn,
    needBtn,
    todoBtn,
    textBtn,
    imageAndViodeBtn,
    fileBtn,
    voiceBtn,
    scanBtn,
    tagListBtn,
    locationBtn,
    linkBtn,
};

class ElementEventExtension {
public:
    // A new item (label and value) on every call.
    static OperateItem description(ElementEvent event);
    // Reports the usage event of tapping a fixed view of the tag pane; the
    // tag list and the views without a row report nothing.
    static void clickSend(ElementEvent event);
};

// The tracking id of each notes-page view that has one.
const QMap<ElementEvent, QString>& logPointMap();
