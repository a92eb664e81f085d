/*
 * Lays out the share panel: title row, hint, a scrolling sheet and two buttons. The sheet stacks
 * the note's body on the banner at a fixed 375 pixels, and it alone is handed to ShareHelper, so
 * nothing else on the panel reaches the picture. Its height is settled in buildSheet and then
 * serves both the scroll area and sizeHint, which is why the sheet is built in the constructor.
 * The buttons go through a debouncer before they start a save or copy.
 */
#include "pages/content_type_page/share/share_page.h"

#include "pages/content/widget/share_helper.h"
#include "pages/content_type_page/share/share_note_info.h"
#include "utils/debouncer_fun_ext.h"
#include "widget/common/text_button.h"
#include "widget/image_widget.h"
#include "widget/overlay_host.h"
#include "widget/view_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

// Stands outside the unnamed namespace because Q_INIT_RESOURCE declares a function and does not
// work inside a namespace.
static void initShareResourcesOnce() { Q_INIT_RESOURCE(share); }

namespace {
// The panel is 500 wide, so 500 - 2 * 20 = 460 pixels remain, enough for the 375 of the sheet and
// a scroll bar beside it.
constexpr int kPadding = 20;
constexpr qreal kRadius = 8;
const QColor kTitle(0x1D, 0x21, 0x29);
const QColor kHint(0x7C, 0x83, 0x8E);
const QColor kLightButton(0xF2, 0xF3, 0xF5);

// The picture area: white under everything it holds.
class ShareSheet : public QWidget {
public:
    explicit ShareSheet(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};

// The banner drawn pixel for pixel: its picture holds three pixels per layout
// pixel, as the shared picture does, so on that picture each of its pixels
// lands on one pixel (a label would be free to cache a copy at the screen's
// scale, which the picture would then enlarge).
class ShareBanner : public QWidget {
public:
    ShareBanner(QPixmap picture, QWidget* parent) : QWidget(parent), m_picture(std::move(picture)) {
        // Reads the member, as the parameter has been moved from. The size is in layout pixels: a
        // picture 1125 wide with a ratio of 3 gives 375. A picture that failed to load gives an
        // empty widget.
        setFixedSize(m_picture.deviceIndependentSize().toSize());
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawPixmap(QPoint(0, 0), m_picture); }

private:
    QPixmap m_picture;
};

// The label has no parent until a layout adopts it. Its font is set in the callback given to
// followTextScale, which holds size and weight by value because it can outlive this call.
QLabel* text(const QString& value, double px, QColor colour, QFont::Weight weight, const char* name) {
    auto* label = new QLabel(value);
    label->setObjectName(QLatin1String(name));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    ViewTheme::followTextScale(label, [label, px, weight] { label->setFont(ViewTheme::font(px, weight)); });
    return label;
}
}  // namespace

QPixmap SharePage::banner() {
    // A static initializer runs once, so the resource is registered on the first call, and it has
    // to be before the picture is opened.
    static const bool loaded = (initShareResourcesOnce(), true);
    (void)loaded;
    QPixmap picture(kBanner);
    // Drawn three pixels per layout pixel, as the shared picture is.
    if (!picture.isNull()) picture.setDevicePixelRatio(qreal(picture.width()) / kAreaWidth);
    return picture;
}

SharePage::SharePage(ContentBean note, QWidget* parent) : QWidget(parent), m_note(std::move(note)) {
    setObjectName(QStringLiteral("sharePage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, 16, kPadding, 16);
    column->setSpacing(10);
    column->addWidget(buildTitle());
    column->addWidget(text(QStringLiteral("复制笔记图片或下载后发送给好友"), 13, kHint, QFont::Normal, "shareHint"));
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("shareScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll area takes ownership of the sheet. It does not resize its widget by default, so
    // the sheet keeps the size fixed in buildSheet.
    m_scroll->setWidget(buildSheet());
    // Room for the bar only while the picture overflows: a picture that fits
    // has no empty strip beside it.
    m_scroll->setFixedWidth(kAreaWidth);
    // A maximum above 0 means that the sheet is taller than the view. Widening by the bar, say
    // from 375 to 387 for a bar of 12, keeps 375 for the sheet, whose right edge would otherwise
    // be hidden with no horizontal bar to reach it. The sheet's height is fixed, so the new width
    // does not change the range again.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, m_scroll, [this](int, int max) {
        m_scroll->setFixedWidth(kAreaWidth + (max > 0 ? m_scroll->verticalScrollBar()->sizeHint().width() : 0));
    });
    // The stretch gives spare height to the scroll area, while title, hint and buttons keep
    // theirs.
    column->addWidget(m_scroll, 1, Qt::AlignHCenter);
    column->addWidget(buildButtons(), 0, Qt::AlignHCenter);
}

QWidget* SharePage::buildTitle() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text(QStringLiteral("分享笔记图片"), 16, kTitle, QFont::Medium, "shareTitle"));
    layout->addStretch(1);
    // The route is looked up at the click, because the page is not yet in an overlay while it is
    // being built. Without a route the click does nothing.
    m_close = ImageWidget::showSvg(QStringLiteral("assets/svg/ic_closeWindow.svg"), QColor(), 16, 16, [this] {
        if (OverlayRoute* route = OverlayRoute::of(this)) route->pop();
    });
    m_close->setObjectName(QStringLiteral("shareClose"));
    m_close->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_close);
    return row;
}

QWidget* SharePage::buildSheet() {
    m_sheet = new ShareSheet;
    m_sheet->setObjectName(QStringLiteral("sheetKey_") + m_note.uniqueId);
    m_sheet->setFixedWidth(kAreaWidth);
    auto* column = new QVBoxLayout(m_sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_info = new ShareNoteInfo(m_note.type, m_note, m_sheet);
    column->addWidget(m_info, 0, Qt::AlignLeft);
    auto* picture = new ShareBanner(banner(), m_sheet);
    picture->setObjectName(QStringLiteral("shareBanner"));
    column->addWidget(picture, 0, Qt::AlignLeft);
    // The text's height follows its width, which is fixed here.
    m_sheet->setFixedHeight(column->hasHeightForWidth() ? column->heightForWidth(kAreaWidth) : column->sizeHint().height());
    return m_sheet;
}

QWidget* SharePage::buildButtons() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(16);
    m_save = new TextButton(QStringLiteral("下载图片"), 14, kTitle, kLightButton, 6, [this] { save(); });
    m_save->setObjectName(QStringLiteral("shareSave"));
    m_copy = new TextButton(QStringLiteral("复制图片"), 14, Qt::white, ViewTheme::kGreen, 6, [this] { copy(); });
    m_copy->setObjectName(QStringLiteral("shareCopy"));
    for (TextButton* button : {m_save, m_copy}) {
        button->setPadding(QMargins(24, 8, 24, 8));
        layout->addWidget(button);
    }
    return row;
}

// An empty result from the debouncer means that this click is dropped. Save and copy use different
// keys, so that one does not hold back the other.
void SharePage::save() {
    if (auto run = DebouncerFunExt::debouncerClick([this] { ShareHelper::saveImageToLocal(m_sheet, this); },
                                                   QStringLiteral("saveImageToLocal")))
        run();
}

void SharePage::copy() {
    if (auto run = DebouncerFunExt::debouncerClick([this] { ShareHelper::copyImageToClipboard(m_sheet, this); },
                                                   QStringLiteral("copyImageToClipboard")))
        run();
}

QSize SharePage::sizeHint() const {
    // The layout's height without the scroll area's own hint, which says little about the sheet;
    // the sheet's full height takes its place. With 150 around it, a sheet of 300 asks for 450,
    // one of 60 is raised from 210 to 300, and one of 800 is cut from 950 to 560 and scrolls.
    const int chrome = layout()->sizeHint().height() - m_scroll->sizeHint().height();
    return {kWidth, qBound(kMinHeight, chrome + m_sheet->height(), kMaxHeight)};
}

void SharePage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    // The corners outside the curve are not painted and show what lies behind the panel.
    panel.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.fillPath(panel, Qt::white);
}

// Taps on the panel stay here; only those beside it reach the frame.
void SharePage::mousePressEvent(QMouseEvent* event) { event->accept(); }
void SharePage::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
