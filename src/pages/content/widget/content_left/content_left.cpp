/*
 * Puts together the pane from a search box, a fixed set of view rows and a scrolling tag list, and
 * keeps them in step with the content controller. Taps go out through the controller or
 * TagPaneActions, and the results come back as notifications that rebuild the tag rows or only
 * recolour them. Highlights are worked out afresh from the current view, the current tag and the
 * hovered tag, so no row has to be told to switch off. Hiding and showing changes the pane's own
 * width while the column inside keeps its full width. The constructor builds the widgets before it
 * subscribes, because the listeners reach into the rows and layouts.
 */
#include "pages/content/widget/content_left/content_left.h"

#include "db/db_manager.h"

#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_left/tag_pane_actions.h"
#include "pages/content/widget/content_left/tag_row.h"
#include "pages/content/widget/content_left_controller.h"
#include "pages/content/widget/item_menu.h"
#include "pages/content/widget/search_input/search_input.h"
#include "pages/content/widget/tag_dialogs/tag_add_widget.h"
#include "pages/content/widget/tag_dialogs/tag_rename_widget.h"
#include "point/send_point_manager.h"
#include "sync_manager/tag_send_sync.h"
#include "utils/app_storage_util.h"
#include "utils/event_bus.h"
#include "utils/service_registry.h"
#include "widget/dialog/affirm_dialog_widget.h"
#include "widget/first_frame.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {
void sendPoint(PointActionType type) { SendPointManager::instance().sendPointActionType(type); }

// The heading's arrow: points down while the list is open (turned half a
// turn), greyed while it is closed.
class ArrowIcon : public QWidget {
public:
    // Keeps pointers, not copies: each paint reads the owner's present angle and open state, so
    // the owner changes its fields and then calls update(). Both values must live as long as the
    // icon can paint.
    explicit ArrowIcon(const double* angle, const bool* open) : m_angle(angle), m_open(open) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPixmap icon = ImageWidget::svgPixmap(QStringLiteral("assets/svg/ic_arrowUp_left.svg"), size(),
                                                    *m_open ? ViewTheme::kDark : ViewTheme::kGrey, devicePixelRatioF());
        // Turns the icon about its centre instead of its top left corner: at 16 by 16 the origin
        // moves to (8, 8), the rotation applies there, and the origin moves back.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(*m_angle);
        p.translate(-width() / 2.0, -height() / 2.0);
        p.drawPixmap(0, 0, icon);
    }

private:
    const double* m_angle;
    const bool* m_open;
};
}  // namespace

const QList<ElementEvent>& ContentLeft::fixedViews() {
    // The order here is the order of the rows on screen, since the constructor adds one row per
    // entry as it walks the list.
    static const QList<ElementEvent> views{ElementEvent::mainBtn,          ElementEvent::needBtn,
                                           ElementEvent::todoBtn,          ElementEvent::textBtn,
                                           ElementEvent::imageAndViodeBtn, ElementEvent::fileBtn,
                                           ElementEvent::voiceBtn,         ElementEvent::locationBtn};
    return views;
}

// Members are initialised in the header's declaration order, not in the order written here.
// m_actions reads m_content, m_widthFactor reads m_isShowLeft and m_search takes m_column as its
// parent, so each must stay declared after the one it uses.
ContentLeft::ContentLeft(QWidget* parent, TagSendSync* sender)
    : QWidget(parent),
      m_content(ServiceRegistry::find<ContentController>()),
      m_left(ContentLeftController::registerInstance(ContentLeftController::FirstCount::byCaller)),
      m_actions(new TagPaneActions(m_content, sender ? *sender : TagSendSync::instance(), this)),
      m_isShowLeft(AppStorageUtil::getBool(kExpandKey, true)),
      m_widthFactor(m_isShowLeft ? 1.0 : 0.0),
      m_column(new QWidget(this)),
      m_search(new SearchInput(m_column)),
      m_slide(new QVariantAnimation(this)),
      m_arrowTurn(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_column->setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_search);

    // With no content controller registered, the pane still builds and is given the main view as
    // its current one.
    const ElementEvent current = m_content ? m_content->currentView.value() : ElementEvent::mainBtn;
    // The rows' callbacks hold this guarded pointer, so a click after the controller is gone does
    // nothing.
    QPointer<ContentController> content = m_content;
    for (ElementEvent view : fixedViews()) {
        Observable<int>* counter = m_left ? m_left->counterOf(view) : nullptr;
        auto* row = new ItemMenu(
            view,
            [content](ElementEvent v) {
                if (content) content->itemCallBack(v);
            },
            current, counter ? counter->value() : 0, m_column);
        // The row was built with the counter's value at that moment; later counts arrive here. A
        // view without a counter is built with 0 and gets no listener.
        if (counter) counter->listen(row, [row](int n) { row->setCount(n); });
        m_viewRows.append(row);
        column->addWidget(row);
    }
    // The stretch gives the tag section all the height left under the search box and the view
    // rows.
    column->addWidget(buildTagSection(), 1);

    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setWidthFactor(v.toDouble()); });
    m_arrowTurn->setDuration(kArrowTurnMs);
    connect(m_arrowTurn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_arrowAngle = v.toDouble();
        if (m_arrow) m_arrow->update();
    });
    // Applies the stored state at once, without a slide: a pane stored as hidden starts at width
    // 0.
    setWidthFactor(m_widthFactor);

    hoverTag.listen(this, [this](const std::optional<TagList>&) { refreshHighlights(); });
    listenController();
    eventBus().on(kExpandEvent, this, [this](const QVariant& v) { expandListener(v.toBool()); });
    // Comes last because it fills m_tagLayout, which buildTagSection() creates.
    rebuildTags();
}

// The bus handler captures a bare this, so the subscription has to end with the pane.
ContentLeft::~ContentLeft() { eventBus().offOwner(kExpandEvent, this); }

void ContentLeft::listenController() {
    if (!m_content) return;
    m_content->currentView.listen(this, [this](ElementEvent view) {
        // Each row receives the new view, the one being left included, so the old selection can
        // clear itself.
        for (ItemMenu* row : m_viewRows) row->setSelected(view);
        refreshHighlights();
    });
    m_content->tagList.listen(this, [this](const QList<TagList>&) { rebuildTags(); });
    connect(m_content, &ContentController::rebuildRequested, this, [this](const QStringList& ids) {
        // The refresh-all id rebuilds the rows, an empty list only recolours them, and other ids
        // do not concern this pane.
        if (ids.contains(ContentController::kRefreshAllTagId)) rebuildTags();
        else if (ids.isEmpty()) refreshHighlights();
    });
}

QWidget* ContentLeft::buildHeader() {
    m_header = new QWidget;
    m_header->setFixedHeight(40);
    m_header->setCursor(Qt::PointingHandCursor);
    // The header is a plain widget with no click signal; eventFilter() turns a left release on it
    // into toggleTagList().
    m_header->installEventFilter(this);
    auto* line = new QHBoxLayout(m_header);
    line->setContentsMargins(12, 0, 8, 0);
    line->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("全部标签"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(ViewTheme::font(14));
    // Lets the mouse through to the header, so the title and the arrow act as part of one
    // clickable strip.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(title);
    m_arrow = new ArrowIcon(&m_arrowAngle, &m_isExpanded);
    m_arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(m_arrow);
    line->addStretch(1);
    QPointer<ContentLeft> self(this);
    line->addWidget(new TagAddWidget([self](const TagList&) {
        if (self && self->m_content) self->m_content->rechPageTag();
    }));
    return m_header;
}

QWidget* ContentLeft::buildTagSection() {
    m_section = new QWidget;
    // Resizes of the section reach eventFilter(), which caps the list's height again.
    m_section->installEventFilter(this);
    auto* box = new QVBoxLayout(m_section);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(buildHeader());
    m_tagScroll = new QScrollArea;
    m_tagScroll->setFrameShape(QFrame::NoFrame);
    m_tagScroll->setWidgetResizable(true);
    m_tagScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tagList = new QWidget;
    m_tagLayout = new QVBoxLayout(m_tagList);
    m_tagLayout->setContentsMargins(0, 0, 0, 0);
    m_tagLayout->setSpacing(0);
    // This stretch stays the last item: rebuildTags() inserts rows in front of it, which keeps a
    // short list at the top.
    m_tagLayout->addStretch(1);
    m_tagScroll->setWidget(m_tagList);
    // The scroll area turns its widget's background on; the pane's ground shows through instead.
    m_tagList->setAutoFillBackground(false);
    m_tagScroll->viewport()->setAutoFillBackground(false);
    // The list takes the section's height (up to its allowance) and scrolls
    // only past it; its rows sit at its top.
    box->addWidget(m_tagScroll, 1);
    // Takes the height the list does not use. With the list closed it fills everything below the
    // heading, which therefore stays at the top instead of moving to the middle.
    box->addStretch(0);
    return m_section;
}

// The layout is the only record of the rows. Its stretch item has no widget, so the cast gives
// null and it is skipped.
QList<TagRow*> ContentLeft::tagRows() const {
    QList<TagRow*> rows;
    for (int i = 0; i < m_tagLayout->count(); ++i)
        if (auto* row = qobject_cast<TagRow*>(m_tagLayout->itemAt(i)->widget())) rows.append(row);
    return rows;
}

// Old rows are deleted later: a rebuild may come from inside one of them
// (its menu's entry), which must not be destroyed under its own call.
void ContentLeft::rebuildTags() {
    // tagRows() returns its own list, so taking rows out of the layout does not disturb the loop.
    // Removing them now also keeps later calls from returning rows that are waiting for deletion.
    for (TagRow* row : tagRows()) {
        m_tagLayout->removeWidget(row);
        // Out of the layout the row is still a child of m_tagList, and would stay visible at its
        // old place until it is deleted.
        row->hide();
        row->deleteLater();
    }
    if (!m_content) return;
    QPointer<ContentLeft> self(this);
    TagRow::Actions actions;
    actions.onTap = [self](const TagList& tag) {
        if (self) self->onTagTap(tag);
    };
    // A null pointer means that no tag is hovered. Otherwise the tag is copied, so the stored
    // value does not depend on a row that a rebuild may delete.
    actions.onHover = [self](const TagList* tag) {
        if (self) self->hoverTag.setAndNotify(tag ? std::optional<TagList>(*tag) : std::nullopt);
    };
    actions.onMenuHover = [self](const TagList* tag) {
        if (self) self->hoverMenuTag.setAndNotify(tag ? std::optional<TagList>(*tag) : std::nullopt);
    };
    actions.onMenu = [self](const QString& value, const TagList& tag, const QString& key) {
        if (self) self->menuItemSelect(value, tag, key);
    };
    // Counts inserted rows, not list entries, so a skipped tag leaves no gap in the positions.
    int at = 0;
    for (const TagList& tag : m_content->tagList.value()) {
        if (tag.name.isEmpty()) continue;  // a nameless tag takes no room and cannot be chosen
        m_tagLayout->insertWidget(at++, new TagRow(tag, actions, m_tagList));
    }
    // The new rows know nothing of the present selection or hover until this sets it.
    refreshHighlights();
}

bool ContentLeft::isTagHighlighted(const TagList& tag, ElementEvent view, const QString& currentTag,
                                   const std::optional<TagList>& hover) {
    // Must come first: an empty currentTag would otherwise match a nameless tag. Below it, hover
    // counts in every view, the filter only in the tag view. With "work" hovered and "home" as
    // currentTag, both rows light up in the tag view, and only "work" by name elsewhere.
    if (tag.name.isEmpty()) return false;
    if (hover && hover->name == tag.name) return true;
    return view == ElementEvent::tagListBtn && (tag.isSelected || tag.name == currentTag);
}

void ContentLeft::refreshHighlights() {
    if (!m_content) return;
    const ElementEvent view = m_content->currentView.value();
    for (TagRow* row : tagRows())
        row->setHighlighted(isTagHighlighted(row->tag(), view, m_content->currentTag, hoverTag.value()));
}

void ContentLeft::onTagTap(const TagList& tag) {
    sendPoint(PointActionType::clickATag);
    if (m_content) m_content->tagSelect(tag);
}

void ContentLeft::toggleTagList() {
    sendPoint(PointActionType::clickAllTag);
    // Flipped before anything else, since the arrow's colour, its target angle and the list's
    // visibility all follow from it.
    m_isExpanded = !m_isExpanded;
    m_tagScroll->setVisible(m_isExpanded);
    m_arrowTurn->stop();
    // Starts from the angle shown now, so a second tap in mid-turn, say at 90 degrees, turns back
    // from there without a jump.
    m_arrowTurn->setStartValue(m_arrowAngle);
    m_arrowTurn->setEndValue(m_isExpanded ? 180.0 : 0.0);
    m_arrowTurn->start();
    fitTagList();
}

// Pinning acts at once, renaming goes through its dialog and both removals through a confirmation.
// A value that matches none of the four keys does nothing.
void ContentLeft::menuItemSelect(const QString& value, const TagList& tag, const QString& rowKey) {
    if (value == TagPaneActions::kTop) {
        sendPoint(PointActionType::clickSetTop);
        m_actions->topTag(tag);
    } else if (value == TagPaneActions::kRename) {
        sendPoint(PointActionType::clickRenameTag);
        // The dialog may answer after the pane and its actions are gone, hence the guarded
        // pointer.
        QPointer<TagPaneActions> actions(m_actions);
        showTagRenameDialog(
            tag, this,
            [actions](const TagList&, const QList<ContentBean>& notes, const QList<BlockTagModel>&, std::optional<bool>) {
                if (actions) actions->onRenamed(notes);
            },
            rowKey);
    } else if (value == TagPaneActions::kDelete) {
        sendPoint(PointActionType::clickOnlyRemoveTag);
        confirmDelete(tag, true);
    } else if (value == TagPaneActions::kDelBlock) {
        sendPoint(PointActionType::clickRemoveTagAndNote);
        confirmDelete(tag, false);
    }
}

void ContentLeft::confirmDelete(const TagList& tag, bool onlyTag) {
    const QString name = tag.name.isNull() ? QStringLiteral("") : tag.name;
    const QString title = onlyTag ? QStringLiteral("从笔记中移除标签") : QStringLiteral("删除标签及笔记");
    const QString text = onlyTag ? QStringLiteral("从所有标签中移除 #") + name + QStringLiteral(" ")
                                 : QStringLiteral("删除 #") + name + QStringLiteral(" 以及标签下的所有笔记");
    // The callback holds a guarded pointer and its own copy of the tag, because the tag rows can
    // be rebuilt while the dialog is open.
    QPointer<TagPaneActions> actions(m_actions);
    AffirmDialogWidget::show(this, title, text, QStringLiteral("取消"), QStringLiteral("确定删除"),
                             [actions, tag, onlyTag](AffirmDialogWidget* dialog) {
                                 if (actions) actions->delTag(tag, onlyTag);
                                 // Closes the dialog whatever delTag() returned; a failed local
                                 // change has already shown its own toast.
                                 dialog->pop();
                                 sendPoint(onlyTag ? PointActionType::tagRemoveOnly
                                                   : PointActionType::tagDeleteAndNotes);
                             });
}

void ContentLeft::expandListener(bool show) {
    // A repeated announcement of the same state must not restart the slide. m_isShowLeft changes
    // when the slide begins, so it tells the target, while m_widthFactor tells the present width.
    if (show == m_isShowLeft) return;
    m_isShowLeft = show;
    slideTo(show ? 1.0 : 0.0);
}

void ContentLeft::slideTo(double factor) {
    m_slide->stop();
    // Begins at the present width: a pane called back when half hidden grows from 100 pixels, not
    // from 0.
    m_slide->setStartValue(m_widthFactor);
    m_slide->setEndValue(factor);
    m_slide->start();
}

// Anchored at the left edge: the column keeps its width and the pane
// shows as much of it as the factor allows.
void ContentLeft::setWidthFactor(double factor) {
    // Keeps the width between 0 and kWidth whatever the caller passes; a factor of 0.25 gives 50
    // pixels.
    m_widthFactor = qBound(0.0, factor, 1.0);
    setFixedWidth(qRound(kWidth * m_widthFactor));
}

// The counters' first count reads every note of the user: it waits for the
// window's first frame; that frame shows the rows, their counts follow.
void ContentLeft::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget can be shown many times, but the first count is asked for once.
    if (m_countQueued || !m_left) return;
    m_countQueued = true;
    // After the notes' first page too, which may still wait for the file's check.
    FirstFrame::after(this, m_left, [left = m_left] {
        DBManager::instance().whenChecked(left, [left] { left->initDBLen(); });
    });
}

void ContentLeft::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The column is in no layout, so its height is set by hand here. Its width stays kWidth even
    // when the pane is narrower, which clips the content instead of squeezing it.
    m_column->setGeometry(0, 0, kWidth, height());
}

void ContentLeft::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The tag list and its viewport do not fill their own background, so this colour is what shows
    // behind the rows.
    p.fillRect(rect(), kGround);
}

void ContentLeft::fitTagList() {
    if (!m_section) return;
    // A section 500 high allows the list 440; one of 40 would give -20, which the lower bound
    // turns into 0.
    m_tagScroll->setMaximumHeight(qMax(0, m_section->height() - kTagHeaderAllowance));
}

bool ContentLeft::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_section && event->type() == QEvent::Resize) fitTagList();
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The release goes to the widget that was pressed, even with the pointer elsewhere by
        // then, so dragging off the header before letting go cancels the tap.
        if (mouse->button() == Qt::LeftButton && m_header->rect().contains(mouse->position().toPoint()))
            toggleTagList();
    }
    // The filter only watches: the events still go on to the section and the header.
    return QWidget::eventFilter(watched, event);
}
