#pragma once

#include <QWidget>

class AppRouter;
class QLabel;

// The router of the window a view is in: the one given to its page, else the
// one owned by the nearest ancestor (the main window owns it). nullptr when
// the view is in no routed window.
AppRouter* routerOf(const QWidget* view);

// The frame of every settings page: the child page inside the shared card
// (BaseContainer). A press anywhere in the frame that no control took ends
// name editing ("editName").
class SetBase : public QWidget {
    Q_OBJECT
public:
    explicit SetBase(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* m_child;
};

// The title row of the settings sub-pages: the back arrow and the title; a
// click on either goes back to the page before.
class TitleWidget : public QWidget {
    Q_OBJECT
public:
    explicit TitleWidget(const QString& title, QWidget* parent = nullptr);
    QString title() const;
    // What a click on the arrow or the title does.
    void back();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* m_title;
};
