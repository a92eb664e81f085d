/*
 * Mirrors an observable flag as a small icon button with a text beside it. The constructor applies
 * the present value, and later changes arrive through the same applyState(), which sets icon,
 * text, tip and cursor together with the m_running that blocks the press. The tap itself does not
 * change the look; only the flag does.
 */
#include "pages/content/widget/refresh_widget/refresh_widget.h"

#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace {
const QString kIdleIcon = QStringLiteral("assets/svg/ic_note_refresh.svg");
const QString kRunningIcon = QStringLiteral("assets/svg/ic_note_refreshing.svg");
}  // namespace

Refresh::Refresh(std::function<void()> onTap, Observable<bool>& running, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("Refresh"));
    m_icon = ImageWidget::showSvg(kIdleIcon, ViewTheme::kGrey, kIconSize, kIconSize, {}, this);
    // The row alone takes the press, so a tap on the icon is a tap on the button.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The text is set once here; applyState() only shows or hides it.
    m_label = new QLabel(kRunningText, this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setStyleSheet(QStringLiteral("color: #999999;"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);
    row->addWidget(m_icon);
    row->addWidget(m_label);
    ViewTheme::followTextScale(this, [this] { m_label->setFont(ViewTheme::font(12)); });
    running.listen(this, [this](const bool& value) { applyState(value); });
    // Covers a button built while a refresh is already running, which would otherwise look idle
    // until the next change.
    applyState(running.value());
}

void Refresh::applyState(bool running) {
    m_running = running;
    m_icon->setAsset(running ? kRunningIcon : kIdleIcon);
    m_label->setVisible(running);
    setToolTip(running ? kRunningText : kIdleTip);
    setCursor(running ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void Refresh::mousePressEvent(QMouseEvent* event) {
    // Taken either way, so a press here never starts dragging the window.
    event->accept();
    // The action runs on the press, not on the release.
    if (event->button() != Qt::LeftButton || m_running) return;
    if (m_onTap) m_onTap();
}
