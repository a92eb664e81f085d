#pragma once

#include "beans/content_bean.h"
#include "pages/content/widget/card/card_actions.h"
#include "pages/content/widget/card/note_body_renderer.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list/card_pointer.h"
#include "pages/content/widget/content_list/note_list_view.h"

#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>

class AppTimer;
class DropMenuWidget;
class QMenu;
class ContentListController;
class EmptyView;
class NoteListDelegate;
class NoteListModel;
class PullIndicator;

// The note list of the notes page's centre column. Reversed like a chat:
// the newest note stands at the bottom, older notes above it; pulling up at
// the bottom refreshes, reaching the top loads the next older page, and
// the rows in view stay in place while older rows arrive above them. Rows
// are painted by a delegate as note cards (CustomCard), whose buttons,
// double click and menus the list's CardPointer handles; only the row
// under the pointer has a live text view, the "..." menu and the context
// menu exist while they are open, and only the note edited in place has a
// widget (its editor).
class ContentList : public NoteListView {
    Q_OBJECT
public:
    // Builds the editor row of a note (EditContent unless set); `close` ends
    // the edit without a change.
    using EditorFactory = std::function<QWidget*(const ContentBean& note, std::function<void()> close, QWidget* parent)>;

    static constexpr int kReleaseMs = 250;       // a wheel pull ends this long after its last step
    static constexpr double kWheelStepPx = 40;   // pull distance of one wheel notch

    // The page's controllers are the registered ones unless given; the body
    // renderer is the rich one (the read-only note text) unless given.
    explicit ContentList(ContentController* page = nullptr, ContentListController* listVm = nullptr,
                         std::unique_ptr<NoteBodyRenderer> renderer = {}, QWidget* parent = nullptr);
    ~ContentList() override;

    NoteListModel* noteModel() const { return m_model; }
    NoteListDelegate* noteDelegate() const { return m_delegate; }
    PullIndicator* header() const { return m_header; }
    PullIndicator* footer() const { return m_footer; }
    EmptyView* emptyView() const { return m_empty; }
    QWidget* liveView() const { return m_live; }
    QWidget* editorRow() const { return m_editor; }
    void setEditorFactory(EditorFactory factory);
    // Where the cards' questions and keys go (the card operations by default).
    void setCardActions(CardActions actions);
    // The open "..." menu and right-click menu, if any.
    DropMenuWidget* dropMenu() const;
    QMenu* contextMenu() const;

    // The user pulls past an end by `distance` px; releasePull() ends the
    // pull (the wheel does the same after kReleaseMs without a step).
    void pullAtNewestEnd(double distance);
    void pullAtOldestEnd(double distance);
    void releasePull();

    void scrollToNewest();
    bool isAtNewestEnd() const;
    // Frames the viewport painted so far.
    int paintedFrames() const { return m_frames; }
    // Rebuilds the rows of these keys: each is measured again and repainted.
    void rebuildRows(const QStringList& keys);

Q_SIGNALS:
    void framePainted();

protected:
    void doItemsLayout() override;
    void laidOut() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateEditorGeometries() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Anchor {
        bool pending = false;
        bool newestEnd = false;  // stay at the newest end
        QString key;             // else keep this row's top where it was
        int top = 0;
    };
    void captureAnchor();
    void restoreAnchor();
    void onScrolled(int value);
    void loadOlder(bool byPull);
    void finishLoad(ContentController::LoadResult loaded);
    void refreshNewest();
    void armRelease();
    void measureRows(const QList<int>& rows, bool forget, bool keepLive = false);
    void queueAutoLoad();
    void relayoutKeepingView();
    void flushRebuilds();
    void onModelReset();
    void syncEditor(const QList<int>& rows, bool all);
    static int editorHeight(QWidget* editor);
    void followEditorHeight();
    void showLiveView(const QModelIndex& index);
    void dropLiveView();
    void watchLive(QWidget* widget);
    LiveTextHooks liveHooks(const QModelIndex& index);

    void placeOverlays();
    void updateEmpty();

    QPointer<ContentController> m_page;
    QPointer<ContentListController> m_listVm;
    std::unique_ptr<NoteBodyRenderer> m_renderer;
    NoteListModel* m_model = nullptr;
    NoteListDelegate* m_delegate = nullptr;
    EmptyView* m_empty = nullptr;
    PullIndicator* m_header = nullptr;
    PullIndicator* m_footer = nullptr;
    QPointer<QWidget> m_live;
    QString m_liveKey;
    QPointer<QWidget> m_editor;
    QString m_editorKey;
    EditorFactory m_editorFactory;
    Anchor m_anchor;
    bool m_layoutPending = true;
    QSet<QString> m_pendingRebuilds;
    bool m_rebuildQueued = false;
    double m_headerPull = 0;
    double m_footerPull = 0;
    std::unique_ptr<AppTimer> m_releaseTimer;
    int m_frames = 0;
    bool m_loading = false;
    bool m_autoLoadQueued = false;
    CardPointer* m_pointer = nullptr;
};
