/*
 * Derives a note's extraction strip from its parse state, then measures it, paints it and finds
 * which part a point hits. Nothing is stored between calls: paint and partAt both go through
 * extractWidget and placesOf, so what is drawn and what can be tapped agree as long as they get
 * the same note and rectangle. tap passes the hit part to the page's extraction steps, with a
 * confirmation before a cancel.
 */
#include "pages/content/widget/extract_content/extract_content.h"

#include "extraction/get_video_voice_helper.h"
#include "pages/content/widget/content_controller.h"
#include "utils/service_registry.h"
#include "widget/dialog/affirm_dialog_widget.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

const QString kCloseAsset = QStringLiteral("assets/svg/ic_closeWindow.svg");
const QColor kRunningFill(0xE9, 0xF8, 0xF0);
const QColor kCloseColor(0x86, 0x90, 0x9C);
const QColor kRingTrack(0xCC, 0xEE, 0xDB);
constexpr double kTextPx = 13;
constexpr int kRing = 28;       // the spinner's diameter
constexpr int kRingTop = 26;
constexpr int kGap = 12;        // between the failed strip's parts
constexpr int kHitPad = 6;      // a small icon answers a little around it
// The share of the ring drawn in green; it is fixed, so the ring does not follow the real
// progress.
constexpr double kProgress = 0.05;

QFont textFont() { return ViewTheme::font(kTextPx); }

// Where the parts of a strip stand inside its rectangle.
struct Places {
    QRect ring, text, close, retry;
};

// Only the running strip has a ring and only the failed one a retry; the unused rectangles stay
// empty.
Places placesOf(ExtractContent::State state, const QRect& r) {
    Places p;
    const QFontMetrics fm(textFont());
    if (state == ExtractContent::State::running) {
        const int icon = ExtractContent::kCloseIcon;
        // QRect::right() is the last column inside, hence the + 1. In a strip 160 wide at x 0 the
        // icon starts at 159 - 8 - 12 + 1 = 140 and ends 8 pixels before the edge.
        p.close = QRect(r.right() - 8 - icon + 1, r.top() + 8, icon, icon);
        p.ring = QRect(r.left() + (r.width() - kRing) / 2, r.top() + kRingTop, kRing, kRing);
        p.text = QRect(r.left(), p.ring.bottom() + 10, r.width(), fm.height());
        return p;
    }
    const int failed = fm.horizontalAdvance(ExtractContent::kFailedText);
    const int retry = fm.horizontalAdvance(ExtractContent::kRetryText);
    p.text = QRect(r.left(), r.top(), failed, r.height());
    // The + 1 again makes up for the inclusive right(): a text 80 wide at x 0 ends in column 79,
    // and the retry starts at 92, a full kGap later.
    p.retry = QRect(p.text.right() + 1 + kGap, r.top(), retry, r.height());
    const int icon = ExtractContent::kCloseIcon;
    p.close = QRect(p.retry.right() + 1 + kGap, r.top() + (r.height() - icon) / 2, icon, icon);
    return p;
}

void paintRing(QPainter& painter, const QRect& ring) {
    // The 3 pixel pen reaches 1.5 pixels to each side of the outline, so the inset of 2 keeps the
    // stroke inside the ring's rectangle.
    const QRectF circle = QRectF(ring).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(kRingTrack, 3));
    painter.drawEllipse(circle);
    painter.setPen(QPen(ViewTheme::kGreen, 3, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree from three o'clock, and negative spans run
    // clockwise. This one starts at the top and spans -360 * 16 * 0.05 = -288, or 18 degrees.
    painter.drawArc(circle, 90 * 16, int(-360 * 16 * kProgress));
}

void paintClose(QPainter& painter, const QRect& at) {
    const QPixmap icon = ImageWidget::svgPixmap(kCloseAsset, at.size(), kCloseColor, painter.device()->devicePixelRatioF());
    painter.drawPixmap(at, icon);
}

}  // namespace

ExtractContent::State ExtractContent::extractWidget(const ContentBean& note) {
    // A missing isShowParseFail counts as 1, so the strip shows. A 0 hides the running strip as
    // well as the failed one.
    if (!note.isParse || note.isShowParseFail.value_or(1) == 0) return State::none;
    switch (*note.isParse) {
    case IsParse::parse: return State::running;
    // A cancelled extraction shows the failed strip too, so it can be started again from there.
    case IsParse::cancelParse:
    case IsParse::parseFail: return State::failed;
    case IsParse::unParse:
    case IsParse::parseSuccess: return State::none;
    }
    return State::none;
}

QSize ExtractContent::size(const ContentBean& note, int width) {
    switch (extractWidget(note)) {
    // Only the width gives way: a body 120 wide gets 120 x 110.
    case State::running: return kRunningSize.boundedTo({width, kRunningSize.height()});
    case State::failed: return {width, QFontMetrics(textFont()).height() + 6};
    case State::none: break;
    }
    // A default QSize is -1 x -1, which isEmpty() reports as empty; adding its height to a layout
    // unchecked would take a pixel away.
    return {};
}

void ExtractContent::paint(QPainter& painter, const ContentBean& note, const QRect& rect) {
    const State state = extractWidget(note);
    if (state == State::none) return;
    const Places p = placesOf(state, rect);
    // The painter is the caller's, so its font, pen and render hint are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(textFont());
    if (state == State::running) {
        QPainterPath box;
        box.addRoundedRect(QRectF(rect), kCorner, kCorner);
        painter.fillPath(box, kRunningFill);
        paintRing(painter, p.ring);
        painter.setPen(ViewTheme::kGreen);
        painter.drawText(p.text, Qt::AlignHCenter | Qt::AlignTop, kRunningText);
    } else {
        painter.setPen(ViewTheme::kRed);
        painter.drawText(p.text, Qt::AlignLeft | Qt::AlignVCenter, kFailedText);
        painter.setPen(ViewTheme::kGreen);
        painter.drawText(p.retry, Qt::AlignLeft | Qt::AlignVCenter, kRetryText);
    }
    paintClose(painter, p.close);
    painter.restore();
}

ExtractContent::Part ExtractContent::partAt(const ContentBean& note, const QRect& rect, QPoint point) {
    const State state = extractWidget(note);
    // The outer test is widened as well, because the close icon's padded area can reach past a low
    // failed strip.
    if (state == State::none || !rect.adjusted(-kHitPad, -kHitPad, kHitPad, kHitPad).contains(point)) return Part::none;
    const Places p = placesOf(state, rect);
    // The padding makes the 12 pixel icon answer over 24. It takes 6 of the 12 pixels between the
    // icon and the retry text, so the two areas do not overlap.
    if (p.close.adjusted(-kHitPad, -kHitPad, kHitPad, kHitPad).contains(point))
        return state == State::running ? Part::cancel : Part::dismiss;
    if (state == State::failed && p.retry.contains(point)) return Part::retry;
    return Part::none;
}

ExtractContent::Part ExtractContent::partAt(const ContentBean& note, const CustomCard::Geometry& card, QPoint point) {
    // The card's tile rectangle can belong to another kind of tile, so the kind is checked before
    // the point.
    if (card.parts.tile != CardTile::extraction || card.tile.isEmpty()) return Part::none;
    return partAt(note, card.tile, point);
}

// Looked up at each use and not kept, since the page may have gone between two taps.
GetVideoVoiceHelper* ExtractContent::helper() {
    ContentController* page = ServiceRegistry::find<ContentController>();
    return page ? page->extraction() : nullptr;
}

void ExtractContent::tap(const ContentBean& note, Part part, QWidget* context) {
    GetVideoVoiceHelper* steps = helper();
    if (!steps) return;
    switch (part) {
    case Part::cancel: return _showAffirmDialog(note, context);
    case Part::retry: return steps->reParseTask(note, context);
    case Part::dismiss: return steps->dismissStrip(note);
    case Part::none: return;
    }
}

void ExtractContent::_showAffirmDialog(const ContentBean& note, QWidget* context) {
    // The answer comes from a later tap, so the note is copied into the callback and the view is
    // held weakly; view.data() is null if the view was destroyed meanwhile.
    QPointer<QWidget> view(context);
    AffirmDialogWidget::show(context, kConfirmTitle, kConfirmText, QStringLiteral("取消"), QStringLiteral("确定"),
                             [note, view](AffirmDialogWidget* dialog) {
                                 dialog->pop();
                                 // The answer is told on the list: the confirmation is gone by then.
                                 if (GetVideoVoiceHelper* steps = helper()) steps->cancelParseTask(note, view.data());
                             });
}
