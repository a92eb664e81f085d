/*
 * Two fixed status displays, built entirely in their constructors: a strip with an icon beside a
 * message, and a picture above a caption. Both centre their parts between stretches, and both
 * register a callback with ViewTheme::followTextScale() that gives the label its font.
 */
#include "widget/common/status_views.h"

#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QString NoNetWorkWidget::message() { return QStringLiteral("当前已进入离线模式，数据可能不完整。新增内容将保存在本地"); }

NoNetWorkWidget::NoNetWorkWidget(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    // The 20 px gap lies above the strip, outside its grey background.
    outer->setContentsMargins(0, 20, 0, 0);
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("offlineStrip"));
    strip->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the grey to the strip itself, leaving the icon and the label without
    // a background rule.
    strip->setStyleSheet(QStringLiteral("#offlineStrip { background: #F2F3F5; }"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    // This stretch and its twin at the end share the spare width equally, which holds icon and
    // text together in the middle.
    row->addStretch(1);
    row->addWidget(ImageWidget::showSvg(QStringLiteral("assets/svg/ic_noNetWork.svg"), QColor(), 14));
    m_text = new QLabel(message(), strip);
    m_text->setStyleSheet(QStringLiteral("color: #999999;"));
    row->addWidget(m_text);
    row->addStretch(1);
    outer->addWidget(strip);
    ViewTheme::followTextScale(this, [this] { m_text->setFont(ViewTheme::font(12)); });
}

EmptyView::EmptyView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(ImageWidget::showSvg(QStringLiteral("assets/ic_noData.svg"), QColor(), 64, 40), 0,
                      Qt::AlignHCenter);
    m_text = new QLabel(QStringLiteral("暂无数据"), this);
    // Alpha runs up to 255 here, so 64 makes the black about a quarter opaque.
    m_text->setStyleSheet(QStringLiteral("color: rgba(0,0,0,64);"));
    column->addWidget(m_text, 0, Qt::AlignHCenter);
    column->addStretch(1);
    ViewTheme::followTextScale(this, [this] { m_text->setFont(ViewTheme::font(14)); });
}
