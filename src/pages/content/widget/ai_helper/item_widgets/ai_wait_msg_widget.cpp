/*
 * Puts the awaited reply's message and its waiting icon in one row and sizes the bubble to the
 * text.
 */
#include "pages/content/widget/ai_helper/item_widgets/ai_wait_msg_widget.h"

#include "widget/build_text/build_text.h"
#include "widget/image_widget.h"

#include <QHBoxLayout>

using namespace AiBubbleParts;

namespace {
constexpr int kIconGap = 6;
}

AiWaitMsgWidget::AiWaitMsgWidget(const AiMsgModel& message, QWidget* parent) : AiBubbleRow(parent) {
    setObjectName(QStringLiteral("AiWaitMsgWidget"));
    initResources();
    QFrame* frame = bubbleFrame(kAnswerBackground, this);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(kIconGap);
    m_text = messageText(message.message, frame);
    row->addWidget(m_text, 1);
    m_icon = ImageWidget::showSvg(kWaitIcon, QColor(), kIconSize, kIconSize, {}, frame);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    const BuildText* text = m_text;
    // The fixed parts are taken off before the text is measured and added back after. For a widest
    // of 300 the text gets 278 less both paddings, so the icon always keeps its place.
    setBubble(frame, false, [text](int widest) {
        const int room = widest - 2 * kPadding - kIconGap - kIconSize;
        return fittedTextWidth(text, room) + 2 * kPadding + kIconGap + kIconSize;
    });
}
