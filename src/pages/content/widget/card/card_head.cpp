/*
 * Builds a card's header line as plain data, then paints it and runs its buttons from that data.
 * getNoteHeader() asks the note and the card operations which items to offer, measures them and
 * fixes a rectangle for each one. paintNoteHeader() and itemAt() both work from these rectangles,
 * so what is drawn and what is hit agree as long as the same NoteHeader serves both.
 * runHeaderItem() reads the note again to choose the operation, so it needs the note the header
 * was built for.
 */
#include "pages/content/widget/card/card_head.h"

#include "offline/note_sync_state.h"
#include "pages/content/widget/card/card_actions.h"
#include "platform/utils_system.h"
#include "point/send_point_manager.h"
#include "utils/toast_util.h"
#include "utils/utils.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"
#include "widget/wating_update_tag.h"

#include <QFile>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>

namespace {
constexpr int kIconPx = 16;
constexpr int kButtonPad = 5;   // each side of a button
constexpr int kIconLabelGap = 4;
constexpr int kBadgeMargin = 4;  // right of a badge
constexpr int kTimeGap = 6;      // between the sign and the time, and the time and the buttons
constexpr int kMinTimeWidth = 64;  // the time keeps at least this much
constexpr double kLabelPx = 12;
constexpr double kTimePx = 12;
constexpr double kMorePx = 16;

using Kind = HeaderItem::Kind;

// An icon, or a null pixmap for an asset that is not in the resources; a
// missing asset is looked for once, not at every paint.
QPixmap icon(const QString& asset, QSize size, const QColor& color, qreal dpr) {
    static QHash<QString, bool> present;
    auto it = present.find(asset);
    if (it == present.end()) it = present.insert(asset, QFile::exists(ImageWidget::resourcePath(asset)));
    return it.value() ? ImageWidget::svgPixmap(asset, size, color, dpr) : QPixmap();
}

bool isVideo(const QString& type) { return type == QLatin1String("video") || type == QLatin1String("textAndVideo"); }

HeaderItem button(Kind kind, const QString& label, const QString& icon, QColor color, QColor hover) {
    HeaderItem item;
    item.kind = kind;
    item.label = label;
    item.icon = icon;
    item.color = color;
    item.hoverColor = hover;
    return item;
}

// The badges and buttons the note offers, left to right.
QList<HeaderItem> itemsOf(const ContentBean& note, const CardActions& a) {
    // A predicate that was left unset counts as "no", so its button is not offered.
    const auto ask = [&note](const CardActions::Predicate& p) { return p && p(note); };
    const UploadBadge badge = uploadBadgeOf(note);
    // A note without a parse state compares unequal here and so counts as not parsing.
    const bool parsing = note.isParse == IsParse::parse;
    const QColor green = ViewTheme::kGreen, grey = CardLook::kButton;
    QList<HeaderItem> items;
    if (badge == UploadBadge::waiting)
        items << button(Kind::waiting, WaitingUpdateTag::kText, WaitingUpdateTag::kIcon, QColor(), QColor());
    if (badge == UploadBadge::uploadFail)
        items << button(Kind::uploadFail, QStringLiteral("上传失败"), QStringLiteral("assets/svg/ic_upload_fail.svg"),
                        CardLook::kFailRed, CardLook::kFailRed);
    if (ask(a.isEdit))
        items << button(Kind::edit, QStringLiteral("编辑"), QStringLiteral("assets/svg/ic_edit.svg"), grey, green);
    if (ask(a.isTransTextFail)) {
        items << button(Kind::paleEdit, QStringLiteral("编辑"), QStringLiteral("assets/svg/ic_edit.svg"), CardLook::kPale,
                        CardLook::kPale);
        items << button(Kind::paleCopy, QStringLiteral("复制"), QStringLiteral("assets/svg/ic_copy.svg"), CardLook::kPale,
                        CardLook::kPale);
    }
    if (!parsing) {
        const bool collected = note.isCollect.value_or(0) == 1;
        items << button(Kind::favor, collected ? QStringLiteral("已收藏") : QStringLiteral("收藏"),
                        QStringLiteral("assets/svg/ic_favor.svg"), collected ? green : grey, green);
        const bool todo = note.isTodo.value_or(0) == 1;
        items << button(Kind::todo, todo ? QStringLiteral("取消待办") : QStringLiteral("待办"),
                        QStringLiteral("assets/svg/ic_collection.svg"), todo ? green : grey, green);
    }
    if (ask(a.isText))
        items << button(Kind::copyText, QStringLiteral("复制文字"), QStringLiteral("assets/svg/ic_copy_text.svg"), grey,
                        green);
    return items;
}

// These widths must match the offsets used in paintNoteHeader(), or labels run into their
// neighbours. An icon-only button takes 5 + 16 + 5 = 26 pixels; with a label 24 pixels wide it
// takes 5 + 16 + 4 + 24 + 5 = 54.
int itemWidth(const HeaderItem& item, const QFontMetrics& label) {
    if (item.kind == Kind::waiting) return WaitingUpdateTag::badgeSize().width() + kBadgeMargin;
    if (item.kind == Kind::more) return NoteHeader::kMoreWidth;
    return kButtonPad + kIconPx + (item.iconOnly ? 0 : kIconLabelGap + label.horizontalAdvance(item.label)) + kButtonPad;
}
}  // namespace

// The order of the tests matters: a note that is in step shows no badge whatever its upload status
// says. A failed upload of another type than video falls through to the waiting badge, which
// offers no retry.
UploadBadge uploadBadgeOf(const ContentBean& note) {
    if (NoteSyncState::isInStep(note)) return UploadBadge::none;
    if (note.isUploadSuccess == UploadStatusType::uploadFail && isVideo(note.type)) return UploadBadge::uploadFail;
    return UploadBadge::waiting;
}

int NoteHeader::lineHeight() {
    // The line grows with the font but never drops below 30 pixels: a font height of 16 gives 30,
    // one of 20 gives 32.
    return qMax(30, QFontMetrics(ViewTheme::font(kTimePx)).height() + 12);
}

// Items without room keep the rectangle they were tried at, which can overlap a shown neighbour,
// so the shown flag has to be tested too.
int NoteHeader::itemAt(QPoint point) const {
    for (int i = 0; i < items.size(); ++i)
        if (items[i].shown && items[i].rect.contains(point)) return i;
    return -1;
}

// The result can be an item that is not shown. It points into the items list, so it must not be
// used after that list changes or the header is gone.
const HeaderItem* NoteHeader::find(HeaderItem::Kind kind) const {
    for (const HeaderItem& item : items)
        if (item.kind == kind) return &item;
    return nullptr;
}

NoteHeader getNoteHeader(const ContentBean& note, int width, const CardActions& actions) {
    NoteHeader h;
    h.width = width;
    h.height = NoteHeader::lineHeight();
    // A note being edited still gets the line's width and height, so the space stays reserved
    // although nothing is painted or hit.
    if (note.isEditing) {
        h.empty = true;
        return h;
    }
    int left = 0;
    h.toBottom = note.isToBottom.value_or(0) == 1;
    if (h.toBottom) {
        h.toBottomRect = QRect(0, (h.height - kIconPx) / 2, kIconPx, kIconPx);
        left = kIconPx + kTimeGap;
    }
    h.items = itemsOf(note, actions);
    // Appended last so that the layout from the right places it first, at the line's end.
    h.items << button(Kind::more, QStringLiteral("..."), QString(), CardLook::kMore, ViewTheme::kGreen);
    const bool iconOnly = width <= NoteHeader::kIconOnlyWidth;
    const QFontMetrics label(ViewTheme::font(kLabelPx));
    QList<int> widths;
    int needed = 0;
    for (HeaderItem& item : h.items) {
        // Has to be set before the width is measured, since itemWidth() leaves out the label of an
        // icon-only item.
        item.iconOnly = iconOnly && item.isButton() && item.kind != Kind::more;
        widths << itemWidth(item, label);
        needed += widths.last();
    }
    // The buttons come first: the time gives up its end to them (down to a
    // short stub), and only then does a button find no room.
    const QString time = note.getCreateTime();
    const QFontMetrics timeFont(ViewTheme::font(kTimePx));
    const int full = timeFont.horizontalAdvance(time);
    // The time gets what the items leave, held between its stub and its full width. With a line of
    // 500, no sign and a time 120 wide, items needing 400 leave 500 - 6 - 400 = 94, so the time is
    // elided; items needing 460 would leave 34, so it keeps 64. The inner qMin keeps the lower
    // bound from exceeding the upper one when the whole time is narrower than 64.
    const int room = qBound(qMin(full, kMinTimeWidth), width - left - kTimeGap - needed, full);
    h.time = room < full ? timeFont.elidedText(time, Qt::ElideRight, room) : time;
    h.timeRect = QRect(left, 0, room, h.height);

    // QRect::right() is the last pixel inside the rectangle, hence the + 1. A time 64 wide
    // starting at 0 puts the limit at 70.
    const int limit = h.timeRect.right() + 1 + kTimeGap;
    int right = width;
    // Laid out from the right; what finds no room beside the time is left out.
    for (int i = int(h.items.size()) - 1; i >= 0; --i) {
        HeaderItem& item = h.items[i];
        const int w = widths[i];
        item.rect = QRect(right - w, 0, w, h.height);
        // An item left out does not move the right edge, so a narrower one further left can still
        // take the place. With the limit at 70 and the edge at 120, a button 54 wide would start
        // at 66 and is dropped, while the next one, 50 wide, starts at 70 and fits. The "..."
        // button is kept even on a line too narrow for it.
        item.shown = item.kind == Kind::more || item.rect.left() >= limit;
        if (item.shown) right -= w;
    }
    return h;
}

void paintNoteHeader(QPainter& painter, const NoteHeader& header, QPoint origin, int hovered, bool menuOpen) {
    if (header.empty) return;
    painter.save();
    // The rectangles are in header coordinates; moving the painter lets them be used unchanged,
    // and restore() undoes the shift together with the font and pen.
    painter.translate(origin);
    // Icons are rendered for the pixel ratio of the device being painted, so they stay sharp on
    // scaled screens.
    const qreal dpr = painter.device()->devicePixelRatioF();
    if (header.toBottom) {
        const QPixmap sign = icon(QStringLiteral("assets/svg/ic_topSign.svg"), header.toBottomRect.size(),
                                                    ViewTheme::kGreen, dpr);
        if (!sign.isNull()) painter.drawPixmap(header.toBottomRect, sign);
    }
    painter.setFont(ViewTheme::font(kTimePx));
    painter.setPen(ViewTheme::kGrey);
    painter.drawText(header.timeRect, Qt::AlignLeft | Qt::AlignVCenter, header.time);

    const QFont labelFont = ViewTheme::font(kLabelPx);
    for (int i = 0; i < header.items.size(); ++i) {
        const HeaderItem& item = header.items[i];
        if (!item.shown) continue;
        if (item.kind == Kind::waiting) {
            const QSize badge = WaitingUpdateTag::badgeSize();
            WaitingUpdateTag::paint(&painter, QPoint(item.rect.left(), item.rect.center().y() - badge.height() / 2 + 1));
            continue;
        }
        const QColor color = i == hovered ? item.hoverColor : item.color;
        if (item.kind == Kind::more) {
            if (menuOpen) continue;  // the open menu's own button stands over it
            painter.setFont(ViewTheme::font(kMorePx));
            painter.setPen(color);
            // Dots sit on the baseline: raised to the line's middle.
            painter.drawText(item.rect.translated(0, -4), Qt::AlignRight | Qt::AlignVCenter, item.label);
            continue;
        }
        const QRect iconRect(item.rect.left() + kButtonPad, item.rect.center().y() - kIconPx / 2 + 1, kIconPx, kIconPx);
        const QPixmap pixmap = icon(item.icon, iconRect.size(), color, dpr);
        if (!pixmap.isNull()) painter.drawPixmap(iconRect, pixmap);
        if (item.iconOnly) continue;
        // Set for each label because the "..." item and the waiting badge use the same painter in
        // this loop.
        painter.setFont(labelFont);
        painter.setPen(color);
        painter.drawText(QRect(iconRect.right() + 1 + kIconLabelGap, item.rect.top(), item.rect.right() - iconRect.right(),
                               item.rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, item.label);
    }
    painter.restore();
}

void runHeaderItem(const HeaderItem& item, const ContentBean& note, const CardActions& a, QWidget* context) {
    const auto dispatch = [&](const char* key) {
        // Without a dispatch function the tap does nothing. No copy type is passed, as none of
        // these keys is a copy.
        if (a.dispatch) a.dispatch(note, QString::fromLatin1(key), context, std::nullopt);
    };
    switch (item.kind) {
    case Kind::uploadFail:
        if (!note.attachment.isEmpty() && a.fileReUpload) a.fileReUpload(note.attachment, note);
        break;
    case Kind::edit: dispatch("edit"); break;
    case Kind::paleEdit:
        SendPointManager::instance().sendPointActionType(PointActionType::clickEdit);
        ToastUtil::showWarning(CardLook::kNeedTranscript);
        break;
    case Kind::paleCopy: ToastUtil::showWarning(CardLook::kNeedTranscript); break;
    // The key comes from the same test as the label in itemsOf(), so a tap does what the button
    // says: a collected note sends "cancelCollect", one with no collect state sends "favor".
    case Kind::favor: dispatch(note.isCollect.value_or(0) == 1 ? "cancelCollect" : "favor"); break;
    case Kind::todo: dispatch(note.isTodo.value_or(0) == 1 ? "cancelTodo" : "todo"); break;
    // Goes straight to the clipboard and not through dispatch, so a replaced dispatch function
    // does not see it.
    case Kind::copyText: Utils::copyTextToClipboard(getCopyValue(note.content)); break;
    case Kind::waiting:
    case Kind::more:
    case Kind::copy:
    case Kind::remove: break;  // "..." opens the list's menu; a record's buttons are its list's
    }
}
