#pragma once

#include "ai_helper/ai_msg_model.h"
#include "pages/content/widget/ai_helper/item_widgets/ai_bubble_parts.h"

class SvgIcon;

// The item shown while the reply is awaited: its message ("思考中，请稍候")
// and the waiting icon in a row, at the left on white.
class AiWaitMsgWidget : public AiBubbleRow {
    Q_OBJECT
public:
    static inline const QString kWaitIcon = QStringLiteral("assets/svg/ic_ai_msg_wait.svg");
    static constexpr int kIconSize = 16;

    explicit AiWaitMsgWidget(const AiMsgModel& message, QWidget* parent = nullptr);
    BuildText* text() const { return m_text; }
    SvgIcon* icon() const { return m_icon; }

private:
    BuildText* m_text;
    SvgIcon* m_icon;
};
