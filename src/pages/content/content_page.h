#pragma once

#include <QPointer>
#include <QWidget>

class ContentController;
class ContentList;
class ContentListController;

// The centre column of the notes page: room for the floating top bar, then
// the note list. It registers the list's controller when created.
class ContentRight : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTopBarSpace = 40;

    explicit ContentRight(QWidget* parent = nullptr);
    ContentList* list() const { return m_list; }

private:
    ContentList* m_list = nullptr;
};

// The notes page at "/home". Its start opens the WebSocket channel and
// registers the page's controller unless one is registered; its end deletes
// the page controllers. The tag pane and the AI pane join it later.
class ContentPage : public QWidget {
    Q_OBJECT
public:
    explicit ContentPage(QWidget* parent = nullptr);
    ~ContentPage() override;

    ContentRight* centre() const { return m_centre; }
    ContentList* list() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<ContentController> m_controller;
    ContentRight* m_centre = nullptr;
    bool m_registeredHere = false;  // a controller this page registered gets its ready step
    bool m_readyQueued = false;
};
