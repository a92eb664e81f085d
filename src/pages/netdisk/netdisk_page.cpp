/*
 * Builds a placeholder page: one centred label that follows the text scale, inside a BaseContainer
 * filling the widget without margins.
 */
#include "pages/netdisk/netdisk_page.h"

#include "widget/common/shapes.h"
#include "widget/view_theme.h"

#include <QLabel>
#include <QVBoxLayout>

NetdiskPage::NetdiskPage(const QString& location, QWidget* parent) : QWidget(parent) {
    // The location becomes part of the object name, which tells pages on different routes apart.
    setObjectName(QStringLiteral("page:") + location);
    auto* text = new QLabel(kText);
    text->setObjectName(QStringLiteral("netdiskText"));
    text->setAlignment(Qt::AlignCenter);
    ViewTheme::followTextScale(text, [text] { text->setFont(ViewTheme::font(16)); });
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new BaseContainer(text, this));
}
