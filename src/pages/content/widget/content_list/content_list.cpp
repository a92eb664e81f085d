#include "pages/content/widget/content_list/content_list.h"

#include "pages/content/widget/content_bottom/composer_file_re_uploader.h"
#include "pages/content/widget/content_bottom_controller.h"
#include "pages/content/widget/edit_content/edit_content.h"

#include "pages/content/widget/card/note_body_renderer.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list/note_list_delegate.h"
#include "pages/content/widget/content_list/note_list_model.h"
#include "pages/content/widget/content_list/pull_indicator.h"
#include "pages/content/widget/content_list_controller.h"
#include "pages/content/widget/voice/voice_container_widegt_editor.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/service_registry.h"
#include "widget/common/status_views.h"
#include "widget/menu/contextual_menu_area.h"
#include "widget/view_theme.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <utility>
#include <QWheelEvent>

namespace {
const QColor kGround(0xF4, 0xF5, 0xF7);
constexpr int kScrollStepPx = 40;

using Kind = PullIndicatorState::Kind;
using Result = PullIndicatorState::Result;

// A failed read is shown as failed, never as the oldest note reached.
Result loadResult(ContentController::LoadResult loaded) {
    switch (loaded) {
    case ContentController::LoadResult::loaded: return Result::success;
    case ContentController::LoadResult::noMore: return Result::noMore;
    case ContentController::LoadResult::failed: return Result::failed;
    case ContentController::LoadResult::reading: break;  // not an answer
    }
    return Result::failed;
}
}  // namespace

ContentList::ContentList(ContentController* page, ContentListController* listVm,
                         std::unique_ptr<NoteBodyRenderer> renderer, QWidget* parent)
    : NoteListView(parent),
      m_page(page ? page : ServiceRegistry::find<ContentController>()),
      m_listVm(listVm ? listVm : ServiceRegistry::find<ContentListController>()),
      m_renderer(renderer ? std::move(renderer) : std::make_unique<RichNoteBodyRenderer>()) {
    setObjectName(QStringLiteral("ContentList"));
    // The list's start registers the one composer controller of the page.
    if (!ServiceRegistry::isRegistered<ContentBottomController>()) ContentBottomController::registerInstance();
    // The cards' "上传失败" sends through that composer.
    ComposerFileReUploader::install();
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setMouseTracking(true);
    verticalScrollBar()->setSingleStep(kScrollStepPx);
    QPalette ground = palette();
    ground.setColor(QPalette::Base, kGround);
    setPalette(ground);
    viewport()->installEventFilter(this);

    m_editorFactory = [this](const ContentBean& note, std::function<void()> close, QWidget* parent) -> QWidget* {
        if (VoiceContainerWidegt::isVoice(note))
            return new VoiceEditorRow(note, VoiceCards::instance().callbacks(), m_page, m_listVm, parent);
        EditContent::Settings settings = EditContent::listRow(note);
        settings.page = m_page;
        settings.listVm = m_listVm;
        return new EditContent(note, std::move(close), settings, parent);
    };
    m_delegate = new NoteListDelegate(m_renderer.get(), this);
    m_delegate->setActions(CardActions::defaults(m_listVm));
    setItemDelegate(m_delegate);
    m_model = new NoteListModel(m_page, this);
    m_delegate->setNoteModel(m_model);
    m_pointer = new CardPointer(this, m_model, m_delegate);
    // Connected before the view's own handlers: the anchor is taken while
    // the old layout still stands.
    const auto beforeRowsMove = [this](const QModelIndex&, int, int) {
        captureAnchor();
        m_layoutPending = true;
    };
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, beforeRowsMove);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, beforeRowsMove);
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_layoutPending = true;
        dropLiveView();
    });
    setModel(m_model);
    if (m_page) connect(m_page, &ContentController::olderPageRead, this, &ContentList::finishLoad);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ContentList::onModelReset);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        QList<int> rows;
        for (int r = first; r <= last; ++r) rows << r;
        syncEditor(rows, false);
        updateEmpty();
    });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (!m_editorKey.isEmpty() && m_model->rowOf(m_editorKey) < 0) {
            m_editor = nullptr;  // the view releases the widget of a removed row
            m_editorKey.clear();
        }
        if (m_live && m_model->rowOf(m_liveKey) < 0) dropLiveView();
        updateEmpty();
    });
    connect(m_model, &NoteListModel::rowsChanged, this, [this](const QList<int>& rows) {
        measureRows(rows, false);
        syncEditor(rows, false);
    });
    if (m_page) {
        connect(m_page, &ContentController::rebuildRequested, this, [this](const QStringList& ids) {
            if (ids.isEmpty())
                viewport()->update();
            else
                rebuildRows(ids);
        });
        connect(m_page, &ContentController::scrollToNewestRequested, this, &ContentList::scrollToNewest);
    }
    if (m_listVm) connect(m_listVm, &ContentListController::rebuildRequested, this, &ContentList::rebuildRows);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ContentList::onScrolled);

    m_empty = new EmptyView(this);
    // In the viewport, so it scrolls with the rows: it stands in the space
    // above the oldest card and never over it.
    m_footer = new PullIndicator(Kind::footer, viewport());
    m_header = new PullIndicator(Kind::header, this);
    ViewTheme::followTextScale(this, [this] {
        // The text scale is part of every height's key: all rows measure anew.
        relayoutKeepingView();
    });
    onModelReset();
}

ContentList::~ContentList() {
    delete m_pointer;  // its open menu closes while the list is whole
    dropLiveView();
}

void ContentList::setEditorFactory(EditorFactory factory) {
    if (factory) m_editorFactory = std::move(factory);
}

DropMenuWidget* ContentList::dropMenu() const { return m_pointer->dropMenu(); }
QMenu* ContentList::contextMenu() const { return m_pointer->contextMenu(); }

void ContentList::setCardActions(CardActions actions) {
    m_delegate->setActions(std::move(actions));
    viewport()->update();
}

bool ContentList::isAtNewestEnd() const {
    const QScrollBar* bar = verticalScrollBar();
    return bar->value() >= bar->maximum();
}

// The rows in view stay where they are: at the newest end the list stays
// there (a new note shows at once), elsewhere the card at the top of the
// viewport keeps its place on screen.
void ContentList::captureAnchor() {
    if (m_anchor.pending) return;  // the first capture before a layout counts
    m_anchor = {};
    m_anchor.pending = true;
    if (m_layoutPending) return;  // the positions on record are stale: nothing to keep
    const QScrollBar* bar = verticalScrollBar();
    if (m_model->rowCount() == 0 || (bar->maximum() > 0 && isAtNewestEnd())) {
        m_anchor.newestEnd = true;
        return;
    }
    const QModelIndex top = indexAt(QPoint(viewport()->width() / 2, 0));
    if (!top.isValid()) return;
    m_anchor.key = top.data(NoteListModel::KeyRole).toString();
    m_anchor.top = NoteListDelegate::cardRect(visualRect(top), top.row()).top();
}

void ContentList::restoreAnchor() {
    if (!m_anchor.pending) return;
    const Anchor anchor = std::exchange(m_anchor, {});
    QScrollBar* bar = verticalScrollBar();
    if (anchor.newestEnd) {
        bar->setValue(bar->maximum());
        return;
    }
    if (anchor.key.isEmpty()) return;
    const int row = m_model->rowOf(anchor.key);
    if (row < 0) return;
    const int now = NoteListDelegate::cardRect(visualRect(m_model->index(row)), row).top();
    bar->setValue(bar->value() + now - anchor.top);
}

void ContentList::doItemsLayout() {
    if (m_delegate) m_delegate->setRowWidth(viewport()->width());
    NoteListView::doItemsLayout();
}

// After every layout, of all rows or of the rows that came, left or changed.
void ContentList::laidOut() {
    // The base class lays out while this one is still being built.
    if (!m_model || !m_header) return;
    restoreAnchor();
    m_layoutPending = false;
    placeOverlays();
    queueAutoLoad();
}

// A list that does not reach the oldest end's load distance (a short page,
// a tall window) loads on, as a scroll to that end would. Not at once: a
// layout runs inside the model's notice of the rows it lays out.
void ContentList::queueAutoLoad() {
    if (m_autoLoadQueued || m_loading || !m_page) return;
    m_autoLoadQueued = true;
    postToLoop(this, [this] {
        m_autoLoadQueued = false;
        if (!m_loading && !m_layoutPending && m_page && m_model->rowCount() > 0 &&
            verticalScrollBar()->value() <= PullIndicatorState::kAutoLoadPx)
            loadOlder(false);
    });
}

void ContentList::scrollToNewest() {
    if (m_layoutPending) {
        m_anchor = {};
        m_anchor.pending = true;
        m_anchor.newestEnd = true;
        return;
    }
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ContentList::onScrolled(int value) {
    if (!m_header) return;
    placeOverlays();
    if (m_layoutPending || !m_page || m_loading) return;
    const int max = verticalScrollBar()->maximum();
    // The list is reversed: the controller counts from the newest end.
    if (max > 0) m_page->listviewListener(max - value, max);
    if (!m_layoutPending) loadOlder(false);
}

void ContentList::loadOlder(bool byPull) {
    if (!m_page || m_loading) return;
    PullIndicatorState& state = m_footer->state();
    if (!byPull && !state.nearEnd(verticalScrollBar()->value())) return;
    m_loading = true;
    state.start();
    m_footer->refresh();
    const ContentController::LoadResult loaded = m_page->onLoadMore();
    // Read off the UI thread: the footer shows the load until olderPageRead.
    if (loaded != ContentController::LoadResult::reading) finishLoad(loaded);
}

void ContentList::finishLoad(ContentController::LoadResult loaded) {
    if (!m_loading) return;  // a load the footer did not start
    m_footer->state().finish(loadResult(loaded), Clock::instance().nowMs());
    m_loading = false;
    placeOverlays();
    m_footer->refresh();
}

void ContentList::refreshNewest() {
    if (!m_page) return;
    PullIndicatorState& state = m_header->state();
    state.start();
    m_header->refresh();
    m_page->onRefresh([list = QPointer<ContentList>(this)](bool refreshed) {
        if (!list) return;
        list->m_header->state().finish(refreshed ? Result::success : Result::failed, Clock::instance().nowMs());
        list->m_header->refresh();
    });
}

void ContentList::pullAtNewestEnd(double distance) {
    m_headerPull = qMax(0.0, distance);
    m_header->state().drag(m_headerPull);
    m_header->refresh();
    armRelease();
}

void ContentList::pullAtOldestEnd(double distance) {
    m_footerPull = qMax(0.0, distance);
    m_footer->state().drag(m_footerPull);
    m_footer->refresh();
    armRelease();
}

// A wheel has no release: the pull ends once its steps stop coming.
void ContentList::armRelease() {
    if (!m_releaseTimer) {
        m_releaseTimer = Clock::instance().createTimer(this);
        m_releaseTimer->setSingleShot(true);
        m_releaseTimer->setCallback([this] { releasePull(); });
    }
    m_releaseTimer->start(kReleaseMs);
}

void ContentList::releasePull() {
    if (m_releaseTimer) m_releaseTimer->stop();
    m_headerPull = m_footerPull = 0;
    if (m_header->state().release()) refreshNewest();
    m_header->refresh();
    if (m_footer->state().release()) loadOlder(true);
    m_footer->refresh();
}

void ContentList::wheelEvent(QWheelEvent* event) {
    const QPoint pixels = event->pixelDelta();
    const double dy = !pixels.isNull() ? pixels.y() : event->angleDelta().y() / 120.0 * kWheelStepPx;
    const QScrollBar* bar = verticalScrollBar();
    // Past an end the wheel pulls: down at the newest end, up at the oldest;
    // the other way it gives the pull back before the list scrolls again.
    if (m_headerPull > 0 || (dy < 0 && bar->value() >= bar->maximum())) {
        pullAtNewestEnd(m_headerPull - dy);
        event->accept();
        return;
    }
    if (m_footerPull > 0 || (dy > 0 && bar->value() <= bar->minimum())) {
        pullAtOldestEnd(m_footerPull + dy);
        event->accept();
        return;
    }
    NoteListView::wheelEvent(event);
}

void ContentList::rebuildRows(const QStringList& keys) {
    for (const QString& key : keys)
        if (!key.isEmpty()) m_pendingRebuilds.insert(key);
    if (m_rebuildQueued || m_pendingRebuilds.isEmpty()) return;
    m_rebuildQueued = true;
    // Many rebuilds of one turn are measured once, at its end.
    postToLoop(this, [this] { flushRebuilds(); });
}

void ContentList::flushRebuilds() {
    m_rebuildQueued = false;
    QList<int> rows;
    for (const QString& key : std::as_const(m_pendingRebuilds))
        if (const int row = m_model->rowOf(key); row >= 0) rows << row;
    m_pendingRebuilds.clear();
    measureRows(rows, true);
    syncEditor(rows, false);
}

// Only these rows are measured again (the others keep their heights). A
// row that keeps its height is repainted alone; when one grows or shrinks,
// the rows after it move, with the rows in view kept in place. Laid out
// now, not on a timer: the changed row's repaint is already queued, and a
// layout run from inside that paint would scroll the viewport in the
// middle of it.
void ContentList::measureRows(const QList<int>& rows, bool forget, bool keepLive) {
    if (rows.isEmpty()) return;
    for (int row : rows) {
        const QModelIndex index = m_model->index(row);
        if (forget) m_delegate->forgetHeight(index);
        if (!keepLive && m_live && index.data(NoteListModel::KeyRole).toString() == m_liveKey) dropLiveView();
    }
    if (m_layoutPending) {
        // A whole layout is queued already; it measures these rows too.
        executeDelayedItemsLayout();
        if (!m_layoutPending) return;
    }
    captureAnchor();
    m_layoutPending = true;
    if (remeasureRows(rows)) return;
    m_anchor = {};
    m_layoutPending = false;
    for (int row : rows) viewport()->update(visualRect(m_model->index(row)));
}

void ContentList::relayoutKeepingView() {
    captureAnchor();
    m_layoutPending = true;
    queueWholeLayout();
}

void ContentList::onModelReset() {
    m_editor = nullptr;  // the view releases every index widget on a reset
    m_editorKey.clear();
    dropLiveView();
    // A new list (a reload, another view) starts at the newest note, with
    // both ends ready again.
    m_anchor = {};
    m_anchor.pending = true;
    m_anchor.newestEnd = true;
    m_layoutPending = true;
    m_pendingRebuilds.clear();
    m_footer->state().reset();
    m_header->state().reset();
    m_footer->refresh();
    m_header->refresh();
    syncEditor({}, true);
    updateEmpty();
}

// The one editor row: the listed note open in place, when it is not a voice
// or audio note. Only the given rows (all of them when asked) and the
// current editor's row are looked at.
void ContentList::syncEditor(const QList<int>& rows, bool all) {
    int editing = -1;
    if (!m_editorKey.isEmpty()) {
        const int row = m_model->rowOf(m_editorKey);
        if (row >= 0 && m_model->index(row).data(NoteListModel::EditingRole).toBool()) editing = row;
    }
    const int count = all ? m_model->rowCount() : int(rows.size());
    for (int i = 0; i < count; ++i) {
        const int row = all ? i : rows.at(i);
        if (row != editing && m_model->index(row).data(NoteListModel::EditingRole).toBool()) {
            editing = row;
            break;
        }
    }
    const QString key = editing >= 0 ? m_model->index(editing).data(NoteListModel::KeyRole).toString() : QString();
    if (key == m_editorKey && (key.isEmpty() || m_editor)) return;
    if (!m_editorKey.isEmpty()) {
        const int row = m_model->rowOf(m_editorKey);
        if (row >= 0)
            setIndexWidget(m_model->index(row), nullptr);  // deletes the old editor
        else if (m_editor)
            m_editor->deleteLater();
        m_editor = nullptr;
        m_editorKey.clear();
    }
    if (editing < 0) return;
    const ContentBean note = *m_model->noteAt(editing);
    QPointer<ContentListController> listVm = m_listVm;
    QWidget* editor = m_editorFactory(note, [listVm, note] {
        if (listVm) listVm->closeEditor(note);
    }, viewport());
    if (!editor) return;
    if (m_live && m_liveKey == key) dropLiveView();
    m_delegate->setEditorHeight(editorHeight(editor));
    measureRows({editing}, false, true);  // the row takes the editor's height before the editor its place
    editor->installEventFilter(this);
    setRowWidget(m_model->index(editing), editor);
    m_editor = editor;
    m_editorKey = key;
    // The row grew to the editor's height: its bar with "保存" must be in view,
    // also for the newest card at the bottom.
    postToLoop(this, [this, key] {
        if (const int row = m_model->rowOf(key); row >= 0 && key == m_editorKey)
            scrollTo(m_model->index(row), QAbstractItemView::EnsureVisible);
    });
}

// The row is as tall as its editor wants (the spacing under a card included).
int ContentList::editorHeight(QWidget* editor) {
    return qMax(1, editor->sizeHint().height() - NoteListDelegate::kGap);
}

void ContentList::followEditorHeight() {
    if (!m_editor) return;
    const int height = editorHeight(m_editor);
    if (height == m_delegate->editorHeight()) return;
    m_delegate->setEditorHeight(height);
    if (const int row = m_model->rowOf(m_editorKey); row >= 0) measureRows({row}, false);
}

// The editor covers its card's place, not the load footer's space above the first row.
void ContentList::updateEditorGeometries() {
    NoteListView::updateEditorGeometries();
    if (!m_editor) return;
    const int row = m_model->rowOf(m_editorKey);
    if (row < 0) return;
    const QRect rect = visualRect(m_model->index(row));
    // The item delegate places no widget: the editor follows its row here.
    m_editor->setGeometry(row == 0 ? rect.adjusted(0, NoteListDelegate::kTopSpace, 0, 0) : rect);
}

void ContentList::mouseMoveEvent(QMouseEvent* event) {
    NoteListView::mouseMoveEvent(event);
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || index.data(NoteListModel::EditingRole).toBool()) {
        if (event->buttons() == Qt::NoButton) dropLiveView();
        m_pointer->leave();
        return;
    }
    m_pointer->move(pos);
    showLiveView(index);
}

bool ContentList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editor && event->type() == QEvent::LayoutRequest) {
        // The editor grew or shrank (its text, its strip): once its layout
        // has settled, its row follows.
        postToLoop(this, [this] { followEditorHeight(); });
    }
    if (watched == viewport() && event->type() == QEvent::Leave && QGuiApplication::mouseButtons() == Qt::NoButton) {
        // Into the live view is not out of the card.
        const QPoint pointer = viewport()->mapFromGlobal(QCursor::pos());
        if (!m_live || !m_live->geometry().contains(pointer)) {
            dropLiveView();
            m_pointer->leave();
        }
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool inLive = m_live && widget && (widget == m_live || m_live->isAncestorOf(widget));
    if (!inLive) return NoteListView::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Wheel:
        // The live view has nothing to scroll: the list scrolls under it.
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // The text's own presses count for the card's double click and right click.
        auto* mouse = static_cast<QMouseEvent*>(event);
        m_pointer->press(widget->mapTo(viewport(), mouse->position().toPoint()), mouse->button(), mouse->buttons(),
                         CardPointer::isMousePress(mouse));
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton &&
            m_pointer->release(widget->mapTo(viewport(), mouse->position().toPoint()), Qt::RightButton))
            return true;
        break;
    }
    case QEvent::Leave:
        // Out of the text and out of the list at once (the window's edge).
        if (widget == m_live && !viewport()->rect().contains(viewport()->mapFromGlobal(QCursor::pos())))
            m_pointer->leave();
        break;
    case QEvent::ContextMenu: return true;  // the card's own menu replaces the text's
    default: break;
    }
    return NoteListView::eventFilter(watched, event);
}

void ContentList::mousePressEvent(QMouseEvent* event) {
    if (m_pointer->press(event->position().toPoint(), event->button(), event->buttons(),
                         CardPointer::isMousePress(event)))
        return event->accept();
    NoteListView::mousePressEvent(event);
}

void ContentList::mouseReleaseEvent(QMouseEvent* event) {
    if (m_pointer->release(event->position().toPoint(), event->button())) return event->accept();
    NoteListView::mouseReleaseEvent(event);
}

// The view's own double click would start nothing of ours; the card's
// timer rule decides (the second press has already been counted).
void ContentList::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

bool ContentList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        if (!m_pointer->toolTip(static_cast<QHelpEvent*>(event))) event->ignore();
        return true;
    }
    return NoteListView::viewportEvent(event);
}

void ContentList::showLiveView(const QModelIndex& index) {
    const QString key = index.data(NoteListModel::KeyRole).toString();
    if (m_live && key == m_liveKey) return;
    dropLiveView();
    const QRect place = m_delegate->bodyRect(visualRect(index), index.row());
    if (place.isEmpty()) return;  // a card without text
    std::shared_ptr<QTextDocument> doc = m_delegate->sharedDocumentFor(index);
    const ContentBean* note = m_model->noteAt(index.row());
    if (!doc || !note) return;
    m_live = m_renderer->liveView(*note, std::move(doc), viewport(), liveHooks(index));
    if (!m_live) return;
    m_liveKey = key;
    m_delegate->setLiveKey(key);
    watchLive(m_live);
    m_live->setGeometry(place);
    m_live->show();
    viewport()->update(visualRect(index));
}

// Filters the live view and every widget inside it: the text view takes
// the presses before its parent could see them.
void ContentList::watchLive(QWidget* widget) {
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
}

LiveTextHooks ContentList::liveHooks(const QModelIndex& index) {
    const QString key = index.data(NoteListModel::KeyRole).toString();
    const ContentBean note = *m_model->noteAt(index.row());
    QPointer<ContentList> self(this);
    LiveTextHooks hooks;
    hooks.expanded = m_delegate->isExpanded(key);
    hooks.selected = [self](const QString& text, bool cleared) {
        const CardActions* a = self ? &self->m_delegate->actions() : nullptr;
        if (cleared) {
            isTextSelected = false;
            if (a && a->selectedText) a->selectedText(QString());
            return;
        }
        if (a && a->selectedText) a->selectedText(text);
        isTextSelected = !text.trimmed().isEmpty();
    };
    hooks.expandChanged = [self, key](bool expanded) {
        if (!self) return;
        self->m_delegate->setExpanded(key, expanded);
        const int row = self->m_model->rowOf(key);
        if (row < 0) return;
        self->measureRows({row}, true, true);
        if (self->m_live && self->m_liveKey == key)
            self->m_live->setGeometry(self->m_delegate->bodyRect(self->visualRect(self->m_model->index(row)), row));
    };
    hooks.checkedChange = [self, note](int opIndex, const QString& value) {
        if (self && self->m_delegate->actions().checkedChange)
            self->m_delegate->actions().checkedChange(opIndex, value, note, self);
    };
    hooks.tagTap = [self](const QString& name) {
        if (self && self->m_delegate->actions().tagTap) self->m_delegate->actions().tagTap(name);
    };
    return hooks;
}

void ContentList::dropLiveView() {
    // Taken out of the list first: hiding the view sends events (leave,
    // focus) that come back here, and they must find no view to drop.
    QPointer<QWidget> live = std::exchange(m_live, nullptr);
    const QString key = std::exchange(m_liveKey, QString());
    m_delegate->setLiveKey(QString());
    if (!live) return;
    // The card draws its text again.
    if (const int row = m_model->rowOf(key); row >= 0) viewport()->update(visualRect(m_model->index(row)));
    live->removeEventFilter(this);
    for (QWidget* child : live->findChildren<QWidget*>()) child->removeEventFilter(this);
    live->setObjectName(QString());
    live->hide();
    // Later, not now: the view may be inside one of its own events.
    if (live) live->deleteLater();
}

static_assert(NoteListDelegate::kTopSpace >= PullIndicator::kHeight, "the load footer fits above the first card");

void ContentList::placeOverlays() {
    if (!m_header) return;
    const QRect area = viewport()->geometry();
    m_header->setGeometry(area.left(), area.bottom() + 1 - PullIndicator::kHeight, area.width(), PullIndicator::kHeight);
    const int scrolled = verticalScrollBar()->value() - verticalScrollBar()->minimum();
    m_footer->setGeometry(0, -scrolled, area.width(), PullIndicator::kHeight);
    // Over an empty list there is no oldest note to speak of.
    m_footer->setInView(m_model->rowCount() > 0 &&
                        (m_footer->state().busy() || scrolled < PullIndicator::kHeight));
    m_empty->setGeometry(area);
    if (m_live) {
        const int row = m_model->rowOf(m_liveKey);
        if (row < 0)
            dropLiveView();
        else
            m_live->setGeometry(m_delegate->bodyRect(visualRect(m_model->index(row)), row));
    }
}

void ContentList::updateEmpty() {
    placeOverlays();
    // "No notes" only once a page was read: at start-up the first one may
    // still wait for the database file's check.
    const bool empty = m_model->rowCount() == 0 && (!m_page || m_page->firstPageListed());
    m_empty->setVisible(empty);
    if (empty) m_empty->raise();
}

void ContentList::resizeEvent(QResizeEvent* event) {
    // The rows' heights follow the width: a new width measures them all.
    QAbstractItemView::resizeEvent(event);
    if (m_header && event->size() != event->oldSize()) {
        captureAnchor();
        m_layoutPending = true;
        // A new height alone moves no row: the rows keep their heights.
        if (viewport()->width() != m_delegate->rowWidth())
            doItemsLayout();
        else
            laidOut();
    }
    placeOverlays();
}

void ContentList::scrollContentsBy(int dx, int dy) {
    NoteListView::scrollContentsBy(dx, dy);
    placeOverlays();
}

void ContentList::paintEvent(QPaintEvent* event) {
    NoteListView::paintEvent(event);
    ++m_frames;
    Q_EMIT framePainted();
}
