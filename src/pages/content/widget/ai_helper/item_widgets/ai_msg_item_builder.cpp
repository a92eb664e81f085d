#include "pages/content/widget/ai_helper/item_widgets/ai_msg_item_builder.h"

#include <QLabel>

// Plain text until the bubbles are drawn.
QWidget* AiMsgItemBuilder::build(const AiChatItem& item, AiHelperController&, QScrollArea*, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setProperty("msgType", int(item ? item->getMsgType() : AiMsgType::none));
    return label;
}
