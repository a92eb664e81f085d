/*
 * Turns an item of the list into the widget that shows it. The item's message type names the
 * widget, and a cast checks that the object carries the data this widget needs. Where the two
 * disagree, or the item is null, an empty widget is built, so the caller never gets nullptr.
 */
#include "pages/content/widget/ai_helper/item_widgets/ai_msg_item_builder.h"

#include "pages/content/widget/ai_helper/item_widgets/ai_my_msg_widget.h"
#include "pages/content/widget/ai_helper/item_widgets/ai_system_error_msg_widget.h"
#include "pages/content/widget/ai_helper/item_widgets/ai_system_hint_widget.h"
#include "pages/content/widget/ai_helper/item_widgets/ai_system_msg_widget.h"
#include "pages/content/widget/ai_helper/item_widgets/ai_wait_msg_widget.h"

#include <QPointer>

namespace {
// The greeting asks through the controller while it lives.
AiSystemHintWidget::OnSend sendThrough(AiHelperController& controller) {
    QPointer<AiHelperController> guard(&controller);
    // Once the controller is gone the question is dropped, and sendFinishCall with it, uncalled.
    return [guard](const QString& text, int regenerate, std::function<void()> sendFinishCall) {
        if (guard) guard->sendMsg(text, regenerate, std::move(sendFinishCall));
    };
}
}  // namespace

QWidget* AiMsgItemBuilder::build(const AiChatItem& item, AiHelperController& controller, QScrollArea* list,
                                 QWidget* parent) {
    const AiMsgType type = item ? item->getMsgType() : AiMsgType::none;
    QWidget* built = nullptr;
    if (type == AiMsgType::system_hint) {
        if (const auto config = std::dynamic_pointer_cast<AiModelConfig>(item))
            built = new AiSystemHintWidget(sendThrough(controller), *config, parent);
    } else if (const auto message = std::dynamic_pointer_cast<AiMsgModel>(item)) {
        switch (type) {
        // The answer gets the shared message itself, with the controller and the list; the other
        // three get a plain reference to the message.
        case AiMsgType::system_msg: built = new AiSystemMsgWidget(message, controller, list, parent); break;
        case AiMsgType::system_error_msg: built = new AiSystemErrorMsgWidget(*message, parent); break;
        case AiMsgType::my_msg: built = new AiMyMsgWidget(*message, parent); break;
        case AiMsgType::wait_hint: built = new AiWaitMsgWidget(*message, parent); break;
        default: break;
        }
    }
    if (!built) {
        // An item of no known kind takes no room.
        built = new QWidget(parent);
        built->setObjectName(QStringLiteral("aiEmptyItem"));
        built->setFixedHeight(0);
    }
    // Set on the empty widget as well, so a row's type can be read back without a cast.
    built->setProperty("msgType", int(type));
    return built;
}
