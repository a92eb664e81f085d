#pragma once

#include "beans/content_bean.h"

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class RecycleContentController;

namespace recycle {

// One binned note: the header (creation time, "..." menu), the body by the
// note's type and the bodies of its follow-up records. A hovered card shows
// a soft shadow.
class RecycleCard : public QFrame {
    Q_OBJECT
public:
    RecycleCard(const ContentBean& note, RecycleContentController& controller, QWidget* parent = nullptr);

    const ContentBean& note() const { return m_note; }
    // Shows the note as the controller now has it (its playing flag).
    void refresh(const ContentBean& note);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* header();
    QWidget* body(const ContentBean& note);

    ContentBean m_note;
    RecycleContentController& m_controller;
    QList<QWidget*> m_voiceBars;
};

// The recycle bin's list. It owns the page's RecycleContentController,
// registered in the service registry while the list lives, so every opening
// of the bin purges and starts again at page 1. Cards are made only for the
// notes a page adds (200 at most at a time), so the list stays quick however
// many notes the bin holds.
class ContentList : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<RecycleContentController>()>;
    // A controller on the process channel and player unless a factory is
    // given (tests).
    explicit ContentList(Factory factory = {}, QWidget* parent = nullptr);
    ~ContentList() override;

    RecycleContentController& controller() const;
    QScrollArea* scrollArea() const { return m_scroll; }
    int cardCount() const { return int(m_cards.size()); }
    RecycleCard* card(const QString& key) const { return m_cards.value(key); }
    bool showsEmptyView() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void append(int from);
    void remove(const QString& key);
    void refresh(const QString& key);
    void showState();
    void onScrolled(int value);

    // Owned by the service registry; a registry cleared at sign-out takes it.
    QPointer<RecycleContentController> m_controller;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column = nullptr;
    QHash<QString, RecycleCard*> m_cards;
};

}  // namespace recycle
