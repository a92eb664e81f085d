#pragma once

#include "ai_helper/ai_chat_model.h"

#include <QWidget>
#include <functional>

class QPushButton;

// The question before a dialogue is deleted, laid over the history: a dim
// layer (a click on it cancels) and a box with "取消" and "确认".
class HistoryDeleteDialogWidget : public QWidget {
    Q_OBJECT
public:
    static inline const QString kQuestion = QStringLiteral("您确定要删除此对话吗？");

    HistoryDeleteDialogWidget(std::function<void()> onCancel, std::function<void(const AiChatModel&)> onConfirm,
                              AiChatModel dialogue, QWidget* parent);

    const AiChatModel& dialogue() const { return m_dialogue; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }
    QWidget* box() const { return m_box; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<void()> m_onCancel;
    std::function<void(const AiChatModel&)> m_onConfirm;
    AiChatModel m_dialogue;
    QWidget* m_box = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
};
