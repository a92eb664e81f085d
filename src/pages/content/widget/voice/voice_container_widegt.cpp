/*
 * Lays out, paints and hit-tests the body of a voice note's card without keeping state. layout()
 * turns the note, the card's width and the View into rectangles relative to the tile; paint()
 * draws them and hitTest() maps a point back to a Part, so both need the same Layout to agree.
 * Rows are stacked downwards from the bar, and one that doesn't apply stays an empty rectangle,
 * which is neither drawn nor hit. paintBar() and originRect() also work alone, for a caller that
 * shows just the bar.
 */
#include "pages/content/widget/voice/voice_container_widegt.h"

#include "sync_manager/content_data_utils.h"
#include "utils/date_format_util.h"
#include "utils/utils.h"
#include "widget/build_text/build_text.h"
#include "widget/view_theme.h"

#include <QFontMetrics>
#include <algorithm>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextDocument>

namespace {
const QColor kBarGreen(0x08, 0xB8, 0x60);
const QColor kChipGrey(0xF2, 0xF3, 0xF5);
const QColor kChipText(0x55, 0x5A, 0x66);
// Shared by layout and painting. The gaps next to an icon (4 in a chip, 6 in the converting row)
// are written out in both layout() and paint(), so they must be changed together.
constexpr int kIconPx = 14;
constexpr int kBarIconPx = 16;
constexpr int kBarPad = 12;
constexpr int kChipPad = 10;
constexpr double kLabelPx = 13;
constexpr double kBarTextPx = 14;

using Chip = VoiceContainerWidegt::Chip;
using Part = VoiceContainerWidegt::Part;

// Measures with the theme's font at `px`; the text must be drawn at the same size or the room
// reserved for it is wrong.
int textWidth(const QString& text, double px) { return QFontMetrics(ViewTheme::font(px)).horizontalAdvance(text); }

// Leaves `rect` empty; layout() places the chip.
Chip chip(Part part, Chip::Icon icon, const QString& label, QColor colour = kChipText, bool grey = true) {
    Chip c;
    c.part = part;
    c.icon = icon;
    c.label = label;
    c.colour = colour;
    c.grey = grey;
    return c;
}

Chip toggleChip(bool showText) {
    return showText ? chip(Part::toggleText, Chip::Icon::eyeShut, VoiceContainerWidegt::kHideText)
                    : chip(Part::toggleText, Chip::Icon::eyeOpen, VoiceContainerWidegt::kShowText);
}
}  // namespace

bool VoiceContainerWidegt::isVoice(const ContentBean& note) {
    return note.type == QLatin1String("voice") || note.type == QLatin1String("audio");
}

int VoiceContainerWidegt::durationOf(const ContentBean& note) {
    if (note.attachment.isEmpty()) return 0;
    const qint64 seconds = note.attachment.first().duration.value_or(0);
    // Clamped to 0..86400 before narrowing, so a negative duration counts as 0 and a huge one
    // can't overflow int.
    return int(std::clamp<qint64>(seconds, 0, 24 * 3600));
}

double VoiceContainerWidegt::widthFraction(const ContentBean& note) {
    if (note.attachment.isEmpty()) return kNoAttachmentFraction;
    return Utils::getVoiceWidth(durationOf(note));
}

int VoiceContainerWidegt::barWidth(const ContentBean& note) {
    // A note without attachments gets 0.2 × 500 = 100 px, or 120 when polished.
    return qRound(widthFraction(note) * kBarUnitPx) + (isPolished(note) ? kPolishedExtraPx : 0);
}

bool VoiceContainerWidegt::isPolished(const ContentBean& note) {
    // Needs a JSON boolean: a missing key, the number 1 or the string "true" all count as not
    // polished.
    return note.attr.value(QStringLiteral("isPolishSuccess")) == QJsonValue(true);
}

bool VoiceContainerWidegt::hasTranscript(const ContentBean& note) {
    return ContentDataUtils::isTransTextStatus(note) == TransTexting::transTextSuccess;
}

TransTexting VoiceContainerWidegt::transTexting(const ContentBean& note) {
    // A note without the field counts as not transcribed, which gives it no state row in layout().
    return note.isTranslationText.value_or(TransTexting::unTransText);
}

bool VoiceContainerWidegt::showsEditor(const ContentBean& note) {
    // A missing status is read as 1, so it doesn't keep the editor from showing.
    return isVoice(note) && note.isEditing && note.status.value_or(1) != 2 && hasTranscript(note);
}

QString VoiceContainerWidegt::editKey(const ContentBean& note) {
    return (note.id.isEmpty() ? note.uniqueId : note.id) + QStringLiteral("_edit");
}

QString VoiceContainerWidegt::quillPlainText(const ContentBean& note) {
    QString text;
    for (const ContentItem& item : note.content) text += item.insert;
    // The lookbehind spares a line break right after a backslash: "a", break, "b\", break, "c"
    // becomes "ab\", break, "c". The inserts are joined first, so a backslash ending one insert
    // also protects a break that starts the next.
    static const QRegularExpression lineBreak(QStringLiteral("(?<!\\\\)\\n"));
    return text.remove(lineBreak);
}

QList<Chip> VoiceContainerWidegt::polishChips(const ContentBean& note, bool showText) {
    // While polishing runs and after it has failed there is no toggle chip. The progress and
    // failure labels are Part::none, which hitTest() passes over.
    switch (note.polishState()) {
    case PolishStateEnum::notStart: return {chip(Part::polish, Chip::Icon::spark, kPolish), toggleChip(showText)};
    case PolishStateEnum::polishUnderway: return {chip(Part::none, Chip::Icon::ring, kUnderway)};
    case PolishStateEnum::polishComplete: return {toggleChip(showText)};
    case PolishStateEnum::polishError:
        return {chip(Part::none, Chip::Icon::cross, kPolishFailed, ViewTheme::kRed, false),
                chip(Part::repolish, Chip::Icon::refresh, kRepolish)};
    }
    return {};
}

QRect VoiceContainerWidegt::originRect(const QRect& bar) {
    // Divider 1, gap 8, icon 14, gap 4, the text, padding 12: 39 px plus the text. With a text of
    // 26 px and a bar over x 0..319, the area is 65 wide and starts at 255. QRect::right() is left
    // + width - 1, hence the + 1 here and in layout().
    const int width = 1 + 8 + kIconPx + 4 + textWidth(kOrigin, kLabelPx) + kBarPad;
    return QRect(bar.right() + 1 - width, bar.top(), width, bar.height());
}

// Keeps `y` at the bottom of the rows placed so far. For an unframed card with a shown transcript
// 60 px high: bar 0..35, transcript from 36 + 7 = 43, chips from 103 + 8 = 111, height 111 + 26 =
// 137. The text height is taken as given, so it must have been measured at this width.
VoiceContainerWidegt::Layout VoiceContainerWidegt::layout(const ContentBean& note, int width, const View& view) {
    Layout l;
    l.editing = note.isEditing;
    const int inset = l.editing ? kFramePx : 0;
    // At least 1, so a card narrower than its frame still leaves a positive width to fit the bar
    // into.
    const int inner = qMax(1, width - 2 * inset);
    l.bar = QRect(inset, inset, qMin(barWidth(note), inner), kBarHeight);
    if (isPolished(note)) l.origin = originRect(l.bar);
    int y = l.bar.bottom() + 1;
    const TransTexting state = transTexting(note);
    const bool present = hasTranscript(note);
    const QFontMetrics label(ViewTheme::font(kLabelPx));
    if (state == TransTexting::transTextFail) {
        y += kRowGap;
        l.failLabel = QRect(inset, y, label.horizontalAdvance(kConvertFailed), kRowHeight);
        l.retry = QRect(l.failLabel.right() + 1 + 12, y, label.horizontalAdvance(kConvertAgain), kRowHeight);
        y += kRowHeight;
    }
    // The flag and the presence of text are checked separately, and both must hold. A textHeight
    // of 0 leaves out the row together with its gap.
    if (state == TransTexting::transTextSuccess && present && !l.editing && view.showText && view.textHeight > 0) {
        y += kTextGap;
        l.transcript = QRect(inset, y, inner, view.textHeight);
        y += view.textHeight;
    }
    if (state == TransTexting::transTexting) {
        y += kRowGap;
        l.converting = QRect(inset, y, kIconPx + 6 + label.horizontalAdvance(kConverting), kRowHeight);
        y += kRowHeight;
    }
    // Doesn't look at the conversion state, so a note that has a transcript and is being converted
    // again shows the converting row and the chips.
    if (!l.editing && present) {
        y += kRowGap;
        int x = inset;
        for (Chip c : polishChips(note, view.showText)) {
            // A grey chip has 10 px of padding on both sides, a plain one none: a 40 px label
            // makes 20 + 14 + 4 + 40 = 78, or 58. After the grey one the next chip starts at 78 +
            // 8 = 86.
            const int w = (c.grey ? 2 * kChipPad : 0) + kIconPx + 4 + label.horizontalAdvance(c.label);
            c.rect = QRect(x, y, w, kChipHeight);
            x += w + kChipGap;
            l.chips << c;
        }
        y += kChipHeight;
    }
    l.height = y + inset;
    return l;
}

VoiceContainerWidegt::Part VoiceContainerWidegt::hitTest(const Layout& l, QPoint p) {
    // Tested before the bar because it lies inside it; the other way round, a tap here would play
    // the note.
    if (!l.origin.isEmpty() && l.origin.contains(p)) return Part::origin;
    if (l.bar.contains(p)) return Part::play;
    if (l.retry.contains(p)) return Part::retry;
    // layout() leaves foldToggle empty, so Part::fold can be hit just when the caller has filled
    // it in.
    if (!l.foldToggle.isEmpty() && l.foldToggle.contains(p)) return Part::fold;
    for (const Chip& c : l.chips)
        if (c.part != Part::none && c.rect.contains(p)) return c.part;
    return Part::none;
}

// ---- painting -------------------------------------------------------------------------------

// Simple line icons of our own, drawn into `rect`.
void VoiceContainerWidegt::paintIcon(QPainter& p, Chip::Icon icon, const QRectF& r, const QColor& colour) {
    // The cases change pen and brush, so the caller's own are saved here and restored at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 1.4);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The inset keeps the strokes, which are centred on the outline, within `r`: a 14 px icon is
    // drawn in 11.
    const QRectF in = r.adjusted(1.5, 1.5, -1.5, -1.5);
    switch (icon) {
    case Chip::Icon::spark: {
        QPainterPath star;
        const QPointF c = in.center();
        // Four tips joined by curves whose control points sit near the centre, which pulls the
        // sides inwards: in an 11 px box the tips are 5.5 out and the control points about 1.6.
        const double a = in.width() / 2, b = in.width() / 7;
        star.moveTo(c.x(), c.y() - a);
        star.quadTo(c.x() + b, c.y() - b, c.x() + a, c.y());
        star.quadTo(c.x() + b, c.y() + b, c.x(), c.y() + a);
        star.quadTo(c.x() - b, c.y() + b, c.x() - a, c.y());
        star.quadTo(c.x() - b, c.y() - b, c.x(), c.y() - a);
        p.setBrush(colour);
        p.drawPath(star);
        break;
    }
    case Chip::Icon::ring:
        // The ring has its own grey and green and ignores `colour`.
        p.setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 2));
        p.drawEllipse(in);
        p.setPen(QPen(kBarGreen, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock: this
        // starts at the top and, being negative, runs 120° clockwise.
        p.drawArc(in, 90 * 16, -120 * 16);
        break;
    case Chip::Icon::cross:
        p.setBrush(colour);
        p.setPen(Qt::NoPen);
        p.drawEllipse(in);
        p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(in.center() + QPointF(-2.6, -2.6), in.center() + QPointF(2.6, 2.6));
        p.drawLine(in.center() + QPointF(2.6, -2.6), in.center() + QPointF(-2.6, 2.6));
        break;
    case Chip::Icon::refresh: {
        // Runs from 60° anticlockwise to 340°, which leaves a gap of 80° on the right. The arrow
        // tip belongs at the arc's start: cos 60° is one half, hence a quarter of the width right
        // of the centre.
        p.drawArc(in, 60 * 16, 280 * 16);
        const QPointF tip(in.center().x() + in.width() / 4, in.top() + 0.6);
        p.drawLine(tip, tip + QPointF(-3, -2));
        p.drawLine(tip, tip + QPointF(-2, 2.6));
        break;
    }
    case Chip::Icon::eyeOpen:
    case Chip::Icon::eyeShut: {
        QPainterPath eye;
        const double mid = in.center().y();
        eye.moveTo(in.left(), mid);
        // A quadratic curve gets half way to its control point, so in an 11 px box the lids peak
        // 6.5 / 2 = 3.25 px from the middle.
        eye.quadTo(in.center().x(), in.top() - 1, in.right(), mid);
        eye.quadTo(in.center().x(), in.bottom() + 1, in.left(), mid);
        p.drawPath(eye);
        p.drawEllipse(in.center(), 1.8, 1.8);
        if (icon == Chip::Icon::eyeShut) p.drawLine(in.topLeft() + QPointF(1, 0), in.bottomRight() - QPointF(1, 0));
        break;
    }
    case Chip::Icon::none: break;
    }
    p.restore();
}

namespace {
void playIcon(QPainter& p, const QRectF& r, bool playing) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    if (playing) {
        // The two pause bars are placed symmetrically: in a 16 px icon they cover 2.4..6.4 and
        // 9.6..13.6.
        const double w = r.width() / 4;
        p.drawRoundedRect(QRectF(r.left() + w * 0.6, r.top() + 1, w, r.height() - 2), 1, 1);
        p.drawRoundedRect(QRectF(r.right() - w * 1.6, r.top() + 1, w, r.height() - 2), 1, 1);
    } else {
        QPainterPath tri;
        tri.moveTo(r.left() + r.width() * 0.22, r.top() + 1);
        tri.lineTo(r.right() - 1, r.center().y());
        tri.lineTo(r.left() + r.width() * 0.22, r.bottom() - 1);
        tri.closeSubpath();
        p.drawPath(tri);
    }
    p.restore();
}

void waveform(QPainter& p, const QRect& r) {
    // A few bars that say "a recording", as wide as the room allows.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 170), 2, Qt::SolidLine, Qt::RoundCap));
    // Fixed heights that repeat after eight bars; they don't follow the sound of the recording.
    static constexpr int kHeights[] = {6, 10, 14, 8, 12, 6, 10, 4};
    int x = r.left();
    // One bar per 6 px: a room 20 px wide starting at 0 gets bars at 0, 6 and 12.
    for (int i = 0; x < r.right() - 2; ++i, x += 6) {
        const int h = kHeights[i % 8];
        p.drawLine(QPoint(x, r.center().y() - h / 2), QPoint(x, r.center().y() + h / 2));
    }
    p.restore();
}
}  // namespace

void VoiceContainerWidegt::paintBar(QPainter& p, const ContentBean& note, const QRect& bar, const QRect& origin,
                                    const QString& playLabel) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(bar), 6, 6);
    p.fillPath(path, kBarGreen);
    const QRectF icon(bar.left() + kBarPad, bar.center().y() - kBarIconPx / 2.0 + 0.5, kBarIconPx, kBarIconPx);
    playIcon(p, icon, note.isPlaying);
    const QString label = note.isPlaying ? playLabel : DateFormatUtil::formatSeconds(durationOf(note));
    p.setFont(ViewTheme::font(kBarTextPx));
    p.setPen(Qt::white);
    const int labelLeft = int(icon.right()) + 6;
    const int labelWidth = textWidth(label, kBarTextPx);
    p.drawText(QRect(labelLeft, bar.top(), labelWidth + 2, bar.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    // The wave takes what is left between the label and the origin area or the bar's padding, and
    // is dropped at 12 px or less. In a plain bar over x 0..99 the label starts at 34: if it is 26
    // wide, 87 - 70 = 17 px remain and the wave is drawn; if it is 40 wide, 3 remain and it is
    // not.
    const int waveRight = origin.isEmpty() ? bar.right() - kBarPad : origin.left() - 6;
    if (waveRight - (labelLeft + labelWidth + 10) > 12)
        waveform(p, QRect(labelLeft + labelWidth + 10, bar.top(), waveRight - labelLeft - labelWidth - 10, bar.height()));
    if (!origin.isEmpty()) {
        p.setPen(QPen(QColor(255, 255, 255, 150), 1));
        p.drawLine(origin.left(), origin.top() + 10, origin.left(), origin.bottom() - 10);
        // The 9 is the divider and the gap counted in originRect(), so the two must change
        // together.
        const QRectF eye(origin.left() + 9, origin.center().y() - kIconPx / 2.0 + 0.5, kIconPx, kIconPx);
        paintIcon(p, Chip::Icon::eyeOpen, eye, Qt::white);
        p.setPen(Qt::white);
        p.setFont(ViewTheme::font(kLabelPx));
        p.drawText(QRect(int(eye.right()) + 4, origin.top(), origin.right() - int(eye.right()) - 4, origin.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, kOrigin);
    }
    p.restore();
}

void VoiceContainerWidegt::paint(QPainter& p, const ContentBean& note, const Layout& l, QPoint origin,
                                 const Look& look) {
    p.save();
    // The rectangles are relative to the tile, so the painter is moved there instead of shifting
    // them one by one.
    p.translate(origin);
    p.setRenderHint(QPainter::Antialiasing);
    if (l.editing) {
        p.setPen(QPen(kBarGreen, 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel offset puts the 1 px line on whole pixels. The frame is fitted to the
        // bar, not to the card: a 100 px bar ends at x 103, so the frame runs from 0.5 to 107.5.
        p.drawRoundedRect(QRectF(0.5, 0.5, l.bar.right() + kFramePx, l.height - 1), 8, 8);
    }
    paintBar(p, note, l.bar, l.origin, look.playLabel);
    p.setFont(ViewTheme::font(kLabelPx));
    if (!l.failLabel.isEmpty()) {
        p.setPen(ViewTheme::kRed);
        p.drawText(l.failLabel, Qt::AlignVCenter | Qt::AlignLeft, kConvertFailed);
        p.setPen(kBarGreen);
        p.drawText(l.retry, Qt::AlignVCenter | Qt::AlignLeft, kConvertAgain);
    }
    // Without a document the transcript's room stays reserved but blank.
    if (!l.transcript.isEmpty() && look.document)
        BuildText::paint(&p, *look.document, QRectF(l.transcript), true, look.expanded);
    if (!l.converting.isEmpty()) {
        const QRectF ring(l.converting.left(), l.converting.center().y() - kIconPx / 2.0 + 0.5, kIconPx, kIconPx);
        paintIcon(p, Chip::Icon::ring, ring, kBarGreen);
        p.setPen(ViewTheme::kGrey);
        p.drawText(l.converting.adjusted(kIconPx + 6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, kConverting);
    }
    for (const Chip& c : l.chips) {
        if (c.grey) {
            QPainterPath path;
            path.addRoundedRect(QRectF(c.rect), 4, 4);
            p.fillPath(path, kChipGrey);
        }
        // Must match the padding layout() put into the chip's width, or the label runs out of its
        // rectangle.
        const int pad = c.grey ? kChipPad : 0;
        const QRectF icon(c.rect.left() + pad, c.rect.center().y() - kIconPx / 2.0 + 0.5, kIconPx, kIconPx);
        paintIcon(p, c.icon, icon, c.colour);
        p.setPen(c.colour);
        p.drawText(QRect(int(icon.right()) + 4, c.rect.top(), c.rect.right() - int(icon.right()) - 4, c.rect.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, c.label);
    }
    p.restore();
}
