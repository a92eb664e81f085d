#pragma once

#include "beans/content_bean.h"
#include "pages/content/widget/append_record/append_record_edit_controller.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class ContentBottomState;
class ComposerStrip;
class SendButton;
class MyQuillEditor;
class MyQuillToolbar;

// The follow-up dialog's editor of a new record: the composer's bar for one
// parent, in a white 240 px box with a thin green frame. The editor (no
// draft), the pictures waiting in the page's strip (the composer's own), and
// one row of the tag and quote buttons, the emoji and picture buttons, the
// formatting toolbar and the send button (no send-key menu). A send, by the
// button or Enter, closes the dialog.
//
// Building it registers the dialog's AppendRecordEditController; deleting
// it deletes that controller, and with it the controller's own "appOnResume"
// listener; the composer's stays. A controller removed from elsewhere (the
// sign-out's clean-up) is said by `controllerEnded`.
class AppendRecordEditWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 240;
    static constexpr int kIcon = 23;
    static inline const QString kPlaceholder = QStringLiteral("请输入追记内容");
    static inline const QString kLogPoint = QStringLiteral("310320002");

    explicit AppendRecordEditWidget(const ContentBean& parentNote, QWidget* parent = nullptr);
    ~AppendRecordEditWidget() override;

    AppendRecordEditController* controller() const { return m_controller; }
    ContentBottomState* state() const { return m_state; }
    MyQuillEditor* editor() const { return m_editor; }
    ComposerStrip* strip() const { return m_strip; }
    SendButton* sendButton() const { return m_send; }
    MyQuillToolbar* toolbar() const { return m_toolbar; }
    // The row's icon buttons by tooltip.
    QWidget* button(const QString& tooltip) const;

Q_SIGNALS:
    // The document went to the controller: the dialog closes.
    void sent();
    // The controller went while the editor stands: nothing more can be sent
    // from here, and the dialog closes.
    void controllerEnded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildRow();
    QWidget* itemBuid(const QString& icon, const QString& tooltip, std::function<void()> onTap);
    void followStrip();
    void openEmoji();

    QPointer<AppendRecordEditController> m_controller;
    ContentBottomState* m_state = nullptr;
    MyQuillEditor* m_editor = nullptr;
    ComposerStrip* m_strip = nullptr;
    MyQuillToolbar* m_toolbar = nullptr;
    SendButton* m_send = nullptr;
    QList<QWidget*> m_buttons;
};
