#pragma once

#include "constants/enum_text.h"

#include <QVariant>

// The four state enumerations a note carries, and the kind of one rich-text
// operation. UploadStatusType and BlockActiveType are stored by index;
// TransTexting and IsParse by a code that equals the index.

// Sync state of a note or tag.
enum class UploadStatusType { notUpload, uploading, uploadSuccess, uploadFail, syncFail, syncSuccess };
PARVOK_ENUM_INFO(UploadStatusType, "notUpload", "uploading", "uploadSuccess", "uploadFail", "syncFail",
                 "syncSuccess");

// Pending local change of a note (delete and conflict are never assigned).
enum class BlockActiveType { unthing, add, edit, delete_, conflict };
PARVOK_ENUM_INFO(BlockActiveType, "unthing", "add", "edit", "delete", "conflict");

// Transcription state of a voice note.
enum class TransTexting { unTransText, transTexting, transTextSuccess, transTextFail };
PARVOK_ENUM_INFO(TransTexting, "unTransText", "transTexting", "transTextSuccess", "transTextFail");

// State of extracting text from a link in the note.
enum class IsParse { unParse, parse, cancelParse, parseFail, parseSuccess };
PARVOK_ENUM_INFO(IsParse, "unParse", "parse", "cancelParse", "parseFail", "parseSuccess");

// Kind of one rich-text operation; written as its word.
enum class ElementType { text, tag, link, quote };
PARVOK_ENUM_INFO(ElementType, "text", "tag", "link", "quote");

// AI polish of a voice transcript, with the label the card shows.
enum class PolishStateEnum { notStart, polishUnderway, polishComplete, polishError };
PARVOK_ENUM_INFO(PolishStateEnum, "notStart", "polishUnderway", "polishComplete", "polishError");
QString polishStateLabel(PolishStateEnum state);

// An upload-state index (a number or its text); outside 0..5 or unparsable
// gives uploadSuccess.
UploadStatusType uploadStatusFromIndex(const QVariant& index);

namespace TransTextingExt {
// The value whose code equals the argument; unTransText when none does.
TransTexting fromStatus(const QVariant& code);
}  // namespace TransTextingExt

// The word of an operation kind, and the kind of a word (text for any other).
QString elementTypeWord(ElementType type);
ElementType elementTypeFromWord(const QString& word);

namespace Utils {
// The IsParse value of a stored code: unParse when the code is empty or
// matches none.
IsParse getKeyByValue(const QVariant& code);
}  // namespace Utils
