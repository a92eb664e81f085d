/*
 * Paints a rounded green face and tracks the press by hand: a left press sets m_pressed and
 * darkens the face, and the release clears it and runs the callback given to the constructor. The
 * label lets the mouse through to the face, while the optional key menu is a child widget in the
 * same row.
 */
#include "pages/content/widget/content_bottom/send_button.h"

#include "app/app_service.h"
#include "widget/quill_screen/send_key_menu.h"
#include "widget/view_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

SendButton::SendButton(std::function<void()> onSend, QWidget* parent, bool withKeyMenu)
    : QWidget(parent), m_onSend(std::move(onSend)) {
    setObjectName(QStringLiteral("SendButton"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    setMaximumWidth(kMaxWidth);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 10, 0);
    row->setSpacing(4);
    auto* text = new QLabel(kLabel, this);
    text->setTextFormat(Qt::PlainText);
    text->setStyleSheet(QStringLiteral("color: white;"));
    // Taps on the text are the face's own.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    ViewTheme::followTextScale(text, [text] { text->setFont(ViewTheme::font(14)); });
    row->addWidget(text);
    if (!withKeyMenu) {
        // Without the menu the right margin grows from 10 to 14, which centres the text; m_menu
        // stays null, so keyMenu() returns null for such a button.
        row->setContentsMargins(14, 0, 14, 0);
        return;
    }
    m_menu = new SendKeyMenu(this);
    row->addWidget(m_menu);
}

QString SendButton::tooltipText() {
    return AppService::to()->keyBoardSendDataType.value() == KeyboardSetType::enterAndShift
               ? QStringLiteral("Shift + Enter")
               : QStringLiteral("Enter");
}

void SendButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath face;
    face.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(face, m_pressed ? ViewTheme::kGreen.darker(110) : ViewTheme::kGreen);
}

void SendButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pressed = true;
    update();
    event->accept();
}

void SendButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressed) return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    update();
    // A press dragged off the face and released outside only restores the colour. An empty
    // callback is skipped.
    if (rect().contains(event->position().toPoint()) && m_onSend) m_onSend();
    event->accept();
}
