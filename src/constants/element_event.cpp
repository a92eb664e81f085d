#include "constants/element_event.h"

OperateItem ElementEventExtension::description(ElementEvent event) {
    // Views without a filter of their own carry the value "favor".
    auto item = [](const char* label, const char* value = "favor") {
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
