#pragma once

#include "ai_helper/ai_sync_models.h"
#include "utils/observable.h"

#include <QFrame>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class BuildText;
class QLabel;
class QVBoxLayout;
class SvgIcon;

// A preset question of the greeting card: its title, green while the pointer
// is over any row of the same title, and the arrow at its right.
class AiHintRow : public QFrame {
    Q_OBJECT
public:
    AiHintRow(const QString& title, Observable<std::optional<QString>>& hovered, std::function<void()> onTap,
              QWidget* parent = nullptr);
    QString title() const { return m_title; }
    QLabel* label() const { return m_label; }
    QColor color() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintState();

    QString m_title;
    Observable<std::optional<QString>>& m_hovered;
    std::function<void()> m_onTap;
    QLabel* m_label;
    SvgIcon* m_arrow;
};

// The greeting card at the head of a new dialogue: the assistant's name, its
// introduction and the preset questions; a click on a question asks exactly
// its title through onSend, on the next turn of the event loop. When made, it asks the configuration store for
// the model's current questions and shows them if they come while it lives.
class AiSystemHintWidget : public QWidget {
    Q_OBJECT
public:
    // The controller's sendMsg: the question, regenerate, the finish callback.
    using OnSend = std::function<void(const QString& text, int regenerate, std::function<void()> sendFinishCall)>;

    static inline const QString kDefaultTitle = QStringLiteral("👋 您好，我是Vexa，您的个人助理");
    static inline const QString kDefaultContent =
        QStringLiteral("无论您需要阅读笔记还是获取灵感，我都在这里帮您！您可以这样问我");
    static inline const QString kArrowIcon = QStringLiteral("assets/svg/ic_ai_hint_arrow.svg");

    // `refresh` false leaves the questions as given (no request).
    AiSystemHintWidget(OnSend onSend, AiModelConfig config, QWidget* parent = nullptr, bool refresh = true);

    QString hintTitleTxt() const;
    QString hintContentTxt() const;
    QList<AiHintConfig> dataList() const;

    // The title of the question under the pointer, or none.
    Observable<std::optional<QString>> hoveredQuestion;

    // Takes a new list of preset questions and redraws the rows.
    void setHintList(const QList<AiHintConfig>& hints);
    void ask(const QString& title);

    QLabel* titleLabel() const { return m_title; }
    BuildText* content() const { return m_content; }
    QList<AiHintRow*> rows() const { return m_rows; }

private:
    void rebuildRows();

    OnSend m_onSend;
    AiModelConfig m_config;
    QLabel* m_title;
    BuildText* m_content;
    QVBoxLayout* m_rowColumn;
    QList<AiHintRow*> m_rows;
};
