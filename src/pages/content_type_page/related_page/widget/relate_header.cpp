/*
 * Puts a bold 16 px title at the left and a 16 px grey close icon at the right, with a stretch
 * between them. The row does not close anything itself: the caller's onClose is moved into the
 * icon, which runs it.
 */
#include "pages/content_type_page/related_page/widget/relate_header.h"

#include "widget/image_widget.h"

#include <QHBoxLayout>
#include <QLabel>

RelateHeader::RelateHeader(std::function<void()> onClose, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("relateHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 16, 20, 8);
    auto* title = new QLabel(QStringLiteral("笔记详情"), this);
    QFont font = title->font();
    font.setPixelSize(16);
    font.setBold(true);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("color:#081131;"));
    row->addWidget(title);
    row->addStretch(1);
    m_close = ImageWidget::showSvg(QStringLiteral("assets/svg/ic_closeWindow.svg"), QColor(0x66, 0x66, 0x66), 16, 16,
                                   std::move(onClose), this);
    m_close->setObjectName(QStringLiteral("relateClose"));
    m_close->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_close);
}
