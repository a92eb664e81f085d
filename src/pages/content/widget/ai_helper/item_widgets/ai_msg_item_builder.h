#pragma once

#include "ai_helper/ai_helper_controller.h"

class QScrollArea;
class QWidget;

// The message column of the AI pane makes one widget per item of the
// controller's list; this picks the bubble by the item's message type.
// `list` is the column's scroll area (answers follow it while they stream).
class AiMsgItemBuilder {
public:
    static QWidget* build(const AiChatItem& item, AiHelperController& controller, QScrollArea* list, QWidget* parent);
};
