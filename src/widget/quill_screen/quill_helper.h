#pragma once

#include <QString>

class QuillController;

// Operations on an editor's document around #tags and @quotes. A tag is the
// text "#name" with the attribute {"type": "tag"}; the blank behind it is
// plain. Offsets are Delta offsets of the controller's plain text.
class QuillHelper {
public:
    QuillHelper() = delete;

    // Replaces the typed "@" token at `start` by a quote of the note, with
    // two blanks behind it and the caret behind them.
    static void insertMention(QuillController& controller, const QString& uniqueId, int start, const QString& token);
    // Replaces `length` characters at `start` by "#", the name and a blank;
    // "#" and the name are marked as a tag; the caret goes behind the blank.
    static void insertTag(QuillController& controller, const QString& name, int start, int length);
    // Pastes the text without marks over the selection, caret behind it.
    static void pasteText(const QString& text, QuillController& controller);
    // Pastes the text before the selection, every "#\S+" word marked as a
    // tag; without such a word, as pasteText.
    static void pasteTextWithTags(const QString& text, QuillController& controller);
    // Removes the tag mark from the caret up to the next blank.
    static void clearTag(QuillController& controller);
    // Marks the #word the caret stands in anew.
    static void handleTagEditing(QuillController& controller);
    // Clears, then sets, the tag mark on [start, end).
    static void applyTagAttribute(int start, int end, QuillController& controller);
};
