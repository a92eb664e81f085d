/*
 * Builds a read-only viewer for one note and keeps its card centred. The constructor makes the
 * whole widget tree once, header first and then a body chosen by the note's type; after that a
 * resize merely places the card again. Clicks on the card are swallowed, while those beside it go
 * on to the parent, which lets the surrounding frame close. For a recycled note the constructor
 * stops early and the part pointers stay null, so code that touches the card checks it first. A
 * quote in the text opens another viewer of this kind over this one.
 */
#include "pages/content/widget/card/show_note_info.h"

#include "media/image_store.h"
#include "pages/content/widget/card/card_services.h"
#include "pages/content/widget/card/quote_list_toast.h"
#include "pages/content/widget/location_widget.h"
#include "platform/utils_system.h"
#include "utils/utils.h"
#include "widget/build_text/build_text.h"
#include "widget/common/show_base_page.h"
#include "widget/copy_info_widget.h"
#include "widget/image_widget.h"
#include "widget/media/build_content_image.h"
#include "widget/media/file_container_widget.h"
#include "widget/media/video_container_widget.h"
#include "widget/view_theme.h"
#include "widget/wating_update_tag.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <utility>

namespace {
constexpr int kRadius = 8;
constexpr int kPadding = 20;
constexpr int kVideoGap = 10;
const QColor kButton(0x7C, 0x83, 0x8E);

// "textAndVideo" is left out on purpose of both uses: such a note gets no copy button and no
// picture grid, and buildBody() adds its text by a separate test.
bool isTextType(const QString& type) { return type == QLatin1String("text") || type == QLatin1String("textAndImage"); }

// The white card. Taps and hovers on it do nothing, so the frame does not
// close under them; a faint shadow shows while the note is hovered.
class NoteCard : public QWidget {
public:
    NoteCard(bool shadow, QWidget* parent) : QWidget(parent), m_shadow(shadow) {
        setObjectName(QStringLiteral("showNoteInfoCard"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the shadow inside the widget's own bounds: the widest ring
        // adds 3 px at each side and 4 below. The card layout's margins in ShowNoteInfo repeat
        // these numbers and must change with them.
        const QRectF box = QRectF(rect()).adjusted(3, 1, -3, -5);
        if (m_shadow)
            for (int i = 3; i >= 1; --i) {
                QPainterPath ring;
                ring.addRoundedRect(box.adjusted(-i, 0, i, i + 1), kRadius + i, kRadius + i);
                // Integer division gives alpha 2, 4 and 8 from the outer ring to the inner one.
                p.fillPath(ring, QColor(0, 0, 0, 8 / i));
            }
        QPainterPath card;
        card.addRoundedRect(box, kRadius, kRadius);
        p.fillPath(card, Qt::white);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

private:
    bool m_shadow;
};

// A tile of the card's tile service, drawn as the cards draw it. On the
// picture grid a click on a picture opens the preview, and a click on one
// whose thumbnail failed loads it again (BuildContentImage decides which).
class TileView : public QWidget {
public:
    TileView(CardTile tile, const ContentBean& note, QWidget* parent) : QWidget(parent), m_tile(tile), m_note(note) {
        setObjectName(QStringLiteral("noteTile"));
        // The width is the full card's inner one, 800 - 2 * 20 = 760.
        setFixedSize(PlaceholderTileService::instance().size(tile, note, ShowNoteInfo::kWidth - 2 * kPadding));
        // Without tracking, move events come only while a button is held, and the hand pointer
        // would not follow a plain hover.
        setMouseTracking(true);
        // A thumbnail that arrives (or fails) is drawn at once.
        connect(&ImageStore::instance(), &ImageStore::finished, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        PlaceholderTileService::instance().paint(p, m_tile, m_note, rect());
    }
    // The index of the picture under `point`; -1 between pictures and for a tile that is not the
    // grid.
    int pictureAt(QPoint point) const {
        return m_tile == CardTile::imageGrid ? PlaceholderTileService::instance().imageAt(m_note, rect(), point) : -1;
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        setCursor(pictureAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Remembers where a left press began; any other button clears it, so its release opens
        // nothing.
        m_pressed = event->button() == Qt::LeftButton ? pictureAt(event->position().toPoint()) : -1;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        // Cleared before the checks, so an abandoned press cannot pair with a later release. A
        // click counts when press and release hit the same picture: pressing 2 and letting go over
        // 3 does nothing.
        const int pressed = std::exchange(m_pressed, -1);
        if (event->button() != Qt::LeftButton || pressed < 0 || pictureAt(event->position().toPoint()) != pressed) return;
        // The gallery is of the notes of the shown note's own state.
        BuildContentImage::onTileClick(m_note, pressed, int(m_note.status.value_or(1)));
    }

private:
    CardTile m_tile;
    ContentBean m_note;
    int m_pressed = -1;
};
}  // namespace

ShowNoteInfo::ShowNoteInfo(ContentBean note, QWidget* parent) : QWidget(parent), m_note(std::move(note)) {
    setObjectName(QStringLiteral("showNoteInfo"));
    // Status 2 is the recycle bin; a missing status counts as 1. Leaving here keeps m_card null,
    // which placeCard() and onCard() rely on.
    if (isRecycled()) return;
    m_card = new NoteCard(m_note.isHover, this);
    m_scroll = new QScrollArea(m_card);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Transparent, so that the white panel painted by NoteCard, with its rounded corners, shows
    // through the scroll area.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_column = new QWidget;
    // The layout has to be on the column before buildBody() runs, which adds its views through
    // column->layout().
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(kPadding, 12, kPadding, kPadding);
    column->setSpacing(8);
    column->addWidget(buildHeader());
    buildBody(m_column);
    // Takes up the spare height when the note is shorter than the card's minimum, keeping header
    // and body at the top.
    column->addStretch(1);
    // The scroll area takes ownership of the column here. QScrollArea wants the widget's layout in
    // place before this call.
    m_scroll->setWidget(m_column);
    auto* cardLayout = new QVBoxLayout(m_card);
    // The same 3, 1, 3, 5 as the inset in NoteCard::paintEvent(), so the content stays on the
    // white panel and off the shadow.
    cardLayout->setContentsMargins(3, 1, 3, 5);
    cardLayout->addWidget(m_scroll);
}

ShowBasePage* ShowNoteInfo::show(QWidget* context, ContentBean note) {
    // The viewer's header has its own close button.
    return ShowBasePage::show(context, new ShowNoteInfo(std::move(note)), false);
}

QWidget* ShowNoteInfo::buildHeader() {
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("showNoteInfoHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    if (m_note.isToBottom.value_or(0) == 1)
        row->addWidget(ImageWidget::showSvg(QStringLiteral("assets/svg/ic_topSign.svg"), ViewTheme::kGreen, 16));
    auto* time = new QLabel(m_note.getCreateTime());
    time->setObjectName(QStringLiteral("showNoteInfoTime"));
    time->setStyleSheet(QStringLiteral("color: %1;").arg(ViewTheme::kGrey.name()));
    ViewTheme::followTextScale(time, [time] { time->setFont(ViewTheme::font(12)); });
    row->addWidget(time);
    row->addStretch(1);
    // A note without an upload state counts as uploaded and gets no waiting tag.
    const UploadStatusType upload = m_note.isUploadSuccess.value_or(UploadStatusType::uploadSuccess);
    if (upload == UploadStatusType::notUpload || upload == UploadStatusType::uploadFail) {
        m_waiting = new WaitingUpdateTag;
        row->addWidget(m_waiting);
    }
    if (isTextType(m_note.type)) {
        // The callback holds its own copy of the content and works out the text to copy at the
        // click, not now.
        const QList<ContentItem> content = m_note.content;
        m_copy = new CopyInfoWidget(ViewTheme::kGreen, kButton, QStringLiteral("复制文字"),
                                    QStringLiteral("assets/svg/ic_copy.svg"),
                                    [content] { Utils::copyTextToClipboard(getCopyValue(content)); });
        row->addWidget(m_copy);
    } else {
        row->addSpacing(kCopySpace);
    }
    m_close = ImageWidget::showSvg(QStringLiteral("assets/svg/ic_closeWindow.svg"), QColor(), 16, 16,
                                   [this] { closeDialog(); });
    m_close->setObjectName(QStringLiteral("showNoteInfoClose"));
    m_close->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_close);
    return header;
}

void ShowNoteInfo::addBodyView(QWidget* column, QWidget* view) {
    // The cast relies on the column having the QVBoxLayout made in the constructor. Left alignment
    // keeps a view at its own width instead of stretching it across the column.
    static_cast<QVBoxLayout*>(column->layout())->addWidget(view, 0, Qt::AlignLeft);
    m_bodyViews << view;
}

void ShowNoteInfo::buildBody(QWidget* column) {
    const QString& type = m_note.type;
    const bool withText = isTextType(type) || type == QLatin1String("textAndVideo");
    if (withText) {
        m_text = new BuildText;
        m_text->setNoteId(m_note.id);
        // The text is shown without the cut and toggle that the cards have; a long one scrolls
        // with the column.
        m_text->setCanCollapse(false);
        m_text->setContent(m_note.content);
        // Selection, tags and check boxes do nothing here; links and quotes work.
        m_text->onQuoteTap = [this](const QString& uniqueId) { QuotedNoteOpener::open(uniqueId, this); };
        static_cast<QVBoxLayout*>(column->layout())->addWidget(m_text);
    }
    // A note with no images adds no tile, so plain text leaves no empty gap. "textAndVideo" passes
    // both this chain and the text block above. A type without a branch here shows the header
    // alone.
    if (type == QLatin1String("image") || isTextType(type)) {
        if (PlaceholderTileService::imageCount(m_note) > 0) addBodyView(column, new TileView(CardTile::imageGrid, m_note, column));
    } else if (type == QLatin1String("video") || type == QLatin1String("textAndVideo")) {
        if (withText) static_cast<QVBoxLayout*>(column->layout())->addSpacing(kVideoGap);
        addBodyView(column, new VideoContainerWidget(m_note, column));
    } else if (type == QLatin1String("file")) {
        addBodyView(column, new FileContainerWidget(m_note, {}, column));
    } else if (type == QLatin1String("location")) {
        addBodyView(column, new LocationWidget(m_note, column));
    }
}

void ShowNoteInfo::closeDialog() {
    // Outside an overlay there is no route to pop, and the close button does nothing.
    if (OverlayRoute* route = OverlayRoute::of(this)) route->pop();
}

QSize ShowNoteInfo::sizeHint() const {
    // A parent 1280 wide gives 1280 x 720; without one the box is 800 x 450.
    const int width = parentWidget() ? parentWidget()->width() : kWidth;
    return {width, width * 9 / 16};
}

void ShowNoteInfo::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages the card, so its place has to be worked out again at each resize.
    placeCard();
}

// A tap on the card does nothing; one beside it reaches the frame, which closes.
void ShowNoteInfo::mousePressEvent(QMouseEvent* event) {
    if (onCard(event->position().toPoint())) return event->accept();
    // QWidget's own handler ignores the event, which passes it to the parent. With no card, as for
    // a recycled note, every press takes this way.
    QWidget::mousePressEvent(event);
}

void ShowNoteInfo::mouseReleaseEvent(QMouseEvent* event) {
    if (onCard(event->position().toPoint())) return event->accept();
    QWidget::mouseReleaseEvent(event);
}

// The card column: 800 wide (narrower in a narrow window), as high as its
// content within 300 and the box's height, centred.
void ShowNoteInfo::placeCard() {
    if (!m_card) return;
    const int width = qMin(kWidth, this->width());
    // The 6 is the card layout's side margins, 3 + 3, and in the next line its top and bottom
    // ones, 1 + 5. The width is fixed before the column is asked for its height.
    m_column->setFixedWidth(width - 6);
    const int content = m_column->sizeHint().height() + 6;
    // In a box 720 high, content of 100 gives a card of 300, 500 stays 500, and 1000 is held at
    // 720 and scrolls. The minimum wins over a low box: at 200 high the card is still 300 and
    // starts at y = -50.
    const int height = qMin(qMax(kMinHeight, content), qMax(kMinHeight, this->height()));
    m_card->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}
