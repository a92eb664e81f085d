/*
 * Shows the binned notes as a scrolling column of cards and keeps it in step with a
 * RecycleContentController. The list makes the controller, connects to its signals, builds its own
 * widgets, and only then registers the controller and calls onInit, whose signals fill the column.
 * Cards are kept in a hash by the controller's keyOf, and that hash also decides between the
 * column and the empty view. User actions run the other way: menus, voice bars and scrolling call
 * the controller, and its signals add, remove or refresh cards.
 */
#include "pages/recycle/widget/content_list.h"

#include "pages/content/widget/location_widget.h"
#include "pages/content/widget/voice/voice_container_widegt.h"
#include "pages/recycle/widget/recycle_content_controller.h"
#include "utils/service_registry.h"
#include "utils/utils.h"
#include "widget/build_text/build_text.h"
#include "widget/common/status_views.h"
#include "widget/media/build_content_image.h"
#include "widget/media/file_container_widget.h"
#include "widget/menu/contextual_menu_area.h"
#include "widget/menu/drop_menu_widget.h"
#include "widget/view_theme.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace recycle {
namespace {

constexpr int kPadding = 16;
constexpr int kRadius = 8;
constexpr int kCardGap = 12;

// The picture grid of a note, painted.
class ImageGrid : public QWidget {
public:
    ImageGrid(const ContentBean& note, QWidget* parent) : QWidget(parent), m_note(note) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The grid's height follows from the width the layout gives it. Layout and painting both take
    // it from BuildContentImage::size, so the space reserved matches what is drawn.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return BuildContentImage::size(m_note, width).height(); }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        BuildContentImage::paint(p, m_note, QRect(QPoint(0, 0), BuildContentImage::size(m_note, width())));
    }

private:
    ContentBean m_note;
};

// The voice card's player bar; a click plays or stops the note.
class VoiceBar : public QWidget {
public:
    VoiceBar(const ContentBean& note, RecycleContentController& controller, QWidget* parent)
        : QWidget(parent), m_note(note), m_controller(controller) {
        setObjectName(QStringLiteral("recycleVoiceBar"));
        setFixedSize(VoiceContainerWidegt::barWidth(note), VoiceContainerWidegt::kBarHeight);
        setCursor(Qt::PointingHandCursor);
        // The countdown label is shared by the bars of the whole list, so a tick repaints a bar
        // only if its own note is flagged as playing.
        controller.countdownLabel.listen(this, [this](const QString&) {
            if (m_note.isPlaying) update();
        });
    }
    void setNote(const ContentBean& note) {
        m_note = note;
        update();
    }
    const ContentBean& note() const { return m_note; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QString label = m_note.isPlaying ? m_controller.countdownLabel.value() : QString();
        VoiceContainerWidegt::paintBar(p, m_note, rect(), QRect(), label);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Qt delivers the release to the widget that was pressed, even when the pointer has left
        // it; dragging off the bar before letting go therefore cancels the click.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
        m_controller.playVoice(m_note, VoiceContainerWidegt::durationOf(m_note));
    }

private:
    ContentBean m_note;
    RecycleContentController& m_controller;
};

// The text is identified by the same key as the card, so a note with an empty id goes by its
// uniqueId.
QWidget* textOf(const ContentBean& note, QWidget* parent) {
    auto* text = new BuildText(parent);
    text->setNoteId(RecycleContentController::keyOf(note));
    text->setCanCollapse(true);
    text->setContent(note.content);
    return text;
}

}  // namespace

RecycleCard::RecycleCard(const ContentBean& note, RecycleContentController& controller, QWidget* parent)
    : QFrame(parent), m_note(note), m_controller(controller) {
    setObjectName(QStringLiteral("recycleCard"));
    setAttribute(Qt::WA_Hover);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, 10, kPadding, kPadding);
    column->setSpacing(8);
    column->addWidget(header());
    if (QWidget* shown = body(note)) column->addWidget(shown);
    for (const ContentBean& record : note.appendRecords) {
        // A record without a status counts as live (1). One with another status, such as 2 for
        // binned, is left out together with its divider and time.
        if (record.status.value_or(1) != 1) continue;
        auto* line = new QFrame(this);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: #EEEEEE;"));
        column->addWidget(line);
        auto* time = new QLabel(record.getCreateTime(), this);
        time->setStyleSheet(QStringLiteral("color: #999999;"));
        time->setFont(ViewTheme::font(12));
        column->addWidget(time);
        if (QWidget* shown = body(record)) column->addWidget(shown);
    }
}

QWidget* RecycleCard::header() {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* time = new QLabel(m_note.getCreateTime(), row);
    time->setObjectName(QStringLiteral("recycleCardTime"));
    time->setFont(ViewTheme::font(12));
    time->setStyleSheet(QStringLiteral("color: #999999;"));
    line->addWidget(time);
    line->addStretch(1);
    // The menu's callback holds a guarded pointer, so a choice that arrives after the card is gone
    // does nothing. The card is also handed on as the widget for the controller's toasts.
    QPointer<RecycleCard> self(this);
    auto* menu = new DropMenuWidget(m_controller.menu(), [self](const QString& key) {
        if (self) self->m_controller.contentOperation(self->m_note, key, self);
    }, {}, row);
    menu->setObjectName(QStringLiteral("recycleCardMenu"));
    line->addWidget(menu);
    return row;
}

// Picks the widget for a note or a follow-up record by its type. An unknown type gives null, which
// the constructor skips, so such a note shows only its header. The widget gets a parent here, and
// the caller puts it in the layout.
QWidget* RecycleCard::body(const ContentBean& note) {
    const QString& type = note.type;
    if (type == QLatin1String("image")) return new ImageGrid(note, this);
    if (type == QLatin1String("text") || type == QLatin1String("textAndImage") ||
        type == QLatin1String("textAndVideo")) {
        auto* box = new QWidget(this);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(type == QLatin1String("textAndVideo") ? 10 : 6);
        column->addWidget(textOf(note, box));
        // Text with a video gets the file container. Other text gets a picture grid only if there
        // are tiles to show, so a plain text note has no empty grid under it.
        if (type == QLatin1String("textAndVideo"))
            column->addWidget(new FileContainerWidget(note, {}, box));
        else if (!BuildContentImage::tiles(note).isEmpty())
            column->addWidget(new ImageGrid(note, box));
        return box;
    }
    if (type == QLatin1String("file")) return new FileContainerWidget(note, {}, this);
    if (type == QLatin1String("location")) return new LocationWidget(note, this);
    if (type == QLatin1String("voice") || type == QLatin1String("audio")) {
        auto* bar = new VoiceBar(note, m_controller, this);
        // Remembered so that refresh can reach the bar. Only VoiceBar objects may go into this
        // list, because refresh casts its entries without a check.
        m_voiceBars.append(bar);
        return bar;
    }
    return nullptr;
}

// Takes over only the playing flag; the rest of the card's note, its hover state included, stays
// as it is. A card may hold several bars, so each is matched by key before its flag changes.
void RecycleCard::refresh(const ContentBean& note) {
    m_note.isPlaying = note.isPlaying;
    for (QWidget* widget : m_voiceBars) {
        auto* bar = static_cast<VoiceBar*>(widget);
        if (RecycleContentController::keyOf(bar->note()) != RecycleContentController::keyOf(note)) continue;
        ContentBean shown = bar->note();
        shown.isPlaying = note.isPlaying;
        bar->setNote(shown);
    }
    update();
}

void RecycleCard::enterEvent(QEnterEvent* event) {
    m_note.isHover = true;
    update();
    QFrame::enterEvent(event);
}

void RecycleCard::leaveEvent(QEvent* event) {
    m_note.isHover = false;
    update();
    QFrame::leaveEvent(event);
}

void RecycleCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the shadow, since a widget can't paint outside itself. The widest
    // outline (i = 3) grows the box by 3 at the sides, 2 at the top and 4 at the bottom, which
    // ends exactly at the widget's edges.
    const QRectF box = QRectF(rect()).adjusted(3, 2, -3, -4);
    if (m_note.isHover) {
        // A soft shadow: a few widening, fading outlines under the card.
        for (int i = 1; i <= 3; ++i) {
            QPainterPath shade;
            shade.addRoundedRect(box.adjusted(-i, -i + 1, i, i + 1), kRadius + i, kRadius + i);
            // The alpha runs 11, 8, 5. The shapes are filled whole and overlap, so the shade is
            // strongest next to the card, which is painted last and covers the middle.
            p.fillPath(shade, QColor(0, 0, 0, 14 - 3 * i));
        }
    }
    QPainterPath card;
    card.addRoundedRect(box, kRadius, kRadius);
    p.fillPath(card, Qt::white);
}

ContentList::ContentList(Factory factory, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("recycleContentList"));
    std::unique_ptr<RecycleContentController> made =
        factory ? factory() : std::make_unique<RecycleContentController>();
    // Taken before ownership moves to the registry below, which leaves the unique_ptr empty.
    m_controller = made.get();
    connect(m_controller, &RecycleContentController::notesReset, this, &ContentList::rebuild);
    connect(m_controller, &RecycleContentController::notesAppended, this, &ContentList::append);
    connect(m_controller, &RecycleContentController::noteRemoved, this, &ContentList::remove);
    connect(m_controller, &RecycleContentController::noteRefreshed, this, &ContentList::refresh);

    m_stack = new QStackedLayout(this);
    m_empty = new EmptyView(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is hidden but still keeps the scroll value and range, which onScrolled and
    // eventFilter read.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page's own background shows between the cards.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, #qt_scrollarea_viewport, #recycleListColumn "
                                           "{ background: transparent; }"));
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("recycleListColumn"));
    m_column = new QVBoxLayout(inner);
    m_column->setContentsMargins(0, 10, 0, 10);
    m_column->setSpacing(kCardGap);
    // The stretch stays the last item and holds a short list at the top; append inserts in front
    // of it.
    m_column->addStretch(1);
    m_scroll->setWidget(inner);
    // Wheel events over the list arrive at the viewport, not at the scroll area, so the filter
    // sits there.
    m_scroll->viewport()->installEventFilter(this);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_scroll);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ContentList::onScrolled);

    // Registering the controller opens the bin: purge, then the first page.
    ServiceRegistry::put(std::move(made));
    // onInit emits notesReset, and notesAppended if it finds notes, before it returns. The
    // connections, the scroll area and the column must therefore exist by now.
    m_controller->onInit();
    showState();
}

ContentList::~ContentList() {
    // The pointer is null once the registry has deleted the controller, at sign-out for instance,
    // and nothing is left to undo.
    if (!m_controller) return;
    m_controller->stopPlayer();
    // Cut before the removal, so that no signal reaches a list that is being destroyed.
    disconnect(m_controller, nullptr, this, nullptr);
    // Removes the registration only if it is still this list's controller; one registered since by
    // another list stays.
    if (ServiceRegistry::find<RecycleContentController>() == m_controller.data())
        ServiceRegistry::remove<RecycleContentController>();
}

RecycleContentController& ContentList::controller() const { return *m_controller; }

bool ContentList::showsEmptyView() const { return m_stack->currentWidget() == m_empty; }

// Deletes each card through its parent, the menu area that holds it. The hash must be emptied
// before append(0), which skips keys it already contains.
void ContentList::rebuild() {
    for (RecycleCard* card : std::as_const(m_cards)) delete card->parentWidget();
    m_cards.clear();
    append(0);
}

// Adds cards for the notes from index from onwards: after a page that grew the list from 200 to
// 350 notes, from is 200 and the earlier cards are left alone.
void ContentList::append(int from) {
    const QList<ContentBean>& notes = m_controller->notes();
    QWidget* inner = m_scroll->widget();
    for (int i = from; i < notes.size(); ++i) {
        const ContentBean& note = notes.at(i);
        // Only binned notes have a card.
        if (note.status.value_or(1) != 2) continue;
        const QString key = RecycleContentController::keyOf(note);
        if (m_cards.contains(key)) continue;
        auto* card = new RecycleCard(note, *m_controller, inner);
        // A right click opens nothing in the bin.
        auto* area = new ContextualMenuArea(card, m_controller->menu(), {}, {}, inner);
        area->setMenuDisabled(true);
        // Inserts before the closing stretch: with three cards the layout has four items, so the
        // new card goes in at index 3.
        m_column->insertWidget(m_column->count() - 1, area);
        m_cards.insert(key, card);
    }
    showState();
}

void ContentList::remove(const QString& key) {
    // take also drops the key from the hash, so showState below counts only the cards that remain.
    // An unknown key gives null and removes nothing.
    if (RecycleCard* card = m_cards.take(key)) {
        // The card sits inside its menu area; both go.
        QWidget* area = card->parentWidget();
        area->hide();
        // Hiding closes the gap at once, while the deletion waits for the event loop, so a handler
        // of the card still running can finish.
        area->deleteLater();
    }
    showState();
}

void ContentList::refresh(const QString& key) {
    for (const ContentBean& note : m_controller->notes()) {
        if (RecycleContentController::keyOf(note) != key) continue;
        if (RecycleCard* card = m_cards.value(key)) card->refresh(note);
        return;
    }
}

void ContentList::showState() {
    // Decided by the cards, not by the controller's notes: notes that append skipped for their
    // status still leave the empty view showing.
    m_stack->setCurrentWidget(m_cards.isEmpty() ? m_empty : static_cast<QWidget*>(m_scroll));
}

void ContentList::onScrolled(int value) {
    // This fires on every scroll step near the end; loadMore ignores calls made while a page is
    // being read.
    if (Utils::isNearBottom(value, m_scroll->verticalScrollBar()->maximum())) m_controller->loadMore();
}

bool ContentList::eventFilter(QObject* watched, QEvent* event) {
    // Pulling down at the top asks for the next page as well; it never
    // reloads or purges.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->angleDelta().y() > 0 && m_scroll->verticalScrollBar()->value() == 0) m_controller->refreshMore();
    }
    // The wheel event is passed on in either case, so the area still scrolls as usual.
    return QWidget::eventFilter(watched, event);
}

}  // namespace recycle
