#pragma once

#include "ai_helper/ai_helper_controller.h"
#include "pages/content/widget/ai_helper/item_widgets/ai_bubble_parts.h"
#include "utils/event_bus.h"
#include "utils/observable.h"

#include <QPointer>
#include <QVariantAnimation>
#include <memory>
#include <optional>

class AiRelatedNotesWidget;
class QLabel;
class QScrollArea;
class SvgIcon;

// One action under an answer: its icon (and label for "保存到笔记"), green
// while hovered, grey otherwise, with the click cursor.
class AiActionButton : public QWidget {
    Q_OBJECT
public:
    AiActionButton(AiSystemFunEnum action, const QString& icon, const QString& label,
                   Observable<std::optional<AiSystemFunEnum>>& hovered, std::function<void()> onTap,
                   QWidget* parent = nullptr);
    AiSystemFunEnum action() const { return m_action; }
    QColor color() const;
    QLabel* label() const { return m_label; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintState();

    AiSystemFunEnum m_action;
    Observable<std::optional<AiSystemFunEnum>>& m_hovered;
    std::function<void()> m_onTap;
    SvgIcon* m_icon;
    QLabel* m_label = nullptr;
};

// An answer: its related notes, its text and the actions "保存到笔记", "复制"
// and "重新生成", at the left of the list on white.
//
// An answer still asked or streaming when the bubble is made is live: the
// bubble shows the answer's live text as it grows (with the waiting icon at
// its end), follows the list's end while it is near it, and ends the answer
// with exactly the text shown: when its last piece comes, or when the stop is
// announced on the bus (AiHelperController::kSystemMsgTypeEvent). A bubble
// made for a finished answer only shows its stored text.
class AiSystemMsgWidget : public AiBubbleRow {
    Q_OBJECT
public:
    static constexpr int kFollowDistance = 50;
    static constexpr int kFollowMs = 100;
    static inline const QString kWaitIcon = QStringLiteral("assets/svg/ic_ai_msg_wait.svg");

    AiSystemMsgWidget(std::shared_ptr<AiMsgModel> answer, AiHelperController& controller, QScrollArea* list,
                      QWidget* parent = nullptr);
    ~AiSystemMsgWidget() override;

    // Whether a list scrolled to `pixels` of `maxExtent` follows a growing
    // answer: less than 50 from its end, and not exactly at it.
    static bool followsStream(double pixels, double maxExtent);

    // The bubble's state.
    Observable<std::optional<AiSystemFunEnum>> hoverAction;
    Observable<bool> generating{false};
    const Observable<QString>& liveText() const { return *m_liveText; }
    bool isLive() const { return m_live; }

    const std::shared_ptr<AiMsgModel>& answer() const { return m_answer; }
    // The text as the bubble shows it now.
    QString shownText() const;
    // Runs an action as its tap does.
    void tapAction(AiSystemFunEnum action);

    BuildText* text() const { return m_text; }
    AiRelatedNotesWidget* relatedNotes() const { return m_notes; }
    AiActionButton* actionButton(AiSystemFunEnum action) const;
    // The running scroll to the list's end, or nullptr.
    QVariantAnimation* followAnimation() const { return m_follow; }

private:
    void buildView();
    QWidget* buildActions(QWidget* parent);
    void onLiveText();
    void onSystemMsgType(const QVariant& value);
    void stopStream();
    void endLive();
    void followList();
    void showText();
    bool showsStoredText() const;
    void recomputeGenerating();

    std::shared_ptr<AiMsgModel> m_answer;
    QPointer<AiHelperController> m_controller;
    QPointer<QScrollArea> m_list;
    std::shared_ptr<Observable<QString>> m_liveText;
    bool m_live = false;
    std::optional<EventBus::Token> m_busToken;
    BuildText* m_text = nullptr;
    AiRelatedNotesWidget* m_notes = nullptr;
    QList<AiActionButton*> m_actions;
    QPointer<QVariantAnimation> m_follow;
};
