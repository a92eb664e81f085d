/*
 * Looks up the label and icon of a tag-pane view in a fixed table indexed by the event's numeric
 * value.
 */
#include "beans/menu_meta.h"

ConetentMenuMeta::ConetentMenuMeta(ElementEvent event) {
    struct Entry {
        const char* label;
        const char* icon;
    };
    // Rows must stay in the enum's order. The two null rows hold positions 7 and 8, so that the
    // location row stays at 9.
    static const Entry entries[] = {
        {"全部", "assets/svg/ic_menu.svg"},
        {"收藏", "assets/svg/ic_favor.svg"},
        {"待办", "assets/svg/ic_backlog.svg"},
        {"文本", "assets/svg/menu/ic_text.svg"},
        {"图片与视频", "assets/svg/menu/ic_imageViode.svg"},
        {"文件", "assets/svg/ic_addFile.svg"},
        {"语音与录音", "assets/svg/ic_voice.svg"},
        {nullptr, nullptr},
        {nullptr, nullptr},
        {"位置", "assets/svg/menu/ic_location.svg"},
        {"链接", "assets/svg/menu/ic_link.svg"},
    };
    const auto index = static_cast<std::size_t>(event);
    // The range test must come first; either way out leaves both fields null.
    if (index >= std::size(entries) || entries[index].label == nullptr) return;
    label = QString::fromUtf8(entries[index].label);
    icon = QString::fromUtf8(entries[index].icon);
}
