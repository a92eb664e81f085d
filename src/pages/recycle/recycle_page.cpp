/*
 * Stacks the title bar above the bin's content and wraps both in a BaseContainer; the list factory
 * is only passed through to RecycleContent.
 */
#include "pages/recycle/recycle_page.h"

#include "pages/recycle/widget/recycle_content.h"
#include "pages/recycle/widget/recycle_top.h"
#include "widget/common/shapes.h"

#include <QVBoxLayout>

RecyclePage::RecyclePage(recycle::ContentList::Factory factory, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("page:/recycle"));
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new RecycleTop(inner));
    m_content = new RecycleContent(std::move(factory), inner);
    // Stretch 1 gives the content the height that the title bar leaves over.
    column->addWidget(m_content, 1);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new BaseContainer(inner, this));
}
