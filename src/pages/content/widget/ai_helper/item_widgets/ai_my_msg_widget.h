#pragma once

#include "ai_helper/ai_msg_model.h"
#include "pages/content/widget/ai_helper/item_widgets/ai_bubble_parts.h"

// A question: its text at the right of the list, on light green, as wide as
// the text needs.
class AiMyMsgWidget : public AiBubbleRow {
    Q_OBJECT
public:
    explicit AiMyMsgWidget(const AiMsgModel& message, QWidget* parent = nullptr);
    BuildText* text() const { return m_text; }

private:
    BuildText* m_text;
};
