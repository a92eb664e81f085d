/*
 * Drives one question and answer at a time, with inquiryType as the state. sendMsg moves it to
 * aiInquiry, the accepted reply to aiReply, and the last pushed piece to aiStreamEnd; a finished
 * answer ends at none, a failed question at aiTypeStop. Between reply and end, m_pendingAnswer is
 * the message that pushed pieces are added to. A reply counts only if its request id is
 * m_pendingRequestId and the state is still aiInquiry. The message list changes through
 * resetMessages, append and removeAt, which emit the signals that keep a view's rows in step.
 */
#include "ai_helper/ai_helper_controller.h"

#include "ai_helper/ai_action_helper.h"
#include "ai_helper/ai_helper_config_util.h"
#include "ai_helper/ai_note_saver.h"
#include "beans/content_item.h"
#include "config/model_creator.h"
#include "connectivity/connectivity_manager.h"
#include "constants/cons.h"
#include "socket/scoket_hepper.h"
#include "socket/socket_manager_util.h"
#include "utils/app_storage_util.h"
#include "utils/clock.h"
#include "utils/event_bus.h"
#include "utils/lenient_json.h"
#include "utils/log_utils.h"
#include "utils/service_registry.h"
#include "utils/toast_util.h"

#include <QJsonObject>
#include <memory>

namespace {

const QString kNetRecover = QStringLiteral("netRecover");

bool isOnline() { return ConnectivityManager::getInstance().isConnect(); }
const AiActionHelper& tables() { return AiActionHelper::instance(); }

// The content of a reply or push as a map; nothing unless it is a JSON object.
std::optional<QVariantMap> contentMap(const SendResponseModel& reply) {
    QString error;
    const QVariant decoded = LenientJson::decode(reply.content, &error);
    if (decoded.typeId() != QMetaType::QVariantMap) return std::nullopt;
    return decoded.toMap();
}

// Gives null for a list item of another type, so the result has to be tested before use.
std::shared_ptr<AiMsgModel> asMessage(const AiChatItem& item) { return std::dynamic_pointer_cast<AiMsgModel>(item); }

}  // namespace

// Without a channel the shared one is used. Only a reference is kept, so a channel passed in has
// to outlive the controller.
AiHelperController::AiHelperController(SocketManagerUtil* channel, QObject* parent)
    : QObject(parent), m_channel(channel ? *channel : SocketManagerUtil::instance()) {}

// The handler captures this, so it has to leave the bus before the controller is gone.
AiHelperController::~AiHelperController() { eventBus().offOwner(kNetRecover, this); }

AiHelperController* AiHelperController::registerInstance(std::function<void()> scrollToBottom,
                                                         std::function<void()> hostCallback) {
    // hostCallback matters only while nothing is registered; on later calls it is ignored. An
    // empty scrollToBottom leaves the earlier scroll step in place.
    if (!ServiceRegistry::isRegistered<AiHelperController>()) {
        ServiceRegistry::lazyPut<AiHelperController>([hostCallback] {
            auto controller = std::make_unique<AiHelperController>();
            controller->hostCallback = hostCallback;
            controller->onInit();
            return controller;
        });
    }
    AiHelperController* controller = ServiceRegistry::find<AiHelperController>();
    if (controller && scrollToBottom) controller->locationBottomCall = std::move(scrollToBottom);
    return controller;
}

void AiHelperController::onInit() {
    eventBus().on(kNetRecover, this, [this](const QVariant& value) { netRecoverListener(value); });
    // The stream listener is in place before newAIChat, which may already send a request over the
    // channel.
    aiChatListener();
    newAIChat();
}

bool AiHelperController::inquiryAwait() const {
    return inquiryType.value() == AiInquiryType::aiInquiry || inquiryType.value() == AiInquiryType::aiReply;
}

// This is not the opposite of inquiryAwait: in the state aiStreamEnd both are false.
bool AiHelperController::isIdleOrStopped() const {
    return inquiryType.value() == AiInquiryType::aiTypeStop || inquiryType.value() == AiInquiryType::none;
}

// With a 429 at 50000 ms this is false up to 59999 and true again from 60000. sendMsg does not
// test it, so the caller has to ask first.
bool AiHelperController::isClickSendBtn() const {
    return !m_rateLimitTime || Clock::instance().nowMs() - *m_rateLimitTime >= kRateLimitWaitMs;
}

// A stored width of 200 gives 330, and one of 500 stays 500.
void AiHelperController::setWidth() {
    m_width = std::max(kMinWidth, AppStorageUtil::getDouble(QStringLiteral("AI_WIDTH"), kMinWidth));
}

// ---- dialogues ----------------------------------------------------------------

void AiHelperController::newAIChat() {
    if (inquiryAwait()) return ToastUtil::showWarning(kBusyText);
    // initData comes first because it chooses m_chatModel, the dialogue that the fresh list
    // belongs to.
    initData();
    // The model's description is the only item of a new chat; sendMsg clears a lone system_hint
    // item when the first question is asked.
    resetMessages({std::make_shared<AiModelConfig>(AiHelperConfigUtil::instance().aiConfig())});
    Q_EMIT refreshRequested();
}

// An untitled dialogue already stored is reused. A new one is stored at
// once, not yet registered, so that it and its messages are kept even when
// the server never hears of it; registering it is retried at every send.
void AiHelperController::initData() {
    if (const std::optional<AiChatModel> stored = tables().queryCurDialogue()) {
        m_chatModel = *stored;
    } else {
        // Without a known model id the dialogue is stored with llmId -1.
        m_chatModel = AiChatModel::create(AiHelperConfigUtil::instance().aiConfig().llmId.value_or(-1));
        if (!tables().insertList({m_chatModel.toDBJson()}))
            LogUtils::e(QStringLiteral("AI 对话存储失败 =======> ") + m_chatModel.uniqueId);
    }
    syncDialogue(m_chatModel, false);
}

// Registers the dialogue with the server. An unforced call does nothing once it is synced; forced
// sends it again, which sendMsg needs when a dialogue registered without a title gets one. The
// dialogue is captured by value because another one may be on show when the reply comes.
void AiHelperController::syncDialogue(const AiChatModel& dialogue, bool forced) {
    if (dialogue.isSynced() && !forced) return;
    ScokeSendExtension::sendModel(
        SocketSend::create_dialogue, dialogue.toSSocketJson(), this,
        [this, dialogue](const SendResponseModel& reply) {
            if (reply.code != 200) return;  // sent again at the next send or new dialogue
            // A dialogue deleted before this reply stays deleted.
            if (!tables().markDialogueSynced(dialogue))
                LogUtils::e(QStringLiteral("AI 对话同步状态存储失败 =======> ") + dialogue.uniqueId);
            // Only the dialogue still on show is updated in memory; for another one the table
            // entry is enough.
            if (m_chatModel.uniqueId == dialogue.uniqueId) m_chatModel.setSyncNetwork();
        },
        QString(), {}, m_channel);
}

// ---- asking -------------------------------------------------------------------

void AiHelperController::sendMsg(const QString& text, int regenerate, std::function<void()> sendFinishCall) {
    // A second question while one runs would leave the first answer
    // unfinished and unsaved, offline as well as online.
    if (inquiryAwait()) return ToastUtil::showWarning(kBusyText);
    if (text.trimmed().isEmpty()) return;
    // Being offline only warns. The question is still stored, shown and handed to the channel.
    if (!isOnline()) ToastUtil::showWarning(kNetworkText);

    std::optional<AiChatModel> titled;
    if (m_chatModel.hasTitle()) {
        syncDialogue(m_chatModel, false);
    } else {
        // The first question becomes the title, in full. The titled copy is taken afterwards, so
        // that sendMsgUpData can pass the new title to the tables along with the question.
        m_chatModel.setTitle(text);
        syncDialogue(m_chatModel, true);
        titled = m_chatModel;
    }
    if (m_messages.size() == 1 && m_messages.first()->getMsgType() == AiMsgType::system_hint) resetMessages({});

    auto question = std::make_shared<AiMsgModel>(AiMsgModel::sendMsg(m_chatModel.uniqueId, text));
    if (sendFinishCall) sendFinishCall();
    // The state has to be aiInquiry before the request goes out, since onChatReply drops a reply
    // that arrives in any other state.
    sendMsgUpData(question, titled);

    const QString dialogueId = m_chatModel.uniqueId;
    const QString aiChatId = question->aiChatId;
    // The callback is this request's own: it knows its request id even when
    // the answer carries none (the channel's 401 answers every waiting request).
    auto requestId = std::make_shared<QString>();
    ScokeSendExtension::sendModel(
        SocketSend::chat, question->toSSocketJson(regenerate), this,
        [this, requestId, dialogueId, aiChatId, sendFinishCall](const SendResponseModel& reply) {
            onChatReply(reply, *requestId, dialogueId, aiChatId, sendFinishCall);
        },
        QString(),
        [this, requestId](const SendRequestModel& request) {
            *requestId = request.requestId;
            // stopAIMsg unsubscribes by this id, and onChatReply compares it with the id its own
            // request was given.
            m_pendingRequestId = request.requestId;
        },
        m_channel);
    Q_EMIT refreshRequested();
    scrollAfter(kSendScrollDelayMs);
}

// Stores and shows the question, then adds a waiting item that is only in the list and not in the
// tables. That item has to stay last, because removeWaitingItem looks at the last item alone.
void AiHelperController::sendMsgUpData(const std::shared_ptr<AiMsgModel>& question,
                                       const std::optional<AiChatModel>& titled) {
    inquiryType.set(AiInquiryType::aiInquiry);
    if (!tables().sendMsg(*question, titled))
        LogUtils::e(QStringLiteral("AI 提问存储失败 =======> ") + question->uniqueId);
    append(question);
    append(std::make_shared<AiMsgModel>(AiMsgModel::waiting()));
}

void AiHelperController::onChatReply(const SendResponseModel& reply, const QString& requestId,
                                     const QString& dialogueId, const QString& aiChatId,
                                     const std::function<void()>& sendFinishCall) {
    // Only the reply to the question still waiting counts: one that was
    // stopped, failed or lost its network has been answered already.
    if (requestId.isEmpty() || requestId != m_pendingRequestId || inquiryType.value() != AiInquiryType::aiInquiry)
        return;
    // Clearing the id makes a second reply to the same request fail the test above.
    m_pendingRequestId.clear();
    if (reply.code != 200) {
        // This starts the wait that isClickSendBtn measures.
        if (reply.code == 429) m_rateLimitTime = Clock::instance().nowMs();
        ToastUtil::showError(reply.message.isEmpty() ? kMessageErrorText : reply.message);
        // With an empty message the toast shows kMessageErrorText, while the error item in the
        // list falls back to kNetworkErrorText.
        upSendMsgError(reply.message);
        return;
    }
    const std::optional<QVariantMap> content = contentMap(reply);
    if (!content) return LogUtils::e(QStringLiteral("AI 回复内容无法解析"));
    startSysBackMsg(SyncAiChatModel::fromJson(*content, dialogueId, aiChatId));
    if (sendFinishCall) sendFinishCall();
}

// Everything between the reply and the pending answer being set runs
// without waiting, so the pieces the server pushes next find the answer.
void AiHelperController::startSysBackMsg(const SyncAiChatModel& reply) {
    if (!reply.chat) return;  // stays waiting until the user stops
    inquiryType.set(AiInquiryType::aiReply);
    auto answer = std::make_shared<AiMsgModel>(*reply.chat);
    answer->progress = AiInquiryType::aiReply;
    if (!tables().responseMsg(reply)) LogUtils::e(QStringLiteral("AI 回答存储失败 =======> ") + answer->uniqueId);
    answer->aiMsgNoteList = tables().queryNoteList(reply.relates.value_or(QStringList()));
    // Pieces grow this live text while views are bound to it. It starts from the reply's own
    // message, with null turned into "".
    answer->liveText = std::make_shared<Observable<QString>>(answer->message.isNull() ? QStringLiteral("") : answer->message);
    m_pendingAnswer = answer;
    // The waiting item has to go before the answer is appended; afterwards it would no longer be
    // last and would stay in the list.
    removeWaitingItem();
    append(answer);
    Q_EMIT refreshRequested();
    scrollAfter(kAnswerScrollDelayMs);
}

// ---- the streamed answer --------------------------------------------------------

void AiHelperController::aiChatListener() {
    m_channel.addPermanentSubscribe(kStreamEvent, this, [this](const SendResponseModel& push) {
        // Only pushes with code 100 carry a piece; others are ignored, as is content that is not a
        // JSON object.
        if (push.code != 100) return;
        const std::optional<QVariantMap> content = contentMap(push);
        if (!content) return;
        syncStreamDate(SyncAiChatStreamModel::fromJson(*content));
    });
}

void AiHelperController::syncStreamDate(const SyncAiChatStreamModel& piece) {
    // The local pointer keeps the answer at hand after m_pendingAnswer is reset below.
    const std::shared_ptr<AiMsgModel> answer = m_pendingAnswer;
    // Pieces for another dialogue or another answer are dropped, and so are those that come after
    // a stop, since finishing an answer clears m_pendingAnswer.
    if (!answer || piece.dialogueId != m_chatModel.uniqueId || piece.uniqueId != answer->uniqueId) return;
    if (!piece.isLast()) return answer->syncChatStream(piece);
    inquiryType.set(AiInquiryType::aiStreamEnd);
    m_pendingAnswer.reset();
    // stopShowTxt goes on only if the answer's progress is aiStreamEnd or aiTypeStop. Nothing here
    // sets it, so this last call has to leave it at aiStreamEnd for the answer to be saved.
    answer->syncChatStream(piece);
    finishAnswer(answer);
}

// The step the answer's bubble would take: the text shown becomes the
// answer's text and the answer is finished. It belongs here, so an answer is
// saved whether or not a view shows it.
void AiHelperController::finishAnswer(const std::shared_ptr<AiMsgModel>& answer) {
    const QString shown = answer->liveText ? answer->liveText->value() : answer->message;
    answer->message = shown;
    stopShowTxt(answer, shown);
    // Released last, so a view that refreshes on the signal from stopShowTxt still finds the live
    // text. Without it, the answer's message is what counts.
    answer->liveText.reset();
}

// Before the reply, stopping turns the question into an error item; after it, the part received so
// far is kept as the answer. The request id is non-empty only in the first case, because
// onChatReply clears it.
void AiHelperController::stopAIMsg(const QString& text) {
    if (!inquiryAwait()) return;
    if (!m_pendingRequestId.isEmpty()) {
        m_channel.removeSubscribe(m_pendingRequestId);  // a late reply is dropped
        m_pendingRequestId.clear();
    }
    const std::shared_ptr<AiMsgModel> answer = m_pendingAnswer;
    if (!answer)
        upSendMsgError(text);
    else
        answer->progress = AiInquiryType::aiTypeStop;
    // This must come after upSendMsgError, which returns at once when the state is already
    // aiTypeStop. For an answer the state moves on to none in stopShowTxt; for a question without
    // a reply it stays here.
    inquiryType.set(AiInquiryType::aiTypeStop);
    eventBus().emit(kSystemMsgTypeEvent, int(AiInquiryType::aiTypeStop));
    if (answer) finishAnswer(answer);
    Q_EMIT refreshRequested();
}

void AiHelperController::stopShowTxt(const std::shared_ptr<AiMsgModel>& answer, const QString& shownText) {
    if (!answer) return;
    const std::optional<AiInquiryType> progress = answer->progress;
    // An answer still streaming, or one already finished and set to none below, goes no further.
    // This is what makes repeated calls harmless to the stored row.
    if (progress != AiInquiryType::aiStreamEnd && progress != AiInquiryType::aiTypeStop) return;
    if (progress == AiInquiryType::aiTypeStop && isOnline()) {
        // unique_id is the dialogue's id, not the answer's. stop_index counts UTF-16 units: two
        // Chinese characters and one emoji outside the basic plane give 4.
        const QJsonObject stop{{QStringLiteral("unique_id"), m_chatModel.uniqueId},
                               {QStringLiteral("stop_index"), int(shownText.size())}};
        ScokeSendExtension::sendModel(
            SocketSend::stop_chat, stop, this,
            [](const SendResponseModel& reply) {
                LogUtils::i(QStringLiteral("stop_chat 回复 code=%1").arg(reply.code.value_or(0)));
            },
            QString(), {}, m_channel);
    }
    // After a normal end the pointer is already clear; after a stop it is cleared here, which
    // shuts out further pieces.
    if (m_pendingAnswer == answer) m_pendingAnswer.reset();
    answer->message = shownText;
    if (!tables().updateMsg(*answer)) LogUtils::e(QStringLiteral("AI 回答更新失败 =======> ") + answer->uniqueId);
    inquiryType.set(AiInquiryType::none);
    answer->progress = AiInquiryType::none;
    Q_EMIT refreshRequested();
}

void AiHelperController::upSendMsgError(const QString& text) {
    // Once stopped, a second error for the same question adds no second item.
    if (inquiryType.value() == AiInquiryType::aiTypeStop) return;
    inquiryType.set(AiInquiryType::aiTypeStop);
    removeWaitingItem();
    auto error = std::make_shared<AiMsgModel>(
        AiMsgModel::errorResponse(m_chatModel.uniqueId, text.isEmpty() ? kNetworkErrorText : text));
    // The error is stored as a message of the dialogue, so it is there again when the dialogue is
    // opened from the history.
    if (!tables().sendMsg(*error)) LogUtils::e(QStringLiteral("AI 错误消息存储失败 =======> ") + error->uniqueId);
    append(error);
    Q_EMIT refreshRequested();
}

void AiHelperController::netRecoverListener(const QVariant& value) {
    if (value.typeId() != QMetaType::Bool || value.toBool()) return;  // only a loss counts
    if (!inquiryAwait()) return;
    // No request id is cleared on this path. A late reply is still dropped, because upSendMsgError
    // has moved the state away from aiInquiry.
    if (!m_pendingAnswer)
        upSendMsgError(kNetworkText);
    else
        stopAIMsg(kNetworkText);
}

// ---- regenerate and save --------------------------------------------------------

void AiHelperController::resetMessage(const std::shared_ptr<AiMsgModel>& answer) {
    // A question and its answer share aiChatId and differ in uniqueId, which is how the question
    // is found. Unlike sendMsg, this refuses to run offline, before anything is removed.
    if (!answer || answer->aiChatId.isEmpty()) return;
    if (!isOnline()) return ToastUtil::showWarning(kNetworkText);
    if (!isIdleOrStopped()) return ToastUtil::showWarning(kResetBusyText);
    QList<int> pair;
    QString question;
    bool asked = false;
    for (int i = 0; i < m_messages.size(); ++i) {
        const std::shared_ptr<AiMsgModel> m = asMessage(m_messages.at(i));
        if (!m || m->aiChatId != answer->aiChatId) continue;
        pair << i;
        if (m->uniqueId != answer->uniqueId) {
            question = m->message;
            asked = true;
        }
    }
    // Checked before the first removal, so an answer whose question is not in the list stays where
    // it is.
    if (!asked) return LogUtils::e(QStringLiteral("重新生成找不到提问 =======> ") + answer->aiChatId);
    QStringList ids;
    // Removal runs from the back so that the remaining indexes stay valid. With the pair at 2 and
    // 3, item 3 goes first, then 2; the other way round, the answer would slip to 2 and index 3
    // would be wrong.
    for (auto it = pair.crbegin(); it != pair.crend(); ++it) {
        ids << asMessage(m_messages.at(*it))->uniqueId;
        removeAt(*it);
    }
    if (!tables().deleteMsg(ids)) LogUtils::e(QStringLiteral("重新生成删除消息失败 =======> ") + answer->aiChatId);
    // The question text was copied out above, so it outlives the removed item. sendMsg makes a new
    // question message from it, and the 1 marks the request as a repeat.
    sendMsg(question, 1);
}

void AiHelperController::insertNote(const AiMsgModel& answer, Completion<> done) {
    // Reports the end on the early exits. It refers to done, so it must not be used once done has
    // been moved to the saver.
    const auto finish = [&done] {
        if (done) done();
    };
    if (!isIdleOrStopped()) {
        ToastUtil::showWarning(kBusyText);
        return finish();
    }
    ContentItem item;
    item.insert = answer.message.isNull() ? QStringLiteral("") : answer.message;
    const std::optional<ContentBean> note =
        ModelCreator::createContentModel(QVariantList{item.toJson().toVariantMap()}, Cons::patterns());
    AiNoteSaver* saver = ServiceRegistry::find<AiNoteSaver>();
    if (!note || !saver) {
        LogUtils::e(QStringLiteral("AI 回答保存为笔记失败 =======> ") + answer.uniqueId);
        return finish();
    }
    saver->createNewNote(*note, std::move(done));
}

// ---- history --------------------------------------------------------------------

void AiHelperController::openHistoryDialog() {
    if (inquiryAwait()) return ToastUtil::showWarning(kBusyText);
    setHistoryShow(true);
}

void AiHelperController::closeHistoryDialog() { setHistoryShow(false); }

void AiHelperController::setHistoryShow(bool show) {
    historyShow.set(show);
    Q_EMIT refreshRequested();
}

void AiHelperController::selectHistoryChat(const AiChatModel& dialogue) {
    if (inquiryAwait()) return ToastUtil::showWarning(kBusyText);
    setHistoryShow(false);
    // The dialogue is set first because upHistoryChat loads the messages by its uniqueId.
    m_chatModel = dialogue;
    upHistoryChat();
}

void AiHelperController::upHistoryChat() {
    QList<AiChatItem> items;
    // Each message gets its own shared object, and the view receives one reset instead of a signal
    // per row.
    for (const AiMsgModel& m : tables().queryChatList(m_chatModel.uniqueId)) items << std::make_shared<AiMsgModel>(m);
    resetMessages(items);
    Q_EMIT refreshRequested();
}

void AiHelperController::delHistoryChat(const AiChatModel& dialogue) {
    if (inquiryAwait()) return ToastUtil::showWarning(kBusyText);
    if (dialogue.uniqueId == m_chatModel.uniqueId) newAIChat();
}

void AiHelperController::deleteHistoryChat(const AiChatModel& dialogue, Completion<bool> done) {
    ScokeSendExtension::sendModel(
        SocketSend::delete_chat, {{QStringLiteral("unique_id"), dialogue.uniqueId}}, this,
        [this, dialogue, done](const SendResponseModel& reply) {
            // A dialogue the service never registered has nothing there to
            // delete: it goes whatever the answer. (It is asked all the same:
            // a registration whose reply was lost may have reached it.)
            const bool gone = reply.code == 200 || !tables().isDialogueSynced(dialogue);
            // The local rows are deleted only if gone is true. A reply of 500 for a registered
            // dialogue leaves them and reports false; the same reply for one never registered
            // still deletes them.
            const bool deleted = gone && tables().deleteDialogue(dialogue);
            if (!deleted) ToastUtil::showError(kDeleteFailedText);
            else delHistoryChat(dialogue);
            if (done) done(deleted);
        },
        QString(), {}, m_channel);
}

void AiHelperController::disposeResources() {
    // Last: removing it destroys this controller.
    if (ServiceRegistry::isRegistered<AiHelperController>() && ServiceRegistry::find<AiHelperController>() == this)
        ServiceRegistry::remove<AiHelperController>();
}

// ---- the message list -----------------------------------------------------------

void AiHelperController::resetMessages(QList<AiChatItem> items) {
    // Here and in the helpers below the list changes before the signal, so a slot that reads
    // messages() sees the new content.
    m_messages = std::move(items);
    Q_EMIT messagesReset();
}

void AiHelperController::append(AiChatItem item) {
    m_messages.append(std::move(item));
    Q_EMIT messageInserted(int(m_messages.size() - 1));
}

void AiHelperController::removeAt(int index) {
    m_messages.removeAt(index);
    Q_EMIT messageRemoved(index);
}

void AiHelperController::removeWaitingItem() {
    // The type test makes this harmless when no question is waiting, as when the last item is an
    // answer.
    if (!m_messages.isEmpty() && m_messages.last()->getMsgType() == AiMsgType::wait_hint)
        removeAt(int(m_messages.size() - 1));
}

void AiHelperController::scrollAfter(int ms) {
    AppTimer::singleShot(ms, this, [this] {
        // The callback is looked up when the timer fires, so a pane that registered in the
        // meantime is the one scrolled.
        if (locationBottomCall) locationBottomCall();
    });
}
