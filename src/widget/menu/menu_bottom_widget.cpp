/*
 * Wraps a trigger in a fixed-width box, hands the box to a dropdown button and configures that
 * button once, in the constructor. From then on the button builds the entries, opens the menu and
 * calls the actions.
 */
#include "widget/menu/menu_bottom_widget.h"

#include "widget/tooltip/custom_tooltip.h"

#include <QHBoxLayout>

MenuBottomWidget::MenuBottomWidget(ExpandDropdownButton::ItemBuilder entries, CustomTooltip* trigger,
                                   std::function<void()> onOpen, std::function<void()> onCancel, int maxWidth,
                                   QMargins padding, QWidget* parent)
    : QWidget(parent) {
    auto* box = new QWidget;
    box->setFixedWidth(kTriggerWidth);
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(padding);
    if (trigger) boxLayout->addWidget(trigger, 0, Qt::AlignCenter);
    m_button = new ExpandDropdownButton(box, this);
    m_button->setOffset(kOffset);
    m_button->setPosition(ExpandDropdownButton::Position::over);
    // The upper bound never falls below the lower one: a maxWidth of 60 gives a range of 80 to 80,
    // and 280 gives 80 to 280.
    m_button->setConstraints({kMinWidth, qMax(kMinWidth, maxWidth), kMaxHeight});
    m_button->setDuration(kDurationMs);
    m_button->setItemBuilder(std::move(entries));
    // The button's results are already dropped once it is gone, and it goes
    // with this view.
    m_button->setOnOpened(std::move(onOpen));
    if (onCancel) m_button->setOnCanceled(std::move(onCancel));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
}
