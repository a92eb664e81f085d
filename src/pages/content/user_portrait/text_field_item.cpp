/*
 * Draws the check, box, label and divider itself and lays a frameless line edit over the free part
 * of the box. `m_checked` decides whether the field is usable; it changes through a click
 * (`toggle`, which calls back) or through the owner (`syncChecked`, which does not), and both pass
 * through `applyChecked` for field, cursor and repaint. Typing goes straight to the callback.
 */
#include "pages/content/user_portrait/text_field_item.h"

#include "widget/view_theme.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kCheck = 18;
constexpr int kGap = 10;
constexpr int kHeight = 40;
constexpr int kLabelWidth = 56;
const QColor kBorder{0xE5, 0xE6, 0xEB};
}  // namespace

TextFieldItem::TextFieldItem(qint64 categoryId, const QString& hint, bool checked, const QString& initialText,
                             Changed onChanged, QWidget* parent)
    : QWidget(parent), m_categoryId(categoryId), m_onChanged(std::move(onChanged)), m_checked(checked) {
    setFixedHeight(kHeight);
    setMouseTracking(true);
    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setPlaceholderText(hint.isEmpty() ? QStringLiteral("请填写") : hint);
    m_field->setText(initialText);
    m_field->setFont(ViewTheme::font(14));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // Focus moves inside the child, yet the outline that turns green with it is painted by this
    // row, so the row has to hear of it.
    m_field->installEventFilter(this);
    // `textEdited` comes from the user's editing, not from `setText` or `clear`.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!m_syncing && m_onChanged) m_onChanged(text);
    });
    applyChecked();
}

QString TextFieldItem::text() const { return m_field->text(); }
QString TextFieldItem::hint() const { return m_field->placeholderText(); }

QRect TextFieldItem::checkRect() const { return QRect(0, (height() - kCheck) / 2, kCheck, kCheck); }
// In a row 300 wide the box starts at 28 and is 271 by 38, leaving a pixel for the outline.
QRect TextFieldItem::boxRect() const { return QRect(kCheck + kGap, 0, width() - kCheck - kGap, height()).adjusted(0, 1, -1, -1); }

void TextFieldItem::applyChecked() {
    m_field->setEnabled(m_checked);
    placeField();
    // A row that is not checked refuses typing, and says so with the pointer.
    setCursor(m_checked ? Qt::ArrowCursor : Qt::ForbiddenCursor);
    m_field->setCursor(m_checked ? Qt::IBeamCursor : Qt::ForbiddenCursor);
    update();
}

void TextFieldItem::placeField() {
    const QRect box = boxRect();
    // For a 300 pixel row the field starts at 94 and is 195 wide: 10 past the divider and 10 short
    // of the box's end. In a very narrow row the width stops at zero instead of going negative.
    m_field->setGeometry(box.left() + kLabelWidth + 10, box.top() + 4, std::max(0, box.width() - kLabelWidth - 20),
                         box.height() - 8);
}

void TextFieldItem::resizeEvent(QResizeEvent*) { placeField(); }

void TextFieldItem::toggle() {
    m_checked = !m_checked;
    applyChecked();
    // After `applyChecked`, since a disabled field cannot take the focus.
    if (m_checked) m_field->setFocus();
    // Called last: the dialog answers by calling `syncChecked` with the value already set here,
    // which then returns at once.
    if (m_onChanged) m_onChanged(m_checked ? std::optional<QString>(QString()) : std::nullopt);
}

void TextFieldItem::syncChecked(bool checked) {
    if (checked == m_checked) return;
    m_syncing = true;
    if (!checked) m_field->clear();
    m_checked = checked;
    applyChecked();
    m_syncing = false;
}

void TextFieldItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF check = QRectF(checkRect()).adjusted(1, 1, -1, -1);
    if (m_checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(ViewTheme::kGreen);
        p.drawEllipse(check);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = check.center();
        p.drawPolyline(QPolygonF{c + QPointF(-4, 0), c + QPointF(-1, 3), c + QPointF(4, -3)});
    } else {
        p.setPen(QPen(kBorder.darker(115), 1.5));
        p.setBrush(Qt::white);
        p.drawEllipse(check);
    }
    const QRect box = boxRect();
    // Hovering an unchecked row leaves the outline grey, as the field cannot be used.
    const bool outlined = m_field->hasFocus() || (m_checked && m_hover);
    p.setPen(QPen(outlined ? ViewTheme::kGreen : kBorder, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(box), 6, 6);
    p.setFont(ViewTheme::font(14));
    p.setPen(ViewTheme::kDark);
    p.drawText(QRect(box.left(), box.top(), kLabelWidth, box.height()), Qt::AlignCenter, QStringLiteral("其他"));
    p.setPen(QPen(kBorder, 1));
    p.drawLine(box.left() + kLabelWidth, box.top() + 10, box.left() + kLabelWidth, box.bottom() - 10);
}

void TextFieldItem::mouseReleaseEvent(QMouseEvent* event) {
    // The target reaches 4 pixels past the circle on each side: 26 by 26 for an 18 pixel check.
    if (event->button() == Qt::LeftButton && checkRect().adjusted(-4, -4, 4, 4).contains(event->position().toPoint()))
        toggle();
}

void TextFieldItem::enterEvent(QEnterEvent*) {
    m_hover = true;
    update();
}

void TextFieldItem::leaveEvent(QEvent*) {
    m_hover = false;
    update();
}

bool TextFieldItem::eventFilter(QObject* watched, QEvent* event) {
    // Only repaints; the event goes on to the field.
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    return QWidget::eventFilter(watched, event);
}
