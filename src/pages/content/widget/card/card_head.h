#pragma once

#include "beans/content_bean.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>

class QPainter;
class QWidget;
struct CardActions;

// One badge or button of a card's header line.
struct HeaderItem {
    enum class Kind {
        waiting,     // "待同步": the server has not accepted the note yet
        uploadFail,  // "上传失败": a video's upload failed; a tap sends it again
        edit,        // "编辑"
        paleEdit,    // "编辑" of a voice note without transcript
        paleCopy,    // "复制" of a voice note without transcript
        favor,       // "已收藏" / "收藏"
        todo,        // "取消待办" / "待办"
        copyText,    // "复制文字"
        more,        // "...": the note's operation menu
        copy,        // "复制" of a follow-up record
        remove,      // "删除" of a follow-up record
    };
    Kind kind = Kind::more;
    QString label;
    QString icon;
    QColor color;       // normal
    QColor hoverColor;  // under the pointer
    bool iconOnly = false;
    bool shown = true;  // false: no room left for it on the line
    QRect rect;         // in the header's own coordinates

    bool isButton() const { return kind != Kind::waiting; }
    // The hover hint: the label of an icon-only button.
    QString toolTip() const { return iconOnly ? label : QString(); }
};

// A card's header line laid out at a width: the to-bottom sign and the
// creation time on the left, the badges and buttons right-aligned, the
// "..." button last. Empty while the note is edited in place.
struct NoteHeader {
    static constexpr int kIconOnlyWidth = 448;  // at or below this, buttons show their icon alone
    static constexpr int kMoreWidth = 25;

    bool empty = false;
    int width = 0;
    int height = 0;
    bool toBottom = false;
    QRect toBottomRect;
    QString time;
    QRect timeRect;
    QList<HeaderItem> items;

    // The shown item under a point (header coordinates), or -1.
    int itemAt(QPoint point) const;
    // The first item of a kind, or nullptr.
    const HeaderItem* find(HeaderItem::Kind kind) const;

    // The line's height at the current text scale.
    static int lineHeight();
};

// The header of `note` for a line `width` pixels wide, with the buttons
// the card operations allow.
NoteHeader getNoteHeader(const ContentBean& note, int width, const CardActions& actions);

// Paints the header with its top left at `origin`; `hovered` is the index
// of the item under the pointer (-1: none). While `menuOpen`, "..." is left
// to the menu's own button, which stands over it.
void paintNoteHeader(QPainter& painter, const NoteHeader& header, QPoint origin, int hovered, bool menuOpen = false);

// What a tap on a header button does ("..." excepted: its menu is the
// list's to open).
void runHeaderItem(const HeaderItem& item, const ContentBean& note, const CardActions& actions, QWidget* context);

namespace CardLook {
inline const QColor kButton(0x7C, 0x83, 0x8E);
inline const QColor kPale(0xC9, 0xCD, 0xD4);
inline const QColor kFailRed(0xFA, 0x55, 0x55);
inline const QColor kMore(0x08, 0x11, 0x31);
inline const QString kNeedTranscript = QStringLiteral("请先将语音转写后再操作");
}  // namespace CardLook

// The upload badge of a note's or a record's header: "待同步" while the
// service does not hold it as it is here (waiting, being sent, or a send
// that failed), except a failed video, which shows "上传失败" with its retry.
enum class UploadBadge { none, waiting, uploadFail };
UploadBadge uploadBadgeOf(const ContentBean& note);
