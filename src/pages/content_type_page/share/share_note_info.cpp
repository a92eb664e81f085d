/*
 * Builds a note's body as a fixed-width column of views picked by type, and tells a capture
 * whether its pictures are still loading. The constructor sets up the layout and buildBody fills
 * it through add, while m_hasGrid and m_videos record what has pictures to wait for. When a
 * matching thumbnail finishes or a video tile changes, loadStateChanged goes out, and the listener
 * is expected to ask isLoading again. That question also starts the thumbnails not yet requested.
 */
#include "pages/content_type_page/share/share_note_info.h"

#include "media/image_store.h"
#include "pages/content/widget/location_widget.h"
#include "pages/content/widget/voice/voice_container_widegt.h"
#include "widget/build_text/build_text.h"
#include "widget/build_text/build_text_document.h"
#include "widget/media/build_content_image.h"
#include "widget/media/file_container_widget.h"
#include "widget/media/media_thumb.h"
#include "widget/media/video_container_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cmath>

namespace {
// Has to equal SharePage::kAreaWidth, the fixed width of the sheet around this widget; a wider
// body would be cut off at the sheet's edge.
constexpr int kAreaWidth = 375;
constexpr int kGalleryStatus = 1;
constexpr int kVideoGap = 10;
const QString kVoiceLabel = QStringLiteral("00:00:00");

// Both types share one path in buildBody, because addImages adds nothing for a note without tiles.
bool isTextType(const QString& type) { return type == QLatin1String("text") || type == QLatin1String("textAndImage"); }

// The note's picture grid, painted as the cards paint it; a click opens the
// preview window on the gallery of picture notes.
class ShareImageGrid : public QWidget {
public:
    ShareImageGrid(const ContentBean& note, int width, QWidget* parent) : QWidget(parent), m_note(note) {
        setObjectName(QStringLiteral("shareImageGrid"));
        // Painting and hit testing both lay the tiles out in rect(), so the size has to come from
        // the same note and width.
        setFixedSize(BuildContentImage::size(note, width));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        BuildContentImage::paint(p, m_note, rect());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const int index = BuildContentImage::imageAt(m_note, rect(), event->position().toPoint());
        if (event->button() == Qt::LeftButton && index >= 0) BuildContentImage::onTileClick(m_note, index, kGalleryStatus);
    }

private:
    ContentBean m_note;
};

// The voice bar and the transcript, drawn as a card that is not playing;
// it answers no taps.
class ShareVoice : public QWidget {
public:
    ShareVoice(const ContentBean& note, int width, QWidget* parent) : QWidget(parent), m_note(note) {
        setObjectName(QStringLiteral("shareVoice"));
        // Changes this widget's own copy; the caller's note keeps its playing state.
        m_note.isPlaying = false;
        m_document = BuildTextDocument::build(m_note.content, BuildTextStyle::current());
        VoiceContainerWidegt::View view;
        view.expanded = true;
        // The layout needs the transcript's height up front. It is rounded up so that a fraction
        // of a pixel does not clip the last line.
        if (VoiceContainerWidegt::hasTranscript(m_note))
            view.textHeight = int(std::ceil(BuildText::heightFor(*m_document, width, false, true)));
        m_layout = VoiceContainerWidegt::layout(m_note, width, view);
        // The polish buttons do nothing in a picture: they and their row go.
        m_layout.chips.clear();
        // With the chips gone, the widget ends at the lowest part still drawn. QRect::bottom is
        // the last row inside, so a bar at y 0 with height 40 has bottom 39 and the widget becomes
        // 39 + 1 = 40 high, never more than the layout's own height.
        int bottom = m_layout.bar.bottom();
        for (const QRect& part : {m_layout.transcript, m_layout.converting, m_layout.failLabel, m_layout.retry})
            if (!part.isEmpty()) bottom = qMax(bottom, part.bottom());
        setFixedSize(width, qMin(m_layout.height, bottom + 1));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        VoiceContainerWidegt::Look look;
        look.playLabel = kVoiceLabel;
        look.document = m_layout.transcript.isEmpty() ? nullptr : m_document.get();
        look.expanded = true;
        VoiceContainerWidegt::paint(p, m_note, m_layout, QPoint(), look);
    }

private:
    ContentBean m_note;
    std::shared_ptr<QTextDocument> m_document;
    VoiceContainerWidegt::Layout m_layout;
};
}  // namespace

ShareNoteInfo::ShareNoteInfo(const QString& type, ContentBean note, QWidget* parent)
    : QWidget(parent), m_note(std::move(note)) {
    setObjectName(QStringLiteral("shareNoteInfo"));
    setFixedWidth(kAreaWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(8);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The layout has to exist by now, as add and addVideo fetch it with layout() and cast it
    // unchecked.
    buildBody(type);
    // A note of a kind shown here by nothing leaves only the banner.
    if (m_bodyViews.isEmpty()) column->setContentsMargins(0, 0, 0, 0);
    // The store reports pictures from anywhere in the program, so the key is compared with this
    // note's tiles. It has to be built with the same kCacheWidth as in isLoading, or the end of a
    // load would go unnoticed.
    connect(&ImageStore::instance(), &ImageStore::finished, this, [this](const QString& key, bool) {
        if (!m_hasGrid) return;
        for (int index : BuildContentImage::tiles(m_note))
            if (ImageStore::thumbnailKey(m_note.attachment[index].id, BuildContentImage::kCacheWidth) == key)
                return Q_EMIT loadStateChanged();
    });
}

// 375 - 2 * 16 = 343 pixels for each view between the margins.
int ShareNoteInfo::innerWidth() const { return kAreaWidth - 2 * kPadding; }

// A note without a parse state counts as unParse and keeps its attachments. buildBody asks this
// only for types with text; plain image and video notes show theirs regardless.
bool ShareNoteInfo::hidesAttachment() const {
    const IsParse parse = m_note.isParse.value_or(IsParse::unParse);
    return parse == IsParse::parse || parse == IsParse::cancelParse || parse == IsParse::parseFail;
}

void ShareNoteInfo::buildBody(const QString& type) {
    if (isTextType(type)) {
        addText();
        if (!hidesAttachment()) addImages();
    } else if (type == QLatin1String("image")) {
        addImages();
    } else if (type == QLatin1String("textAndVideo")) {
        addText();
        if (!hidesAttachment()) addVideo(true);
    } else if (type == QLatin1String("video")) {
        addVideo(false);
    } else if (type == QLatin1String("file")) {
        add(new FileContainerWidget(m_note, {}, this));
    } else if (type == QLatin1String("location")) {
        add(new LocationWidget(m_note, this));
    } else if (type == QLatin1String("voice") || type == QLatin1String("audio")) {
        add(new ShareVoice(m_note, innerWidth(), this));
    }
}

// The body views all pass through here, so m_bodyViews has them in display order and being empty
// means that nothing is shown.
void ShareNoteInfo::add(QWidget* view) {
    static_cast<QVBoxLayout*>(layout())->addWidget(view, 0, Qt::AlignLeft);
    m_bodyViews << view;
}

void ShareNoteInfo::addText() {
    m_text = new BuildText(this);
    m_text->setNoteId(m_note.id);
    // The picture cannot be unfolded by its reader, so the text is not to be collapsed.
    m_text->setCanCollapse(false);
    m_text->setContent(m_note.content);
    m_text->setFixedWidth(innerWidth());
    add(m_text);
}

void ShareNoteInfo::addImages() {
    // Leaves m_hasGrid false, so that isLoading and the store's signal skip a grid that does not
    // exist.
    if (BuildContentImage::tiles(m_note).isEmpty()) return;
    m_hasGrid = true;
    add(new ShareImageGrid(m_note, innerWidth(), this));
}

void ShareNoteInfo::addVideo(bool afterText) {
    // Comes on top of the column's spacing, so text and video stand 8 + 10 = 18 pixels apart.
    if (afterText) static_cast<QVBoxLayout*>(layout())->addSpacing(kVideoGap);
    auto* video = new VideoContainerWidget(m_note, this);
    m_videos << video->tile();
    connect(video->tile(), &VideoTile::changed, this, &ShareNoteInfo::loadStateChanged);
    add(video);
}

// A loading video answers at once, so thumbnails are looked at only when no video tile is loading.
bool ShareNoteInfo::isLoading() const {
    for (VideoTile* tile : m_videos)
        if (tile->pictureState() == VideoTile::Picture::loading) return true;
    if (!m_hasGrid) return false;
    // The loop goes on after the first loading picture, so that one pass requests the missing
    // thumbnails together. The state is read again after a request, and any state but loading lets
    // the capture proceed.
    bool loading = false;
    for (int index : BuildContentImage::tiles(m_note)) {
        const Media& media = m_note.attachment[index];
        if (!MediaThumb::isShowable(media)) continue;
        const QString key = ImageStore::thumbnailKey(media.id, BuildContentImage::kCacheWidth);
        ImageStore& store = ImageStore::instance();
        if (store.state(key) == ImageStore::State::absent) store.requestThumbnail(media, BuildContentImage::kCacheWidth, QString());
        loading = loading || store.state(key) == ImageStore::State::loading;
    }
    return loading;
}
