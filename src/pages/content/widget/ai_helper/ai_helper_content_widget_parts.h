#pragma once

#include "utils/observable.h"

#include <QPlainTextEdit>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <optional>

class AiHelperController;
class QLabel;
class QVBoxLayout;

// The 5 px strip at the pane's left edge: a horizontal drag reports each
// movement, and its end.
class AiResizeHandle : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 5;
    explicit AiResizeHandle(QWidget* parent = nullptr);

Q_SIGNALS:
    void dragged(double dx);
    void dragEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<double> m_lastX;
};

// A tappable button of the pane whose hover look follows an observable flag
// (the controller's), so that hovering repaints this button alone.
class AiPaneButton : public QWidget {
    Q_OBJECT
public:
    enum class Look { outlined, icon, pill, send };
    AiPaneButton(Look look, const QString& asset, const QString& text, Observable<bool>* hover,
                 std::function<void()> onTap, QWidget* parent = nullptr);
    ~AiPaneButton() override;

    QString text() const { return m_text; }
    bool hovered() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHover(bool hover);

    Look m_look;
    QString m_asset;
    QString m_text;
    Observable<bool>* m_hover;
    bool m_ownHover = false;
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

// The question field: plain text of at most `limit` characters (an insert
// beyond it is cut, as typed), the main Enter without Shift asks for sending
// and is consumed; Shift+Enter and the keypad's Enter insert a line break.
class AiInputEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit AiInputEdit(int limit, QWidget* parent = nullptr);
    int limit() const { return m_limit; }

Q_SIGNALS:
    void sendRequested();
    void focusChanged(bool focused);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void cutToLimit(int position, int added);

    int m_limit;
    bool m_cutting = false;
};

// The message column: one widget per item of the controller's list, built
// by AiMsgItemBuilder, inserted and removed as the list changes, so a
// streaming answer's widget lives on while it is scrolled out of sight.
class AiMsgColumn : public QScrollArea {
    Q_OBJECT
public:
    explicit AiMsgColumn(AiHelperController& controller, QWidget* parent = nullptr);
    int itemCount() const { return int(m_items.size()); }
    QWidget* itemAt(int index) const { return m_items.value(index); }

private:
    void reset();
    void insertAt(int index);
    void removeAt(int index);
    void drop(QWidget* item);

    AiHelperController& m_controller;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    QList<QWidget*> m_items;
};
