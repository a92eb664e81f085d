/*
 * Ties the notes-page views to three separate things: a menu item with title and filter value, a
 * usage event for a tap, and a tracking id. The three lookups share no state and cover different
 * sets of views, so a new view has to be considered in each of them. A tap goes through
 * clickEventOf, and clickSend reports only when that yields an event.
 */
#include "constants/element_event.h"

#include "point/send_point_manager.h"

#include <optional>

// The tag view and the recent view have the same label and differ only in value: "favor" for
// tagListBtn, "ALL" for mainBtn.
OperateItem ElementEventExtension::description(ElementEvent event) {
    // Views without a filter of their own carry the value "favor".
    auto item = [](const char* label, const char* value = "favor") {
        // The icon and both colours stay empty for these entries.
        return OperateItem{QString::fromUtf8(label), QString::fromUtf8(value), {}, {}, {}};
    };
    switch (event) {
    case ElementEvent::mainBtn: return item("最近记录", "ALL");
    case ElementEvent::needBtn: return item("收藏");
    case ElementEvent::todoBtn: return item("待办");
    case ElementEvent::textBtn: return item("文本");
    case ElementEvent::imageAndViodeBtn: return item("图片与视频", "image,video");
    case ElementEvent::fileBtn: return item("文件");
    case ElementEvent::voiceBtn: return item("语音与录音");
    case ElementEvent::scanBtn: return item("扫描");
    case ElementEvent::tagListBtn: return item("最近记录");
    case ElementEvent::locationBtn: return item("位置");
    case ElementEvent::linkBtn: return item("链接");
    }
    return {};
}

namespace {
std::optional<PointActionType> clickEventOf(ElementEvent event) {
    switch (event) {
    case ElementEvent::mainBtn: return PointActionType::clickAllTab;
    case ElementEvent::needBtn: return PointActionType::clickCollectTab;
    case ElementEvent::todoBtn: return PointActionType::clickTodoTab;
    case ElementEvent::textBtn: return PointActionType::clickTextTab;
    case ElementEvent::imageAndViodeBtn: return PointActionType::clickImageAndVideoTab;
    case ElementEvent::fileBtn: return PointActionType::clickFileTab;
    case ElementEvent::voiceBtn: return PointActionType::clickVoiceTab;
    case ElementEvent::locationBtn: return PointActionType::clickLocationTab;
    // These views have no click event, so they leave the switch and give nullopt.
    case ElementEvent::scanBtn:
    case ElementEvent::tagListBtn:
    case ElementEvent::linkBtn: break;
    }
    return std::nullopt;
}
}  // namespace

void ElementEventExtension::clickSend(ElementEvent event) {
    if (const auto type = clickEventOf(event)) PointActionTypeSend::send(*type);
}

// The link view has an id here though it has no click event above; scanBtn and tagListBtn have
// neither, so value() on them gives an empty string.
const QMap<ElementEvent, QString>& logPointMap() {
    static const QMap<ElementEvent, QString> map{
        {ElementEvent::mainBtn, QStringLiteral("310310001")},
        {ElementEvent::todoBtn, QStringLiteral("310310002")},
        {ElementEvent::needBtn, QStringLiteral("310310003")},
        {ElementEvent::textBtn, QStringLiteral("310310004")},
        {ElementEvent::imageAndViodeBtn, QStringLiteral("310310005")},
        {ElementEvent::fileBtn, QStringLiteral("310310006")},
        {ElementEvent::voiceBtn, QStringLiteral("310310007")},
        {ElementEvent::locationBtn, QStringLiteral("310310009")},
        {ElementEvent::linkBtn, QStringLiteral("310310010")},
    };
    return map;
}
