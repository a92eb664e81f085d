/*
 * Lets the user pick the send key from a pop-up and keeps the line-break key its opposite. The
 * button's callbacks carry the flow: opening records the focused widget, the rows are built from
 * the send key AppService holds, and a pick comes back as the integer a row was given. That
 * integer becomes the new setting, live and stored, before the focus returns; cancelling only
 * returns the focus.
 */
#include "widget/quill_screen/send_key_menu.h"

#include "app/app_service.h"
#include "utils/app_storage_util.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace {
const QColor kLit = QColor(0xFF, 0xFF, 0xFF);
const QColor kDim = QColor(0xFF, 0xFF, 0xFF, 0xB3);
const QColor kChosenBackground = QColor(0xF2, 0xF3, 0xF5);

// The label has no parent yet; the layout or menu item it is handed to has to take it over.
QLabel* label(const QString& text, QColor color) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    // name() gives "#rrggbb" without alpha, so a translucent colour would come out opaque here.
    l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    ViewTheme::followTextScale(l, [l] { l->setFont(ViewTheme::font(14)); });
    return l;
}
}  // namespace

SendKeyMenu::SendKeyMenu(QWidget* parent) : QWidget(parent) {
    // The widget, its icon and the button all refuse the focus, so a click on them doesn't take it
    // from the editor.
    setFocusPolicy(Qt::NoFocus);
    m_icon = ImageWidget::showSvg(QStringLiteral("assets/svg/ic_arrowUp_left.svg"), kDim, 16);
    m_icon->setFocusPolicy(Qt::NoFocus);
    m_icon->setCursor(Qt::PointingHandCursor);
    // Without this attribute Qt sends the icon no HoverEnter or HoverLeave, and the event filter
    // would have nothing to react to.
    m_icon->setAttribute(Qt::WA_Hover);
    m_icon->installEventFilter(this);
    m_button = new ExpandDropdownButton(m_icon, this);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setOffset(kOffset);
    m_button->setPosition(ExpandDropdownButton::Position::over);
    m_button->setItemBuilder([this] { return buildEntries(); });
    // Recorded on opening, since by the time the menu closes the focus may be elsewhere.
    m_button->setOnOpened([this] { m_focusBefore = QApplication::focusWidget(); });
    m_button->setOnSelected([this](const QVariant& value) {
        // The cast undoes the one in row(), which stores the enum as an int; the two must stay in
        // step.
        choose(static_cast<KeyboardSetType>(value.toInt()));
        restoreFocus();
    });
    m_button->setOnCanceled([this] { restoreFocus(); });
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_button);
}

void SendKeyMenu::choose(KeyboardSetType sendKey) {
    // The two keys can't coincide: sending with Enter gives Shift + Enter for line breaks, and any
    // other send key gives Enter.
    const KeyboardSetType lineKey =
        sendKey == KeyboardSetType::enter ? KeyboardSetType::enterAndShift : KeyboardSetType::enter;
    AppService* service = AppService::to();
    service->keyBoardSendDataType.set(sendKey);
    service->keyBoardLineType.set(lineKey);
    AppStorageUtil::put(QStringLiteral("keyBoardLineType"), keyboardSetTypeName(lineKey));
    AppStorageUtil::put(QStringLiteral("keyBoardSendDataType"), keyboardSetTypeName(sendKey));
}

QString SendKeyMenu::rowLabel(KeyboardSetType sendKey) {
    const QString keys = sendKey == KeyboardSetType::enter ? QStringLiteral("Enter") : QStringLiteral("Shift + Enter");
    return QStringLiteral("按 ") + keys + QStringLiteral(" 键发送");
}

MenuEntries SendKeyMenu::buildEntries() {
    ExpandPopupMenuItem::Options header;
    // Disabled and without a value, the header is a caption and not a choice.
    header.enabled = false;
    header.minHeight = kRowHeight;
    return {new ExpandPopupMenuItem(label(kHeader, ViewTheme::kGrey), header), row(KeyboardSetType::enter),
            row(KeyboardSetType::enterAndShift)};
}

ExpandPopupMenuItem* SendKeyMenu::row(KeyboardSetType sendKey) {
    // Read anew for each row built, so the check follows the current setting.
    const bool chosen = AppService::to()->keyBoardSendDataType.value() == sendKey;
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    if (chosen) {
        line->addWidget(ImageWidget::showSvg(QStringLiteral("assets/svg/ic_check.svg"), QColor(), 16));
    } else {
        // A gap of the icon's 16 px stands where the chosen row has its check.
        line->addSpacing(16);
    }
    line->addWidget(label(rowLabel(sendKey), ViewTheme::kDark));
    line->addStretch(1);
    if (chosen) {
        // A plain child QWidget doesn't paint its palette's Window colour unless it fills its
        // background itself.
        content->setAutoFillBackground(true);
        QPalette p = content->palette();
        p.setColor(QPalette::Window, kChosenBackground);
        content->setPalette(p);
    }
    ExpandPopupMenuItem::Options options;
    options.value = static_cast<int>(sendKey);
    options.minHeight = kRowHeight;
    auto* item = new ExpandPopupMenuItem(content, options);
    item->setObjectName(chosen ? QStringLiteral("chosen") : QString());
    return item;
}

void SendKeyMenu::restoreFocus() {
    // The pointer is null when nothing had the focus on opening or when that widget has been
    // destroyed since; the focus is then left as it is.
    if (m_focusBefore) m_focusBefore->setFocus(Qt::PopupFocusReason);
}

bool SendKeyMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_icon && (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave))
        m_icon->setColor(event->type() == QEvent::HoverEnter ? kLit : kDim);
    // The event is passed on after recolouring, so hovering isn't swallowed by the filter.
    return QWidget::eventFilter(watched, event);
}
