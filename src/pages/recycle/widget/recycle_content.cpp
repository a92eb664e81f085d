/*
 * Puts the notice above the bin's list and insets both from the sides. The constructor sets only
 * the spacing; the margins come from resizeEvent, which works them out again whenever this widget
 * changes size.
 */
#include "pages/recycle/widget/recycle_content.h"

#include "widget/view_theme.h"

#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

RecycleContent::RecycleContent(recycle::ContentList::Factory factory, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    auto* notice = new QLabel(kNotice, this);
    notice->setObjectName(QStringLiteral("recycleNotice"));
    notice->setAlignment(Qt::AlignCenter);
    notice->setFixedHeight(36);
    notice->setStyleSheet(QStringLiteral("background: #FFF7E8; color: #D4880F; border-radius: 6px;"));
    ViewTheme::followTextScale(notice, [notice] { notice->setFont(ViewTheme::font(13)); });
    column->addWidget(notice);
    m_list = new recycle::ContentList(std::move(factory), this);
    column->addWidget(m_list, 1);
}

void RecycleContent::resizeEvent(QResizeEvent* event) {
    const QWidget* top = window();
    // A tenth of the top-level window's width, not of this widget's: a window 1205 wide gives 120
    // on each side, as the division drops the remainder.
    const int side = (top ? top->width() : width()) / 10;
    layout()->setContentsMargins(side, 0, side, 10);
    QWidget::resizeEvent(event);
}
