#pragma once

#include "constants/enum_text.h"

// Enumerations shared between areas, in their declaration order (the index
// is what gets stored or compared). Values marked "unused" hold a place in
// the order that nothing refers to. The views (ElementEvent) and the card
// operations (NteOperateEvent) live in constants/ with their menu tables.

// Category of an AI polish request; realtimeVoice is the only one sent (code 3).
enum class PolishCategory { unused0, unused1, realtimeVoice };
PARVOK_ENUM_INFO(PolishCategory, "unused0", "unused1", "realtimeVoice");
constexpr int polishCategoryCode(PolishCategory category) { return static_cast<int>(category) + 1; }

// What the pointer is over when copying.
enum class CopyType { text, image };
PARVOK_ENUM_INFO(CopyType, "text", "image");

// Which pull a protobuf reply belongs to, and so which last-pull time it
// updates: block (0, notes) or tag (1, tags).
enum class UploadMaxTimeType { block, tag };
PARVOK_ENUM_INFO(UploadMaxTimeType, "block", "tag");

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
