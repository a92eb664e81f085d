/*
 * Stands between the editor's input and the base replaceText. An Enter may send the note or end a
 * list; other changes are applied and then reported through onTextInserted. The paste method calls
 * the base class directly when it inserts by itself, so those inserts neither send nor reach
 * onTextInserted.
 */
#include "widget/quill_screen/custom_quill_controller.h"

#include "app/app_service.h"
#include "utils/log_utils.h"

#include <exception>

bool CustomQuillController::enterSends(const QuillKey& key, bool tagPopupOpen, KeyboardSetType sendKey) {
    const bool enter = (key.key == Qt::Key_Return || key.key == Qt::Key_Enter) &&
                       !key.modifiers.testFlag(Qt::KeypadModifier);
    // Alt is not in this mask, so Alt+Enter behaves like a plain Enter. An open pop-up counts like
    // a held modifier: with the send key set to enter, a plain Enter then does not send.
    const bool modified = (key.modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier)) != 0;
    if (tagPopupOpen || modified) return enter && sendKey == KeyboardSetType::enterAndShift;
    return enter && sendKey == KeyboardSetType::enter;
}

void CustomQuillController::replaceText(int index, int length, const QuillData& data,
                                        std::optional<QuillSelection> selection, std::optional<QuillKey> key) {
    const QString* text = std::get_if<QString>(&data);
    if (text && *text == QLatin1String("\n") && key) {
        const bool popup = isTagPopupOpen && isTagPopupOpen();
        // Sending is decided before the list check, so an Enter that sends from an empty list line
        // leaves the list as it is.
        if (enterSends(*key, popup, AppService::to()->keyBoardSendDataType.value())) {
            if (onEnterPressed) onEnterPressed();
            return;
        }
        // Enter on an empty list line ends the list instead of adding a line.
        if (caretInEmptyLineWith(QStringLiteral("list"))) {
            // The null value takes the attribute off the line. this-> is needed because the
            // parameter named selection hides the method.
            formatLine(this->selection().extent, 0, QStringLiteral("list"), QJsonValue());
            return;
        }
    }
    replaceTextNormal(index, length, data, selection);
}

void CustomQuillController::replaceTextNormal(int index, int length, const QuillData& data,
                                              std::optional<QuillSelection> selection) {
    // The change is made first, so the callback already sees the new document. A pure deletion is
    // reported too, with an empty text.
    QuillController::replaceText(index, length, data, selection);
    if (!onTextInserted) return;
    QString text;
    // Each embed stands for one character in the reported text: "ab" followed by a quote gives
    // three characters.
    if (const QString* s = std::get_if<QString>(&data))
        text = *s;
    else
        for (const QJsonValue& op : std::get<QJsonArray>(data))
            text += Delta::isEmbed(op.toObject()) ? QString(QChar::ObjectReplacementCharacter) : Delta::textOf(op.toObject());
    try {
        onTextInserted(text, index);
    } catch (const std::exception& e) {
        // The insert stands; only the owner's reaction to it failed.
        LogUtils::e(QStringLiteral("onTextInserted =======> ") + QString::fromUtf8(e.what()));
    }
}

bool CustomQuillController::pasteUsingPlainOrDelta(const std::optional<QString>& text) {
    if (!text) return false;
    const QuillSelection selection = this->selection();
    if (!lastCopyText().isEmpty() && *text == lastCopyText() && !lastCopyDelta().isEmpty()) {
        // The caret goes behind the pasted ops, as after any other paste.
        QuillController::replaceText(selection.start(), selection.end() - selection.start(), lastCopyDelta());
        return true;
    }
    // With a handler set nothing is inserted or deleted here; what happens to the text and the
    // selection is up to the handler.
    if (onPasteText) {
        onPasteText(*text);
        return true;
    }
    QuillController::replaceText(selection.start(), selection.end() - selection.start(), *text);
    return true;
}
