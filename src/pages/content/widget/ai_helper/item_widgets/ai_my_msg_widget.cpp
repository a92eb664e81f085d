/*
 * Puts the question's text into a padded frame and hands that to the row, which leans it to the
 * right and sizes it by the text's measured width.
 */
#include "pages/content/widget/ai_helper/item_widgets/ai_my_msg_widget.h"

#include "widget/build_text/build_text.h"

#include <QVBoxLayout>

using namespace AiBubbleParts;

AiMyMsgWidget::AiMyMsgWidget(const AiMsgModel& message, QWidget* parent) : AiBubbleRow(parent) {
    setObjectName(QStringLiteral("AiMyMsgWidget"));
    QFrame* frame = bubbleFrame(kQuestionBackground, this);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_text = messageText(message.message, frame);
    column->addWidget(m_text);
    setBubble(frame, true, fitToText(m_text));
}
