#pragma once

#include "beans/content_bean.h"
#include "pages/content/widget/card/card_content.h"
#include "pages/content/widget/card/card_head.h"

#include <QRect>

class CardTileService;
class NoteBodyRenderer;
class QPainter;
class QTextDocument;

// One follow-up record under its parent's card: a light grey box with the
// header line ("追记", its creation time, and at the right the "待同步"
// badge, the "上传失败" re-send of a video, and, while the pointer is over
// the card, the buttons 编辑 (when the record may be edited), 复制 and
// 删除, as icons with tooltips when the line is narrower than 380) and the
// record's body as a note card's body. Painted by its list, no widget.
class AppendRecordCard {
public:
    static constexpr int kPadX = 12;
    static constexpr int kPadTop = 2;
    static constexpr int kPadBottom = 10;
    static constexpr int kLabelGap = 4;
    static constexpr int kNarrowWidth = 380;
    static constexpr double kTextPx = 12;
    static constexpr qreal kCorner = 4;
    static inline const QString kLabel = QStringLiteral("追记");
    static inline const QColor kGround{0xF5, 0xF6, 0xF7};

    // The record's text as shown: its height and where its "展开" / "收起"
    // toggle lies (relative to the text's top left; empty when none).
    struct Text {
        int height = 0;
        QRect toggle;
    };

    struct Geometry {
        QRect card;
        QPoint headerOrigin;
        NoteHeader header;  // in its own coordinates, from headerOrigin
        QRect label;        // "追记", in the header's coordinates
        CardContentWidget::Parts parts;
        QRect text;
        QRect toggle;
        QRect tile;
        QRect location;
    };

    // A record in the recycle bin takes no room.
    static bool shows(const ContentBean& record) { return record.status.value_or(1) != 2; }
    // The header line of a record `width` wide; the buttons only while `hovered`.
    static NoteHeader header(const ContentBean& record, int width, bool hovered, bool editable);
    // The card at `topLeft`, `width` wide.
    static Geometry layout(const ContentBean& record, QPoint topLeft, int width, const Text& text, bool hovered,
                           bool editable, const CardTileService& tiles);
    // The body's width for a card `width` wide.
    static int innerWidth(int width) { return qMax(1, width - 2 * kPadX); }

    struct Look {
        const NoteBodyRenderer* renderer = nullptr;
        QTextDocument* document = nullptr;
        bool expanded = false;
        int hoveredItem = -1;
    };
    static void paint(QPainter& painter, const ContentBean& record, const Geometry& geometry, const Look& look,
                      const CardTileService& tiles);

    struct Hit {
        enum class Part { none, card, item, toggle };
        Part part = Part::none;
        int item = -1;
        bool operator==(const Hit&) const = default;
    };
    static Hit hitTest(const Geometry& geometry, QPoint point);
};
