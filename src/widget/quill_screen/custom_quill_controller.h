#pragma once

#include "beans/keyboard_set_type.h"
#include "widget/quill_screen/quill_controller.h"

#include <functional>

// The editors' controller: decides whether an Enter sends the note or
// breaks the line, tells its owner about every plain insert, and routes
// pasted text.
class CustomQuillController : public QuillController {
    Q_OBJECT
public:
    using QuillController::QuillController;

    // Runs when an Enter sends; nothing is inserted then.
    std::function<void()> onEnterPressed;
    // The inserted text and its offset, after every plain replace.
    std::function<void(const QString& text, int index)> onTextInserted;
    std::function<bool()> isTagPopupOpen;
    // Pasted text that is not the editor's own last copy.
    std::function<void(const QString& text)> onPasteText;

    // A "\n" from the Enter key sends or breaks the line by the send key
    // (AppService's keyBoardSendDataType, read at every press):
    //  - with Shift, Control or Meta held, or the #tag pop-up open, it sends
    //    when the send key is enterAndShift;
    //  - otherwise it sends when the send key is enter.
    // The keypad's Enter, a pasted line end or any other "\n" without the
    // Enter key always breaks the line.
    void replaceText(int index, int length, const QuillData& data, std::optional<QuillSelection> selection = std::nullopt,
                     std::optional<QuillKey> key = std::nullopt) override;

    // Whether the Enter of this key sends, for the given send key.
    static bool enterSends(const QuillKey& key, bool tagPopupOpen, KeyboardSetType sendKey);

    // The paste of the editor's plain clipboard text; false without text.
    // The editor's own last copy comes back with its Delta (styles, tags,
    // quotes); other text goes to onPasteText, or in plain without it.
    bool pasteUsingPlainOrDelta(const std::optional<QString>& text);

private:
    void replaceTextNormal(int index, int length, const QuillData& data, std::optional<QuillSelection> selection);
};
