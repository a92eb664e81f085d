#pragma once

#include "ai_helper/ai_chat_model.h"
#include "pages/content/widget/ai_helper/history_delete_dialog_widget.h"
#include "utils/async.h"
#include "utils/observable.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;
class SvgIcon;

// One dialogue of the history: its title on one line, its creation time and
// the delete icon; grey while the pointer is over it.
class AiHistoryRow : public QWidget {
    Q_OBJECT
public:
    AiHistoryRow(const AiChatModel& dialogue, Observable<std::optional<qint64>>& hovered,
                 Observable<std::optional<qint64>>& hoveredDelete, QWidget* parent);

    const AiChatModel& dialogue() const { return m_dialogue; }
    qint64 rowId() const { return m_dialogue.id.value_or(-1); }
    SvgIcon* deleteIcon() const { return m_trash; }
    QString titleText() const;

Q_SIGNALS:
    void selected(const AiChatModel& dialogue);
    void deleteAsked(const AiChatModel& dialogue);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AiChatModel m_dialogue;
    Observable<std::optional<qint64>>& m_hovered;
    Observable<std::optional<qint64>>& m_hoveredDelete;
    QLabel* m_title = nullptr;
    QLabel* m_time = nullptr;
    SvgIcon* m_trash = nullptr;
};

// The history of AI dialogues laid over the pane: a dim layer (a click on it
// closes) and a panel 77 px below the top with "历史问答（N）" and every
// titled dialogue, most recently updated first. A row opens its dialogue;
// its delete icon asks first, then deletes on the server and here.
class AiHistoryRecordWidget : public QWidget {
    Q_OBJECT
public:
    // Deletes the dialogue on the server, then here; tells whether both
    // happened (and shows why not).
    using Deleter = std::function<void(const AiChatModel&, Completion<bool>)>;
    static constexpr int kPanelTop = 77;
    static inline const QString kTitle = QStringLiteral("历史问答");

    AiHistoryRecordWidget(std::function<void()> onClose, std::function<void(const AiChatModel&)> onDeleted,
                          std::function<void(const AiChatModel&)> onSelected, Deleter deleter,
                          QWidget* parent = nullptr);
    ~AiHistoryRecordWidget() override;

    const QList<AiChatModel>& dialogues() const { return m_dialogues; }
    QString titleText() const;
    QList<AiHistoryRow*> rows() const { return m_rows; }
    QWidget* panel() const { return m_panel; }
    SvgIcon* closeIcon() const { return m_close; }
    HistoryDeleteDialogWidget* confirmDialog() const { return m_confirm; }
    const std::optional<AiChatModel>& awaitingDelete() const { return m_awaiting; }

    // Asks the server to delete the dialogue, then deletes it here.
    void submitDeleteItem(const AiChatModel& dialogue);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadData();
    void rebuildRows();
    void askDelete(const AiChatModel& dialogue);
    void cancelDelete();
    // After a successful deletion: the dialogue's row leaves the list.
    void delDBUpPage(const AiChatModel& dialogue);
    void updateTitle();

    std::function<void()> m_onClose;
    std::function<void(const AiChatModel&)> m_onDeleted;
    std::function<void(const AiChatModel&)> m_onSelected;
    Deleter m_deleter;
    QList<AiChatModel> m_dialogues;
    Observable<std::optional<qint64>> m_hovered;
    Observable<std::optional<qint64>> m_hoveredDelete;
    std::optional<AiChatModel> m_awaiting;
    bool m_deleting = false;

    QWidget* m_panel = nullptr;
    QLabel* m_title = nullptr;
    SvgIcon* m_close = nullptr;
    QVBoxLayout* m_list = nullptr;
    QList<AiHistoryRow*> m_rows;
    QPointer<HistoryDeleteDialogWidget> m_confirm;
};
