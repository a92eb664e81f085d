#pragma once

#include <QTextEdit>
#include <QPointer>
#include <optional>

class CustomQuillController;
class QMenu;

// Whether the composer's editor has the keyboard focus: pasted pictures go
// to the composer's strip while it does, else to the notes being edited in
// place. Written by every editor on each focus change.
extern bool mainEditorFocused;

// The editor view of the composer, the in-place editor and the follow-up
// dialog, over an owner's controller: the fixed look (14 px text, tags in
// blue, quotes drawn "@引用内容>>" in green, the placeholder), and every
// change of the text through the controller's replace step, so typed keys,
// an input method's committed text, emoji and pastes reach the owner's
// handlers the same way. Enter is handed to the controller with its key
// event, which decides between sending and a new line.
class MyQuillEditor : public QTextEdit {
    Q_OBJECT
public:
    static inline const QString kPlaceholder = QStringLiteral("请输入Parvok内容");

    // reportsFocus: the composer and the follow-up editor say true and set
    // mainEditorFocused to their focus; absent, every focus change clears it.
    explicit MyQuillEditor(CustomQuillController* controller, std::optional<bool> reportsFocus = std::nullopt,
                           QWidget* parent = nullptr);

    CustomQuillController* controller() const { return m_controller; }

    // Inserts a text at the caret (over the selection) through the
    // controller's replace, caret behind it: how the emoji panel types.
    void insertTextAtCaret(const QString& text);
    // The menu a secondary click opens at a point (the usual text entries);
    // its paste, undo and redo are the editor's own.
    QMenu* createContextMenu(const QPoint& pos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showControllerDocument();
    void onControllerSelection();
    void onViewSelection();
    void reportFocus(bool focused);
    void applyScale();
    void undoRedo(bool redo);

    QPointer<CustomQuillController> m_controller;
    std::optional<bool> m_reportsFocus;
    bool m_syncing = false;
    double m_scale = 0;
};
