#include "pages/recycle/widget/recycle_top.h"

#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QHBoxLayout>
#include <QLabel>

RecycleTop::RecycleTop(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("recycleTop"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 14, 20, 8);
    row->setSpacing(8);
    // The sign-in panel's logo is white for its green ground; on this light
    // bar the same mark is drawn with its word in the dark text colour.
    row->addWidget(ImageWidget::showSvg(kLogo, QColor(), 100, 30, {}, this));
    row->addSpacing(12);
    row->addWidget(ImageWidget::showSvg(QStringLiteral("assets/svg/ic_delete.svg"), ViewTheme::kDark, 18, 0, {}, this));
    auto* title = new QLabel(kTitle, this);
    title->setObjectName(QStringLiteral("recycleTitle"));
    row->addWidget(title);
    row->addStretch(1);
    ViewTheme::followTextScale(this, [title] { title->setFont(ViewTheme::font(16, QFont::Bold)); });
}
