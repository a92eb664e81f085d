/*
 * Builds the same padded, text-fitted bubble as a question does, but passes false for the
 * alignment, so it leans to the left, and uses the answers' background.
 */
#include "pages/content/widget/ai_helper/item_widgets/ai_system_error_msg_widget.h"

#include "widget/build_text/build_text.h"

#include <QVBoxLayout>

using namespace AiBubbleParts;

AiSystemErrorMsgWidget::AiSystemErrorMsgWidget(const AiMsgModel& message, QWidget* parent) : AiBubbleRow(parent) {
    setObjectName(QStringLiteral("AiSystemErrorMsgWidget"));
    QFrame* frame = bubbleFrame(kAnswerBackground, this);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_text = messageText(message.message, frame);
    column->addWidget(m_text);
    setBubble(frame, false, fitToText(m_text));
}
