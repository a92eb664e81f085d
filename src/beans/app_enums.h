#pragma once

#include "beans/enum_text.h"

// Enumerations shared between areas, in their declaration order (the index
// is what gets stored or compared). Values marked "unused" hold a place in
// the order that nothing refers to.

// Category of an AI polish request; realtimeVoice is the only one sent (code 3).
enum class PolishCategory { unused0, unused1, realtimeVoice };
PARVOK_ENUM_INFO(PolishCategory, "unused0", "unused1", "realtimeVoice");
constexpr int polishCategoryCode(PolishCategory category) { return static_cast<int>(category) + 1; }

// What the pointer is over when copying.
enum class CopyType { text, image };
PARVOK_ENUM_INFO(CopyType, "text", "image");

// Which last-pull time a pull reply updates.
enum class UploadMaxTimeType { block, tag };
PARVOK_ENUM_INFO(UploadMaxTimeType, "block", "tag");

// The fixed views of the tag pane and the filter buttons.
enum class ElementEvent {
    mainBtn, needBtn, todoBtn, textBtn, imageAndViodeBtn, fileBtn, voiceBtn, unused7, tagListBtn, locationBtn,
    linkBtn
};
PARVOK_ENUM_INFO(ElementEvent, "mainBtn", "needBtn", "todoBtn", "textBtn", "imageAndViodeBtn", "fileBtn",
                 "voiceBtn", "unused7", "tagListBtn", "locationBtn", "linkBtn");

// The operations of a note's card menu.
enum class NteOperateEvent {
    favor, cancleFavor, edit, toBottom, unused4, delete_, todo, cancelTodo, download, downloadOther, copy,
    tranText, deleteDb, recover, related, share, append
};
PARVOK_ENUM_INFO(NteOperateEvent, "favor", "cancleFavor", "edit", "toBottom", "unused4", "delete", "todo",
                 "cancelTodo", "download", "downloadOther", "copy", "tranText", "deleteDb", "recover", "related",
                 "share", "append");

// How the user signs in.
enum class LoginMode { tel, other };
PARVOK_ENUM_INFO(LoginMode, "tel", "other");

// Tag change: its index is the action of tag rows and note-tag rows that
// the composer writes (add while a note is saved, unthing once it is sent).
enum class ActionType { unthing, add };
PARVOK_ENUM_INFO(ActionType, "unthing", "add");

// AI helper: kind of an inquiry step, of a message, and of an answer's buttons.
enum class AiInquiryType { none, aiInquiry, aiReply, aiTypeStop, aiStreamEnd };
PARVOK_ENUM_INFO(AiInquiryType, "none", "aiInquiry", "aiReply", "aiTypeStop", "aiStreamEnd");

enum class AiMsgType { none, system_hint, system_msg, system_error_msg, my_msg, wait_hint };
PARVOK_ENUM_INFO(AiMsgType, "none", "system_hint", "system_msg", "system_error_msg", "my_msg", "wait_hint");

enum class AiSystemFunEnum { copy, reset, insert_note };
PARVOK_ENUM_INFO(AiSystemFunEnum, "copy", "reset", "insert_note");
