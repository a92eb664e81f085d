/*
 * Covers its parent with a half-transparent black layer and centres a white box with the question
 * and two buttons on it. The constructor builds the box and resizeEvent gives it its width, height
 * and place. Either answer leaves only through its callback: the widget neither deletes the
 * dialogue nor closes itself, so both are left to the callbacks.
 */
#include "pages/content/widget/ai_helper/history_delete_dialog_widget.h"

#include "widget/view_theme.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString buttonStyle(const QString& ground, const QString& ink) {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; "
                          "padding: 6px 18px; }")
        .arg(ground, ink);
}
}  // namespace

HistoryDeleteDialogWidget::HistoryDeleteDialogWidget(std::function<void()> onCancel,
                                                     std::function<void(const AiChatModel&)> onConfirm,
                                                     AiChatModel dialogue, QWidget* parent)
    : QWidget(parent), m_onCancel(std::move(onCancel)), m_onConfirm(std::move(onConfirm)),
      m_dialogue(std::move(dialogue)) {
    setObjectName(QStringLiteral("HistoryDeleteDialogWidget"));
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("historyDeleteBox"));
    // Without this a press on the box's own ground would travel up to the layer's mousePressEvent
    // and cancel the question.
    m_box->setAttribute(Qt::WA_NoMousePropagation);
    m_box->setAttribute(Qt::WA_StyledBackground);
    m_box->setStyleSheet(QStringLiteral("QWidget#historyDeleteBox { background: white; border-radius: 8px; }"));
    auto* column = new QVBoxLayout(m_box);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(20);
    auto* question = new QLabel(kQuestion, m_box);
    question->setFont(ViewTheme::font(14));
    column->addWidget(question);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("取消"), m_box);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setStyleSheet(buttonStyle(QStringLiteral("#F2F3F5"), QStringLiteral("#333333")));
    m_confirm = new QPushButton(QStringLiteral("确认"), m_box);
    m_confirm->setCursor(Qt::PointingHandCursor);
    m_confirm->setStyleSheet(buttonStyle(ViewTheme::kGreen.name(), QStringLiteral("white")));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel) m_onCancel();
    });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (m_onConfirm) m_onConfirm(m_dialogue);
    });
    // Takes the parent's size as it is now; nothing here follows a later change of it.
    if (parent) setGeometry(parent->rect());
}

void HistoryDeleteDialogWidget::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 128)); }

void HistoryDeleteDialogWidget::mousePressEvent(QMouseEvent* event) {
    // A press with any button ends here, so the history below does not react to it; only the left
    // button cancels.
    event->accept();
    if (event->button() == Qt::LeftButton && m_onCancel) m_onCancel();
}

void HistoryDeleteDialogWidget::resizeEvent(QResizeEvent*) {
    // At most 280 px, else 16 px free on each side: a layer of 300 gives 268, one of 20 gives 0.
    const int width = std::min(280, std::max(0, this->width() - 32));
    m_box->setFixedWidth(width);
    // The height follows from the fixed width, and the centring below needs both, so the order
    // matters.
    m_box->adjustSize();
    m_box->move((this->width() - m_box->width()) / 2, (height() - m_box->height()) / 2);
}
