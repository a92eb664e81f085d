#pragma once

#include "widget/overlay_host.h"

#include <functional>

class QLabel;
class SvgIcon;
class TextButton;

// The confirm dialog shown before deleting or cancelling something: a warning
// icon and title, the message, "取消" and a red confirm button. The confirm
// button runs its action and nothing else: the action closes the dialog
// (pop()) when it is done. "取消", the close icon, a barrier tap and Escape
// close it.
class AffirmDialogWidget : public OverlayRoute {
    Q_OBJECT
public:
    using ConfirmAction = std::function<void(AffirmDialogWidget* dialog)>;
    static constexpr int kMaxWidth = 375;
    static constexpr int kMaxHeight = 400;

    // `cancelLabel` is accepted for the callers' sake; the button always
    // reads "取消".
    AffirmDialogWidget(OverlayHost* host, const QString& title, const QString& message, const QString& cancelLabel,
                       const QString& confirmLabel, ConfirmAction onConfirm);

    // Shows the dialog over the window of `context`; nullptr when it has no
    // overlay.
    static AffirmDialogWidget* show(QWidget* context, const QString& title, const QString& message,
                                    const QString& cancelLabel, const QString& confirmLabel, ConfirmAction onConfirm);

    QWidget* box() const { return m_box; }
    TextButton* cancelButton() const { return m_cancel; }
    TextButton* confirmButton() const { return m_confirm; }
    SvgIcon* closeIcon() const { return m_close; }

protected:
    void layoutContent() override;

private:
    QWidget* m_box;
    QLabel* m_title;
    QLabel* m_message;
    SvgIcon* m_close;
    TextButton* m_cancel;
    TextButton* m_confirm;
};
