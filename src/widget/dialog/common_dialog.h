#pragma once

#include "utils/async.h"
#include "widget/overlay_host.h"

#include <functional>
#include <optional>

class QLabel;
class TextButton;

// The centred question or notice: the message over a row of a cancel and a
// green confirm button (the confirm button alone in the one-button form).
// Each button runs its action and then closes the dialog.
class CommonDialog : public OverlayRoute {
    Q_OBJECT
public:
    struct Options {
        QString message;
        QString cancelLabel;   // empty: "取消"
        QString confirmLabel;  // empty: "确定"
        bool oneButton = false;
        std::function<void()> onConfirm;
        std::function<void()> onCancel;  // may be empty
    };

    CommonDialog(OverlayHost* host, Options options);

    QString message() const;
    TextButton* cancelButton() const { return m_cancel; }
    TextButton* confirmButton() const { return m_confirm; }
    QWidget* box() const { return m_box; }
    bool isOneButton() const { return m_options.oneButton; }

protected:
    void layoutContent() override;

private:
    void confirm();
    void cancel();

    Options m_options;
    QWidget* m_box;
    QLabel* m_message;
    TextButton* m_cancel;
    TextButton* m_confirm;
};

class DialogUtil {
public:
    // The two-button dialog; a barrier tap and Escape close it too. `done`
    // runs once the dialog has closed, however it closed (dropped when
    // `context` is gone). Returns nullptr when `context` is gone or has no
    // overlay.
    static CommonDialog* showCommonDialog(QWidget* context, const QString& message, std::function<void()> onCancel,
                                          std::function<void()> onConfirm, const QString& confirmLabel = {},
                                          Completion<> done = {});
    // The notice "请重新登录" with "确定" alone; only that button closes it.
    // Returns at once.
    static CommonDialog* showCommonDialogOneButton(QWidget* context, std::function<void()> onConfirm);
    // A notice with one button, which alone closes it. Returns at once.
    static CommonDialog* showNotice(QWidget* context, const QString& message, const QString& confirmLabel);
};
