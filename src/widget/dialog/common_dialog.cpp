/*
 * Shows a message over one or two buttons on an overlay route, with three helpers that fill in the
 * options for common cases. Each helper looks up the overlay, returns null if there is none, and
 * otherwise builds and opens a CommonDialog. The buttons go through confirm() and cancel(), which
 * run the caller's action before popping the route. A completion given to showCommonDialog hangs
 * on the route's closed signal, not on a button.
 */
#include "widget/dialog/common_dialog.h"

#include "widget/common/text_button.h"
#include "widget/view_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Only the line's thickness is fixed; the layout stretches its length.
QFrame* divider(QWidget* parent, bool vertical) {
    auto* line = new QFrame(parent);
    line->setStyleSheet(QStringLiteral("background: #EEEEEE;"));
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    return line;
}
}  // namespace

// The base class is initialised first, so it reads oneButton before options is moved into
// m_options. The body must use m_options, since the parameter has been emptied by then.
CommonDialog::CommonDialog(OverlayHost* host, Options options)
    : OverlayRoute(host, kDialogBarrier, !options.oneButton), m_options(std::move(options)) {
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("commonDialogBox"));
    m_box->setAttribute(Qt::WA_StyledBackground);
    m_box->setStyleSheet(QStringLiteral("#commonDialogBox { background: white; border-radius: 4px; }"));
    auto* column = new QVBoxLayout(m_box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_message = new QLabel(m_options.message, m_box);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setStyleSheet(QStringLiteral("color: #333333; padding: 24px;"));
    column->addWidget(m_message);
    column->addWidget(divider(m_box, false));

    auto* row = new QWidget(m_box);
    row->setFixedHeight(48);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    const QString cancelLabel = m_options.cancelLabel.isEmpty() ? QStringLiteral("取消") : m_options.cancelLabel;
    const QString confirmLabel = m_options.confirmLabel.isEmpty() ? QStringLiteral("确定") : m_options.confirmLabel;
    m_cancel = new TextButton(cancelLabel, 16, QColor(0x33, 0x33, 0x33), Qt::transparent, 0, [this] { cancel(); }, row);
    m_confirm = new TextButton(confirmLabel, 16, ViewTheme::kGreen, Qt::transparent, 0, [this] { confirm(); }, row);
    // Expanding both ways with equal stretch, the buttons share the row's width evenly and fill
    // its 48 px height.
    m_cancel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_confirm->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* vline = divider(row, true);
    rowLayout->addWidget(m_cancel, 1);
    rowLayout->addWidget(vline);
    rowLayout->addWidget(m_confirm, 1);
    // Hidden widgets take no room in the layout, so the confirm button gets the whole row. The
    // cancel button still exists, and cancelButton() stays non-null.
    if (m_options.oneButton) {
        m_cancel->hide();
        vline->hide();
    }
    column->addWidget(row);

    ViewTheme::followTextScale(this, [this] {
        m_message->setFont(ViewTheme::font(16));
        layoutContent();
    });
}

QString CommonDialog::message() const { return m_message->text(); }

void CommonDialog::layoutContent() {
    // 40 px from the window's side edges, as tall as its content, centred.
    const int width = qMax(120, this->width() - 80);
    // The width is the route's less 80, but at least 120: 500 gives 420, and below 200 the minimum
    // takes over.
    m_box->setFixedWidth(width);
    // A wrapped message gets taller as the box gets narrower, so the layout is asked for its
    // height at this very width; sizeHint() serves a layout without that dependence.
    const int height = m_box->layout()->hasHeightForWidth() ? m_box->layout()->totalHeightForWidth(width)
                                                           : m_box->sizeHint().height();
    m_box->setFixedHeight(height);
    m_box->move((this->width() - width) / 2, (this->height() - height) / 2);
}

void CommonDialog::confirm() {
    // The action may destroy this dialog, so the QPointer is checked before pop() touches the
    // object. An empty action just closes it.
    QPointer<CommonDialog> self(this);
    if (m_options.onConfirm) m_options.onConfirm();
    if (self) pop();
}

// Reached from the cancel button alone, so a barrier tap or Escape closes the dialog without
// running onCancel. The order and the check are those of confirm().
void CommonDialog::cancel() {
    QPointer<CommonDialog> self(this);
    if (m_options.onCancel) m_options.onCancel();
    if (self) pop();
}

CommonDialog* DialogUtil::showCommonDialog(QWidget* context, const QString& message, std::function<void()> onCancel,
                                           std::function<void()> onConfirm, const QString& confirmLabel,
                                           Completion<> done) {
    OverlayHost* host = OverlayHost::of(context);
    if (!host) return nullptr;
    CommonDialog::Options options;
    options.message = message;
    // An empty label here, like the cancel label that is left unset, gets its default in the
    // constructor.
    options.confirmLabel = confirmLabel;
    options.onCancel = std::move(onCancel);
    options.onConfirm = std::move(onConfirm);
    auto* dialog = new CommonDialog(host, std::move(options));
    if (done) {
        auto finish = guarded<>(context, std::move(done));
        // Connected before open(), so no close can be missed. With context as the receiver, Qt
        // drops the connection when context is destroyed.
        QObject::connect(dialog, &OverlayRoute::closed, context, [finish] { finish(); });
    }
    dialog->open();
    return dialog;
}

// The message is fixed and the button keeps its default label, so the caller supplies only the
// action, which runs before the dialog closes.
CommonDialog* DialogUtil::showCommonDialogOneButton(QWidget* context, std::function<void()> onConfirm) {
    OverlayHost* host = OverlayHost::of(context);
    if (!host) return nullptr;
    CommonDialog::Options options;
    options.message = QStringLiteral("请重新登录");
    options.oneButton = true;
    options.onConfirm = std::move(onConfirm);
    auto* dialog = new CommonDialog(host, std::move(options));
    dialog->open();
    return dialog;
}

CommonDialog* DialogUtil::showNotice(QWidget* context, const QString& message, const QString& confirmLabel) {
    OverlayHost* host = OverlayHost::of(context);
    if (!host) return nullptr;
    CommonDialog::Options options;
    options.message = message;
    options.confirmLabel = confirmLabel;
    options.oneButton = true;
    // The action does nothing, so confirm() goes straight on to closing the notice.
    options.onConfirm = [] {};
    auto* dialog = new CommonDialog(host, std::move(options));
    dialog->open();
    return dialog;
}
