#pragma once

#include "ai_helper/ai_helper_controller.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class AiHistoryRecordWidget;
class AiInputEdit;
class AiMsgColumn;
class AiPaneButton;
class AiResizeHandle;
class QLabel;
class QPropertyAnimation;
class SvgIcon;

// The AI chat's pane: title bar, message column, stop button and question
// field, over which the history lies while the controller's history flag is
// set. It is the view of AiHelperController, which it starts and which
// outlives it: a new pane finds the dialogue as it was.
//
// There is one pane at a time (instance()). Beside the notes it carries a
// resize handle and is buildWidth wide; in the bottom sheet (isDialog) it
// takes the sheet's width and gets a back button.
class AiHelperContentWidget : public QWidget {
    Q_OBJECT
public:
    static inline const QString kWidthKey = QStringLiteral("AI_WIDTH");
    static inline const QString kTitle = QStringLiteral("ParvokAI助手");
    static inline const QString kEmptyText = QStringLiteral("请先确认输入内容！");
    static inline const QString kBusyText = QStringLiteral("有问题暂未结束！");
    static inline const QString kTooOftenText = QStringLiteral("问答过于频繁，请稍等！");
    static constexpr int kInputMaxHeight = 124;
    static constexpr int kScrollMs = 200;

    // The shared pane: made on the first call; later calls give the same
    // widget the new callback and place, and start its state afresh (an
    // empty question, the stored width).
    static AiHelperContentWidget* instance(std::function<void()> callback, bool isDialog = false);
    // The pane if one exists.
    static AiHelperContentWidget* current();
    // Ends the chat: the pane goes, and the controller when one is
    // registered and a pane was ever made. Signing out calls it.
    static void disposeInstance();

    ~AiHelperContentWidget() override;

    bool isDialog() const { return m_isDialog; }
    // The side pane's width without its handle; none in the bottom sheet.
    std::optional<double> buildWidth() const { return m_buildWidth; }
    // What the pane needs beside the notes: handle and main box.
    int sideWidth() const;
    AiHelperController* controller() const { return m_controller; }

    // The pane's send step (the send button and Enter): refuses, in this
    // order, an empty question, a running one, a send too soon after a rate
    // limit, and no network; otherwise asks.
    void sendMsgTap();
    // Scrolls the column to its end in 200 ms unless it is there.
    void locationBottomCall();

    AiInputEdit* input() const { return m_input; }
    QLabel* counter() const { return m_counter; }
    AiPaneButton* sendButton() const { return m_send; }
    AiPaneButton* stopButton() const { return m_stop; }
    AiPaneButton* newChatButton() const { return m_newChat; }
    AiPaneButton* historyButton() const { return m_history; }
    SvgIcon* backButton() const { return m_back; }
    QLabel* titleLabel() const { return m_title; }
    AiResizeHandle* resizeHandle() const { return m_handle; }
    AiMsgColumn* messageColumn() const { return m_column; }
    AiHistoryRecordWidget* historyOverlay() const { return m_overlay; }
    QPropertyAnimation* scrollAnimation() const { return m_scroll; }

Q_SIGNALS:
    // The back button or the title in the bottom sheet.
    void closeSheetRequested();
    void sideWidthChanged(int width);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AiHelperContentWidget(std::function<void()> callback, bool isDialog);
    void start();
    void restart(std::function<void()> callback, bool isDialog);
    QWidget* buildTitleBar(QWidget* parent);
    QWidget* buildListArea(QWidget* parent);
    QWidget* buildInputArea(QWidget* parent);
    void applyPlace();
    void applyWidth();
    void onDragged(double dx);
    void onDragEnded();
    void onTextChanged();
    void refresh();
    void placeStopButton();
    void placeCounter();
    void showHistory(bool show);
    void updateInputBorder();

    std::function<void()> m_callback;
    bool m_isDialog = false;
    std::optional<double> m_buildWidth;
    QPointer<AiHelperController> m_controller;

    AiResizeHandle* m_handle = nullptr;
    QWidget* m_main = nullptr;
    SvgIcon* m_back = nullptr;
    QLabel* m_title = nullptr;
    AiPaneButton* m_newChat = nullptr;
    AiPaneButton* m_history = nullptr;
    QWidget* m_listArea = nullptr;
    AiMsgColumn* m_column = nullptr;
    AiPaneButton* m_stop = nullptr;
    QWidget* m_inputArea = nullptr;
    AiInputEdit* m_input = nullptr;
    QLabel* m_counter = nullptr;
    AiPaneButton* m_send = nullptr;
    AiHistoryRecordWidget* m_overlay = nullptr;
    QPropertyAnimation* m_scroll = nullptr;
    bool m_inputFocused = false;
};
