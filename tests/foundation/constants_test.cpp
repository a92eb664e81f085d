/*
 * Compares the program's fixed lookup tables with expected rows written out here, so a changed
 * name, number, label, icon or colour shows up as a failed row. Block types are looked up in both
 * directions, including unknown input, while menu entries and page views are fetched by enumerator
 * through description(). For those two enums the row index must also equal the enumerator's
 * number, which ties the order of the rows to the order of declaration. The tests share no state
 * and can run in any order.
 */
#include "constants/element_event.h"
#include "constants/file_extensions.h"
#include "constants/nte_operate_event.h"
#include "constants/ui_cons.h"

#include <gtest/gtest.h>

namespace {

// The numbers run from 1 to 8 and go on at 30, so they cannot serve as positions in a list.
// Unknown input is no error: a name gives 1 and a number gives "text".
TEST(ConstantsTest, BlockTypesBothWaysWithFallbacks) {
    const struct {
        const char* name;
        int number;
    } table[] = {{"text", 1},  {"image", 2},         {"voice", 3},         {"video", 4},
                 {"file", 5},  {"location", 6},      {"audio", 7},         {"link", 8},
                 {"textAndImage", 30}, {"textAndVideo", 31}, {"textAndAudio", 32}};
    for (const auto& row : table) {
        EXPECT_EQ(UICons::getBlockTypeInt(row.name), row.number) << row.name;
        EXPECT_EQ(UICons::getBlockTypeString(row.number), row.name) << row.number;
    }
    // The loop only proves that the listed rows exist. Comparing sizes also catches an entry added
    // to either map without a row here.
    EXPECT_EQ(UICons::blockTypeMap().size(), int(std::size(table)));
    EXPECT_EQ(UICons::reversedBlockTypeMap().size(), int(std::size(table)));

    for (const char* unknown : {"", "Text", "textAndFile", "9"}) EXPECT_EQ(UICons::getBlockTypeInt(unknown), 1) << unknown;
    // These probe the edges of the ranges: just below 1, just after 8, just before 30, just after
    // 32, and a negative number.
    for (int unknown : {0, 9, 29, 33, -1}) EXPECT_EQ(UICons::getBlockTypeString(unknown), "text") << unknown;
}

// An empty colour string means that the entry brings no colour of its own. The share and append
// entries set only the icon colour, so the two colours have to be checked separately.
TEST(ConstantsTest, NoteOperationMenuEntries) {
    const char* danger = "#FA5555";
    const struct {
        NteOperateEvent event;
        const char *label, *value, *icon, *textColor, *iconColor;
    } table[] = {
        {NteOperateEvent::favor, "收藏", "favor", "ic_favor.svg", "", ""},
        {NteOperateEvent::cancleFavor, "取消收藏", "cancelCollect", "ic_favor.svg", "", ""},
        {NteOperateEvent::edit, "编辑", "edit", "ic_edit.svg", "", ""},
        {NteOperateEvent::toBottom, "置底", "toBottom", "ic_top.svg", "", ""},
        {NteOperateEvent::cancelToBottom, "取消置底", "cancelToBottom", "ic_top.svg", "", ""},
        {NteOperateEvent::delete_, "删除", "delete", "ic_delete.svg", danger, danger},
        {NteOperateEvent::todo, "设为待办", "todo", "ic_backlog.svg", "", ""},
        {NteOperateEvent::cancelTodo, "取消待办", "cancelTodo", "ic_backlog.svg", "", ""},
        {NteOperateEvent::download, "下载", "download", "ic_download.svg", "", ""},
        {NteOperateEvent::downloadOther, "另存为", "downOther", "ic_filesave.svg", "", ""},
        {NteOperateEvent::copy, "复制", "copy", "ic_copy.svg", "", ""},
        {NteOperateEvent::tranText, "语音转文字", "tranText", "ic_voice_to_text.svg", "", ""},
        // The recycle-bin pair crosses over: deleteDb restores, recover deletes for good.
        {NteOperateEvent::deleteDb, "恢复", "resset", "ic_return.svg", "", ""},
        {NteOperateEvent::recover, "彻底删除", "deleteDB", "ic_delete.svg", danger, danger},
        {NteOperateEvent::related, "相关笔记", "related", "ic_related_note.svg", "#1BBE69", "#1BBE69"},
        {NteOperateEvent::share, "分享", "share", "ic_share.svg", "", "#404040"},
        {NteOperateEvent::append, "追加笔记", "append", "append_note.svg", "", "#404040"},
    };
    for (size_t i = 0; i < std::size(table); ++i) {
        const auto& row = table[i];
        // Inserting or moving an enumerator shifts the numbers after it and fails here, even if
        // every description is still right. A new entry in the middle needs its row at the same
        // place.
        EXPECT_EQ(static_cast<size_t>(row.event), i) << "declaration order";
        const OperateItem item = NteOperateEventExtension::description(row.event);
        // The labels are UTF-8 bytes in a char array, so they are decoded explicitly before the
        // comparison.
        EXPECT_EQ(item.label, QString::fromUtf8(row.label)) << row.value;
        EXPECT_EQ(item.value, row.value);
        // The rows hold just the file name; the common folder is joined on here, so description()
        // must return the full path.
        EXPECT_EQ(item.icon, QStringLiteral("assets/svg/") + row.icon) << row.value;
        EXPECT_EQ(item.textColor, row.textColor) << row.value;
        EXPECT_EQ(item.iconColor, row.iconColor) << row.value;
    }
    // A new item every call: changing one copy leaves the next untouched.
    OperateItem mine = NteOperateEventExtension::description(NteOperateEvent::edit);
    mine.label = "changed";
    EXPECT_EQ(NteOperateEventExtension::description(NteOperateEvent::edit).label, "编辑");
}

// The value does not identify a view: all but the first view and the image and video view give
// "favor". Labels repeat as well, since mainBtn and tagListBtn share one, so code that must tell
// views apart needs the enumerator.
TEST(ConstantsTest, NotesPageViews) {
    const struct {
        ElementEvent event;
        const char *label, *value;
    } table[] = {
        {ElementEvent::mainBtn, "最近记录", "ALL"},   {ElementEvent::needBtn, "收藏", "favor"},
        {ElementEvent::todoBtn, "待办", "favor"},     {ElementEvent::textBtn, "文本", "favor"},
        {ElementEvent::imageAndViodeBtn, "图片与视频", "image,video"},
        {ElementEvent::fileBtn, "文件", "favor"},     {ElementEvent::voiceBtn, "语音与录音", "favor"},
        {ElementEvent::scanBtn, "扫描", "favor"},     {ElementEvent::tagListBtn, "最近记录", "favor"},
        {ElementEvent::locationBtn, "位置", "favor"}, {ElementEvent::linkBtn, "链接", "favor"},
    };
    for (size_t i = 0; i < std::size(table); ++i) {
        const auto& row = table[i];
        EXPECT_EQ(static_cast<size_t>(row.event), i) << "declaration order";
        const OperateItem item = ElementEventExtension::description(row.event);
        EXPECT_EQ(item.label, QString::fromUtf8(row.label)) << i;
        EXPECT_EQ(item.value, row.value) << i;
    }
}

// The entries carry no leading dot, and list equality makes their order count too. A suffix has to
// be brought to this form, lower case and without the dot, before it is looked up.
TEST(ConstantsTest, ExtensionListsAreLowerCase) {
    EXPECT_EQ(imageExtensions(), (QStringList{"jpg", "jpeg", "png", "gif", "webp"}));
    EXPECT_EQ(videoExtensions(), (QStringList{"mp4", "avi", "mkv", "mov", "wmv", "flv"}));
}

}  // namespace
