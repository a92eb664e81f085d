/*
 * Keeps the name and numeric code of the usage events in one constant table and answers lookups by
 * plain indexing, with no search. The rows stand in the order of the enum, so an event's value is
 * its row number, and a compile-time check holds the two together. The lookups for code, name and
 * text read through entry(), while all() copies the event column into a list. A new event needs
 * its enumerator and its row at the same position, before openApp.
 */
#include "point/point_action_type.h"

#include <QList>
#include <iterator>

namespace {
// One row: the event, its identifier as text, and the number that goes into the report's path. A
// code of -1 marks an event that SendPointManager::send logs but does not send.
struct Entry {
    PointActionType type;
    const char* name;
    int code;
};

// #n turns the enumerator into its own text, so name and enum cannot drift apart: POINT(login, 52)
// becomes {PointActionType::login, "login", 52}.
#define POINT(n, c) {PointActionType::n, #n, c}
constexpr Entry kEntries[] = {
    POINT(login, 52),
    POINT(home, 64),
    POINT(collectPage, -1),
    POINT(todoPage, -1),
    POINT(tagPage, -1),
    POINT(recyclePage, 53),
    POINT(setting, 54),
    POINT(tagNew, 179),
    POINT(tagUse, 183),
    POINT(tagRename, 178),
    POINT(tagRemoveOnly, 177),
    POINT(tagDeleteAndNotes, 176),
    POINT(tagDesc, 175),
    POINT(tagTop, 174),
    POINT(copyText, 158),
    POINT(imageCopy, 173),
    POINT(richText, 159),
    POINT(useReference, 160),
    POINT(lookReference, 161),
    POINT(imageSelect, 162),
    POINT(imagePreview, 163),
    POINT(imageSave, 164),
    POINT(fileSelect, 165),
    POINT(filePreview, 166),
    POINT(fileSave, 167),
    POINT(audioText, 169),
    POINT(audioSaveText, 171),
    POINT(emotionSelect, 172),
    POINT(cameraSelect, -1),
    POINT(imageTextCreate, -1),
    POINT(imageTextEditor, -1),
    POINT(locationCreate, -1),
    POINT(locationPreview, -1),
    POINT(saveUserPortrait, 201),
    POINT(clickSaveToNote, 230),
    POINT(clickStopGenerate, 229),
    POINT(clickChatHistory, 235),
    POINT(aiClickCopy, 231),
    POINT(enterAiAssistant, 225),
    POINT(clickPresetQuestion, 227),
    POINT(exitAiAssistant, 226),
    POINT(clickNewChat, 234),
    POINT(clickReGenerate, 232),
    POINT(aiClickRelatedNote, 233),
    POINT(aiTextFiledFocus, 228),
    POINT(doubleClickEditOrRightClick, 217),
    POINT(clickCancelTodo, 220),
    POINT(clickCancelCollect, 222),
    POINT(clickCopy, 218),
    POINT(clickTodo, 219),
    POINT(clickCollect, 221),
    POINT(clickRelatedNote, 214),
    POINT(clickEdit, 216),
    POINT(clickDelete, 482),
    POINT(clickShare, 515),
    POINT(appendRecord, 797),
    POINT(appendRecordEdit, 781),
    POINT(appendRecordCopy, 782),
    POINT(appendRecordDelete, 783),
    POINT(appendRecordSureDelete, 784),
    POINT(shareSavePic, 516),
    POINT(shareWechat, 517),
    POINT(clickDeleteAllSearchHistory, 257),
    POINT(clickSearchHistory, 256),
    POINT(clickSearchTextFiled, 254),
    POINT(search, 255),
    POINT(clickATag, 238),
    POINT(clickAllTag, 237),
    POINT(clickOnlyRemoveTag, 242),
    POINT(clickRemoveTagAndNote, 243),
    POINT(clickSetTop, 240),
    POINT(clickRenameTag, 241),
    POINT(clickAddTag, 239),
    POINT(insertEmoji, 204),
    POINT(insertImage, 205),
    POINT(insertFile, 212),
    POINT(recordAudioSuccess, 211),
    POINT(textFiledFocused, 210),
    POINT(insertTagSuccess, 209),
    POINT(insertRelateSuccess, 208),
    POINT(clickRichTextButton, 207),
    POINT(clickSendButton, 206),
    POINT(miniSendSuccess, 371),
    POINT(insertGetVideo, 504),
    POINT(getVideo, 505),
    POINT(getVideoPasteText, 506),
    POINT(clickLocationTab, 252),
    POINT(clickAllTab, 245),
    POINT(clickImageAndVideoTab, 249),
    POINT(clickTodoTab, 247),
    POINT(clickCollectTab, 246),
    POINT(clickFileTab, 250),
    POINT(clickTextTab, 248),
    POINT(clickVoiceTab, 251),
    POINT(refreshList, 258),
    POINT(useTime, 564),
    POINT(openApp, 78),
};
#undef POINT

// Does no range check, so the argument must be a declared event; a value cast from some other
// number would read outside the table.
const Entry& entry(PointActionType type) {
    // The table is in declaration order, so the value is its index.
    return kEntries[static_cast<int>(type)];
}
}  // namespace

constexpr bool tableInDeclarationOrder() {
    // Row i must hold the event of value i: with login and home swapped, row 0 would hold value 1
    // and the result would be false.
    for (size_t i = 0; i < std::size(kEntries); ++i)
        if (static_cast<size_t>(kEntries[i].type) != i) return false;
    // The loop alone would accept a table whose last rows are missing, so the length is compared
    // too. It is measured by openApp, which must stay the last enumerator.
    return std::size(kEntries) == static_cast<size_t>(PointActionType::openApp) + 1;
}
static_assert(tableInDeclarationOrder(), "one row per usage event, in declaration order");

const QList<PointActionType>& PointActionTypes::all() {
    // Filled on the first call and kept, so the returned reference stays good for the life of the
    // process.
    static const QList<PointActionType> values = [] {
        QList<PointActionType> v;
        for (const Entry& e : kEntries) v << e.type;
        return v;
    }();
    return values;
}

int PointActionTypes::code(PointActionType type) { return entry(type).code; }

QString PointActionTypes::name(PointActionType type) { return QString::fromLatin1(entry(type).name); }

// For useTime this gives "PointActionType.useTime", the form the log shows.
QString PointActionTypes::text(PointActionType type) { return QStringLiteral("PointActionType.") + name(type); }
