#pragma once

#include "beans/content_bean.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>

class QPainter;
class QTextDocument;

// The body of a voice or audio note's card: the green player bar, the
// transcript's state ("转换中", "转换失败" / "重新转换"), the transcript
// itself (read-only, folded when long) and the polish controls under it.
// The note list paints it and hit-tests it (no widget per card); these are
// its pure rules, its layout and its painting. The state a card keeps
// (whether its text shows) and what a tap does live in VoiceCards.
class VoiceContainerWidegt {
public:
    static constexpr int kBarHeight = 36;
    static constexpr int kBarUnitPx = 500;      // width fraction × this
    static constexpr int kPolishedExtraPx = 20; // room for "原文"
    static constexpr double kNoAttachmentFraction = 0.2;
    static constexpr int kTextGap = 7;  // between the bar and the transcript
    static constexpr int kRowGap = 8;
    static constexpr int kRowHeight = 20;
    static constexpr int kChipHeight = 26;
    static constexpr int kChipGap = 8;
    static constexpr int kFramePx = 4;  // the green frame of a card being edited

    static inline const QString kUnderway = QStringLiteral("AI润色中...");
    static inline const QString kPolish = QStringLiteral("AI润色");
    static inline const QString kPolishFailed = QStringLiteral("润色失败");
    static inline const QString kRepolish = QStringLiteral("重新润色");
    static inline const QString kHideText = QStringLiteral("隐藏文字");
    static inline const QString kShowText = QStringLiteral("查看文字");
    static inline const QString kConverting = QStringLiteral("转换中");
    static inline const QString kConvertFailed = QStringLiteral("转换失败");
    static inline const QString kConvertAgain = QStringLiteral("重新转换");
    static inline const QString kOrigin = QStringLiteral("原文");

    static bool isVoice(const ContentBean& note);
    // The first attachment's duration in whole seconds (0 when missing).
    static int durationOf(const ContentBean& note);
    // 0.24..0.6 by the duration; 0.2 without attachments.
    static double widthFraction(const ContentBean& note);
    // The bar's width in px, before it is fitted into the card.
    static int barWidth(const ContentBean& note);
    // attr "isPolishSuccess" is true.
    static bool isPolished(const ContentBean& note);
    // Whether a transcript counts as present (not empty, not a lone "\n").
    static bool hasTranscript(const ContentBean& note);
    static TransTexting transTexting(const ContentBean& note);
    // The in-place editor shows under the bar: editing, not in the
    // recycle bin, with a transcript.
    static bool showsEditor(const ContentBean& note);
    // The key of the card's in-place editor: the note's id (its unique id
    // when it has none) and "_edit".
    static QString editKey(const ContentBean& note);
    // The text sent for polishing: the inserts joined, every line break
    // that does not follow a backslash removed.
    static QString quillPlainText(const ContentBean& note);

    enum class Part { none, play, origin, retry, polish, repolish, toggleText, fold };

    // What the card keeps besides the note.
    struct View {
        bool showText = true;
        bool expanded = false;  // a long transcript shown whole
        int textHeight = 0;     // the transcript's height at the body width
    };
    struct Chip {
        enum class Icon { none, spark, ring, cross, refresh, eyeOpen, eyeShut };
        Part part = Part::none;  // none: a label, not a button
        Icon icon = Icon::none;
        QString label;
        QColor colour;
        bool grey = true;  // drawn as a grey chip
        QRect rect;
    };
    // Rectangles relative to the tile's top left.
    struct Layout {
        QRect bar;
        QRect origin;  // "原文" inside the bar; empty unless polished
        QRect failLabel, retry;
        QRect transcript;
        QRectF foldToggle;  // the transcript's "展开" / "收起", relative to the tile
        QRect converting;
        QList<Chip> chips;
        bool editing = false;
        int height = 0;
    };
    static Layout layout(const ContentBean& note, int width, const View& view);
    // The chips under the transcript for the note's polish state.
    static QList<Chip> polishChips(const ContentBean& note, bool showText);
    static Part hitTest(const Layout& layout, QPoint local);

    struct Look {
        QString playLabel;  // while the note plays
        QTextDocument* document = nullptr;  // the transcript; laid out at its rect's width
        bool expanded = false;
    };
    static void paint(QPainter& painter, const ContentBean& note, const Layout& layout, QPoint origin,
                      const Look& look);
    // The bar alone, as the editor row shows it over the editor.
    static void paintBar(QPainter& painter, const ContentBean& note, const QRect& bar, const QRect& origin,
                         const QString& playLabel);
    static QRect originRect(const QRect& bar);
    static void paintIcon(QPainter& painter, Chip::Icon icon, const QRectF& rect, const QColor& colour);
};
