#pragma once

#include "ai_helper/ai_chat_model.h"
#include "ai_helper/ai_enums.h"
#include "ai_helper/ai_msg_model.h"
#include "ai_helper/ai_sync_models.h"
#include "utils/async.h"
#include "utils/observable.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class SocketManagerUtil;
struct SendResponseModel;

using AiChatItem = std::shared_ptr<BaseChatAIModel>;

// The AI chat about the user's notes, without any widget: the dialogue shown
// and its message list, registering dialogues ("create_dialogue"), asking
// ("chat"), building the answer from the pushed pieces ("sync_stream_chat"),
// stopping ("stop_chat"), regenerating, saving an answer as a note, the
// history, and what a lost network does.
//
// The controller finishes every answer itself, when its last piece comes or
// when it is stopped, and saves it; the views only bind to it: the message
// list's signals, inquiryType, historyShow, and each streaming answer's live
// text (AiMsgModel::liveText).
//
// Busy (inquiryAwait) means a question waits for its reply or its answer
// streams; while busy, new dialogues, the history and a second question are
// refused with kBusyText.
class AiHelperController : public QObject {
    Q_OBJECT
public:
    static inline const QString kBusyText = QStringLiteral("AI 生成答案中，暂无法操作，请先停止回答");
    static inline const QString kNetworkText = QStringLiteral("您可能未接入网络，AI 无法生成回答，请检查网络连接情况");
    static inline const QString kNetworkErrorText =
        QStringLiteral("您可能未接入网络，AI 无法生成回答，请检查网络连接情况再尝试哦");
    static inline const QString kStopText = QStringLiteral("您已手动停止！");
    static inline const QString kResetBusyText = QStringLiteral("询问或回复中请稍后！");
    static inline const QString kMessageErrorText = QStringLiteral("消息异常");
    static inline const QString kDeleteFailedText = QStringLiteral("删除操作失败！");
    // Announced with AiInquiryType::aiTypeStop (as an int) when an answer is stopped.
    static inline const QString kSystemMsgTypeEvent = QStringLiteral("app_ai_helper_system_msg_type");
    static inline const QString kStreamEvent = QStringLiteral("sync_stream_chat");
    // How long sending stays refused after a 429 reply.
    static constexpr qint64 kRateLimitWaitMs = 10'000;
    static constexpr int kSendScrollDelayMs = 100;
    static constexpr int kAnswerScrollDelayMs = 50;
    static constexpr double kMinWidth = 330;
    static constexpr int kInputLimit = 500;

    explicit AiHelperController(SocketManagerUtil* channel = nullptr, QObject* parent = nullptr);
    ~AiHelperController() override;

    // The pane's lookup: registers the controller's factory once and finds
    // it; the first lookup makes it and runs onInit. The pane's scroll step
    // replaces the one given before.
    static AiHelperController* registerInstance(std::function<void()> scrollToBottom = {},
                                                std::function<void()> hostCallback = {});
    // Listens for "netRecover" and the pushed pieces, then starts a dialogue.
    void onInit();

    Observable<AiInquiryType> inquiryType{AiInquiryType::none};
    Observable<bool> historyShow{false};
    // Hover flags of the pane's buttons and its input, and the input text at
    // the limit: the pane's own state, kept here so that it outlives the pane.
    Observable<bool> newChatHover{false};
    Observable<bool> sendHover{false};
    Observable<bool> inputHover{false};
    Observable<bool> stopHover{false};
    Observable<QString> limitText{QStringLiteral("")};
    // Scrolls the pane's list to its end; called 100 ms after a send and 50 ms
    // after an answer is shown. The host's callback is kept and never called.
    std::function<void()> locationBottomCall;
    std::function<void()> hostCallback;

    bool inquiryAwait() const;
    // Whether the pane may send now: not while the wait after a 429 lasts.
    bool isClickSendBtn() const;
    const AiChatModel& chatModel() const { return m_chatModel; }
    const QList<AiChatItem>& messages() const { return m_messages; }
    std::shared_ptr<AiMsgModel> pendingAnswer() const { return m_pendingAnswer; }
    const QString& pendingRequestId() const { return m_pendingRequestId; }
    std::optional<qint64> rateLimitTime() const { return m_rateLimitTime; }
    double width() const { return m_width; }
    int inputLimit() const { return kInputLimit; }
    // The stored pane width ("AI_WIDTH", 330 when absent), at least 330.
    void setWidth();

    void newAIChat();
    // Asks the question in the dialogue shown; regenerate 1 asks it again.
    // sendFinishCall runs once the question is taken, and again when its
    // answer arrives.
    void sendMsg(const QString& text, int regenerate = 0, std::function<void()> sendFinishCall = {});
    // Stops the question or the answer in progress; text is the error shown
    // when the reply has not come yet. Does nothing while idle.
    void stopAIMsg(const QString& text);
    // Finishes an ended or stopped answer with the text shown for it: tells
    // the server where a stopped answer was cut ("stop_chat", its length in
    // UTF-16 units) and saves the row. Once per answer; later calls do nothing.
    void stopShowTxt(const std::shared_ptr<AiMsgModel>& answer, const QString& shownText);
    // Removes the answer and its question (list and rows) and asks again.
    void resetMessage(const std::shared_ptr<AiMsgModel>& answer);
    // Saves the answer's text as a new note through the registered AiNoteSaver.
    void insertNote(const AiMsgModel& answer, Completion<> done = {});

    void openHistoryDialog();
    void closeHistoryDialog();
    void setHistoryShow(bool show);
    void selectHistoryChat(const AiChatModel& dialogue);
    // After a dialogue was deleted: a new dialogue when it was the one shown.
    void delHistoryChat(const AiChatModel& dialogue);
    // Deletes the dialogue on the server ("delete_chat"), then here; done
    // tells whether both happened ("删除操作失败！" otherwise).
    void deleteHistoryChat(const AiChatModel& dialogue, Completion<bool> done = {});

    // Ends the controller: it leaves the registry, which destroys it.
    void disposeResources();

Q_SIGNALS:
    void messagesReset();
    void messageInserted(int index);
    void messageRemoved(int index);
    // The view should read the controller again (states, flags, the list).
    void refreshRequested();

private:
    void initData();
    void syncDialogue(const AiChatModel& dialogue, bool forced);
    void sendMsgUpData(const std::shared_ptr<AiMsgModel>& question, const std::optional<AiChatModel>& titled);
    void onChatReply(const SendResponseModel& reply, const QString& requestId, const QString& dialogueId,
                     const QString& aiChatId, const std::function<void()>& sendFinishCall);
    void startSysBackMsg(const SyncAiChatModel& reply);
    void aiChatListener();
    void syncStreamDate(const SyncAiChatStreamModel& piece);
    void finishAnswer(const std::shared_ptr<AiMsgModel>& answer);
    void upSendMsgError(const QString& text);
    void netRecoverListener(const QVariant& value);
    void upHistoryChat();

    void resetMessages(QList<AiChatItem> items);
    void append(AiChatItem item);
    void removeAt(int index);
    void removeWaitingItem();
    void scrollAfter(int ms);
    bool isIdleOrStopped() const;

    SocketManagerUtil& m_channel;
    AiChatModel m_chatModel;
    QList<AiChatItem> m_messages;
    std::shared_ptr<AiMsgModel> m_pendingAnswer;
    QString m_pendingRequestId;
    std::optional<qint64> m_rateLimitTime;
    double m_width = kMinWidth;
};
