/*
 * Builds the label, handler value, icon path and colours of a note menu entry from its event. The
 * cases go through one local helper that puts the icon folder in front of the file name, and the
 * entry is returned by value with no state kept. The value strings are dispatch keys, so changing
 * one, spelling included, breaks the match with its handler.
 */
#include "constants/nte_operate_event.h"

namespace {
const QString kDanger = QStringLiteral("#FA5555");
}

OperateItem NteOperateEventExtension::description(NteOperateEvent event) {
    // Colours left out stay empty, and an entry may set the text and icon colours separately.
    auto item = [](const char* label, const char* value, const char* icon, QString textColor = {},
                   QString iconColor = {}) {
        return OperateItem{QString::fromUtf8(label), QString::fromUtf8(value),
                           QStringLiteral("assets/svg/") + QString::fromUtf8(icon), std::move(textColor),
                           std::move(iconColor)};
    };
    switch (event) {
    case NteOperateEvent::favor: return item("收藏", "favor", "ic_favor.svg");
    case NteOperateEvent::cancleFavor: return item("取消收藏", "cancelCollect", "ic_favor.svg");
    case NteOperateEvent::edit: return item("编辑", "edit", "ic_edit.svg");
    // Both directions of this switch share an icon, so only label and value tell the two entries
    // apart.
    case NteOperateEvent::toBottom: return item("置底", "toBottom", "ic_top.svg");
    case NteOperateEvent::cancelToBottom: return item("取消置底", "cancelToBottom", "ic_top.svg");
    case NteOperateEvent::delete_: return item("删除", "delete", "ic_delete.svg", kDanger, kDanger);
    case NteOperateEvent::todo: return item("设为待办", "todo", "ic_backlog.svg");
    case NteOperateEvent::cancelTodo: return item("取消待办", "cancelTodo", "ic_backlog.svg");
    case NteOperateEvent::download: return item("下载", "download", "ic_download.svg");
    case NteOperateEvent::downloadOther: return item("另存为", "downOther", "ic_filesave.svg");
    case NteOperateEvent::copy: return item("复制", "copy", "ic_copy.svg");
    case NteOperateEvent::tranText: return item("语音转文字", "tranText", "ic_voice_to_text.svg");
    case NteOperateEvent::deleteDb: return item("恢复", "resset", "ic_return.svg");
    // Red like delete_, because this entry's value is the permanent delete.
    case NteOperateEvent::recover: return item("彻底删除", "deleteDB", "ic_delete.svg", kDanger, kDanger);
    case NteOperateEvent::related:
        return item("相关笔记", "related", "ic_related_note.svg", QStringLiteral("#1BBE69"),
                    QStringLiteral("#1BBE69"));
    // The empty braces keep the default text colour while the icon gets its own.
    case NteOperateEvent::share: return item("分享", "share", "ic_share.svg", {}, QStringLiteral("#404040"));
    case NteOperateEvent::append:
        return item("追加笔记", "append", "append_note.svg", {}, QStringLiteral("#404040"));
    }
    return {};
}
