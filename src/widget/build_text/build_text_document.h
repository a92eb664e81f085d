#pragma once

#include "beans/content_item.h"
#include "platform/utils_system.h"
#include "widget/build_text/text_ops.h"

#include <QColor>
#include <QPointF>
#include <QString>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QUrl>
#include <memory>
#include <optional>

// What a note's rich text is drawn as: a QTextDocument built with text
// cursors and character formats only (never HTML or markdown from note
// text), shared by the note list's painting delegate and the one live
// BuildText view over the row under the pointer.
//
// Each span's character format says what it is (SpanProperty below), so a
// view or a delegate can hit-test a point without knowing the note.

// What a span of the document is.
enum class SpanKind { text = 1, tag, link, quote, marker, checkbox };

// User properties of every span's QTextCharFormat.
namespace SpanProperty {
inline constexpr int kind = QTextFormat::UserProperty + 1;            // int, SpanKind
inline constexpr int originalIndex = QTextFormat::UserProperty + 2;   // int: content item index
inline constexpr int temporaryIndex = QTextFormat::UserProperty + 3;  // int; absent on split pieces
// Tag: its text; link: its text; quote: the quoted note's unique id;
// checkbox: "checked" or "unchecked".
inline constexpr int payload = QTextFormat::UserProperty + 4;
}  // namespace SpanProperty

struct BuildTextStyle {
    // The user's text scale; every size is multiplied by it.
    double textScale = 1.0;
    // The link or quote under the pointer (tag and link looks follow it).
    std::optional<int> hoverIndex;

    // The text scale of the views now (ViewTheme::textScale()).
    static BuildTextStyle current();
};

// What lies under a point of a document.
struct BuildTextHit {
    bool hit = false;  // false: no span under the point
    SpanKind kind = SpanKind::text;
    int originalIndex = -1;
    std::optional<int> temporaryIndex;
    QString payload;
    // The span's range in the document (a tap must start and end on it).
    int start = -1;
    int end = -1;

    bool isTappable() const;  // tag, link, quote or checkbox
    bool isHoverable() const;  // link or quote: these set the hover index
    bool sameSpan(const BuildTextHit& other) const { return hit && other.hit && start == other.start && end == other.end; }
};

namespace BuildTextLook {
inline const QColor kText = QColor::fromRgba(0xFF242424);
inline const QColor kTagFallback = QColor::fromRgba(0xFF2196F3);
inline const QColor kLinkHover = QColor::fromRgba(0xFF2196F3);
inline const QColor kLink = QColor::fromRgba(0xFF4CAF50);  // the standard green
inline const QColor kGreen = QColor::fromRgba(0xFF08B860);  // quotes, checked boxes, the toggle
inline constexpr double kFontPx = 14.0;
inline constexpr double kLineHeightFactor = 1.2;
inline constexpr int kCheckboxPx = 22;
// The look of a tag or link span with the pointer over it (or not): a link
// turns blue and underlined, a tag gets underlined in its own colour.
void applyHoverLook(QTextCharFormat& format, SpanKind kind, bool hovered);
}  // namespace BuildTextLook

class BuildTextDocument {
public:
    // A new document of the note's body. Loads nothing: the only image
    // resources are the check boxes, drawn from our own resources.
    static std::shared_ptr<QTextDocument> build(const QList<ContentItem>& content,
                                                const BuildTextStyle& style = BuildTextStyle::current());
    static std::shared_ptr<QTextDocument> build(const QList<BuildTextOps::Group>& groups,
                                                const BuildTextStyle& style);

    // The span under a point in document coordinates (the document laid
    // out at its text width); hit = false between or beside spans.
    static BuildTextHit hitAt(const QTextDocument& doc, QPointF point);
    // The span holding the character at a position.
    static BuildTextHit spanAt(const QTextDocument& doc, int position);

    // The text a selection [from, to) copies, read from the document: a
    // quote gives its title, list markers and check boxes give nothing, a
    // paragraph break gives "\n".
    static QString selectedText(const QTextDocument& doc, int from, int to);

    // Re-styles tags and links in place for a new hover index (the rest of
    // the document is untouched); does nothing when it is already current.
    static void applyHover(QTextDocument& doc, std::optional<int> hoverIndex);
    static std::optional<int> hoverIndexOf(const QTextDocument& doc);

    // The text scale the document was built with.
    static double textScaleOf(const QTextDocument& doc);
};

// Links inside a note's text.
namespace BuildTextLinks {
// The text itself when it starts with "http://" or "https://", else
// "https://" + text.
QString ensureValidUrl(const QString& text);
// The link a tap opens: ensureValidUrl, parsed strictly, http or https
// with a host; an invalid URL otherwise.
QUrl linkToOpen(const QString& text);
// Opens the link of a tapped link span: "网址错误" (warning toast) when it
// is no valid link; otherwise through Utils::openUrl (the desktop, never a
// shell), a failure only logged "Could not launch " + the link.
void openLink(const QString& text);
}  // namespace BuildTextLinks
