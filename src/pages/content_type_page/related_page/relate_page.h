#pragma once

#include "beans/content_bean.h"
#include "utils/event_bus.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class RelateContentLeft;
class RelateContentLeftController;
class RelateContentRightController;
class RelateContentRight;
class RelateHeader;
class RelatePage;

// The open dialog's logic: makes and registers both pane controllers (the
// left first: the right finds it in the registry), follows
// "relatePageUpdate" and closes the dialog when its first note is deleted.
class RelatePageState : public QObject {
    Q_OBJECT
public:
    explicit RelatePageState(const ContentBean& firstNote, QObject* parent = nullptr);
    ~RelatePageState() override;

    const ContentBean& firstNote() const { return m_firstNote; }
    // Shows another note in both panes; the first note stays the one the
    // dialog compares with.
    void updateContent(const ContentBean& note);
    void onPageUpdate(const QVariant& argument);
    void dispose();

Q_SIGNALS:
    void closeRequested();

private:
    ContentBean m_firstNote;
    QPointer<RelateContentLeftController> m_left;
    QPointer<RelateContentRightController> m_right;
    EventBus::Token m_token = 0;
    bool m_disposed = false;
};

// The dialog's view: the header above the two panes, on a white panel that
// leaves 40 px of the window free at the left, top and right.
class RelatePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 40;

    RelatePage(const ContentBean& note, std::function<void(RelatePageState*)> onStarted, QWidget* parent = nullptr);
    ~RelatePage() override;

    RelatePageState* state() const { return m_state; }
    RelateHeader* header() const { return m_header; }
    RelateContentLeft* left() const { return m_left; }
    RelateContentRight* right() const { return m_right; }
    QWidget* panel() const { return m_panel; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RelatePageState* m_state;
    QWidget* m_panel;
    RelateHeader* m_header;
    RelateContentLeft* m_left;
    RelateContentRight* m_right;
};
