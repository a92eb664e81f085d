#pragma once

#include "ai_helper/ai_msg_model.h"
#include "pages/content/widget/ai_helper/item_widgets/ai_bubble_parts.h"

// A local error in the place of an answer: its message at the left, on white.
class AiSystemErrorMsgWidget : public AiBubbleRow {
    Q_OBJECT
public:
    explicit AiSystemErrorMsgWidget(const AiMsgModel& message, QWidget* parent = nullptr);
    BuildText* text() const { return m_text; }

private:
    BuildText* m_text;
};
