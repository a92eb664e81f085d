/*
 * Turns prepared line groups into a QTextDocument in two steps: SpanBuilder flattens them into a
 * list of formatted spans, then build() writes those at a cursor. What a span is travels in the
 * user properties of its character format, and hitAt, spanAt, selectedText and applyHover read it
 * back from the document's fragments, so none of them needs the note. The hover index and text
 * scale are kept as dynamic properties of the document. applyHoverLook serves both the first build
 * and later hover changes, which keeps the two looks equal. The link functions at the end turn a
 * link's text into a checked URL and open it.
 */
#include "widget/build_text/build_text_document.h"

#include "utils/delta/delta_codec.h"

#include "utils/log_utils.h"
#include "utils/toast_util.h"
#include "utils/utils.h"
#include "platform/utils_system.h"
#include "db/quote_helper.h"
#include "widget/emoji/emoji_faces.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QUrl>
#include <QVariant>

using namespace BuildTextOps;

namespace {

// Names of dynamic properties on the document. A missing hover property means that nothing is
// hovered.
const char* const kHoverProperty = "buildTextHoverIndex";
const char* const kScaleProperty = "buildTextScale";
const QString kCheckedIcon = QStringLiteral("assets/svg/ic_checkbox_checked.svg");
const QString kUncheckedIcon = QStringLiteral("assets/svg/ic_checkbox_unchecked.svg");

// The name is a lookup key, not a file: addIcons stores the picture under it and addMarker names
// the image by it, so both must go through this function.
QUrl iconUrl(bool checked) {
    return QUrl(checked ? QStringLiteral("buildtext-icon:checked") : QStringLiteral("buildtext-icon:unchecked"));
}

void addIcons(QTextDocument& doc) {
    // Drawn at twice the size, so the boxes stay sharp on high-density screens.
    const QSize size(BuildTextLook::kCheckboxPx, BuildTextLook::kCheckboxPx);
    for (bool checked : {true, false}) {
        const QPixmap pixmap = ImageWidget::svgPixmap(checked ? kCheckedIcon : kUncheckedIcon, size, QColor(), 2.0);
        doc.addResource(QTextDocument::ImageResource, iconUrl(checked), pixmap.toImage());
    }
}

// One piece of the text before it is written into the document.
struct Span {
    // For a newline or image span this text is not written: build() calls lineBreak or image
    // instead and uses the format alone.
    QString text;
    QTextCharFormat format;
    bool newline = false;
    bool image = false;
};

// Used for one build: build() moves the span list out, and the style is held by reference, so it
// must outlive the builder.
class SpanBuilder {
public:
    explicit SpanBuilder(const BuildTextStyle& style) : m_style(style) {}

    QList<Span> build(const QList<Group>& groups) {
        for (const Group& group : groups) addGroup(group);
        // A break at the very end would open an empty paragraph below the text. One is dropped:
        // "abc\n" gives "abc" and a break, and just "abc" remains.
        if (!m_spans.isEmpty() && m_spans.last().newline) m_spans.removeLast();
        return std::move(m_spans);
    }

private:
    // The format that the other spans start from. A missing originalIndex is stored as -1, but a
    // missing temporaryIndex leaves its property unset, because the hover comparison must tell
    // "none" from a number.
    QTextCharFormat base(SpanKind kind, std::optional<int> originalIndex, std::optional<int> temporaryIndex,
                         QFont::Weight weight = QFont::Normal) const {
        QTextCharFormat f;
        f.setFont(ViewTheme::font(BuildTextLook::kFontPx * m_style.textScale, weight, true));
        f.setForeground(BuildTextLook::kText);
        f.setProperty(SpanProperty::kind, static_cast<int>(kind));
        f.setProperty(SpanProperty::originalIndex, originalIndex.value_or(-1));
        if (temporaryIndex) f.setProperty(SpanProperty::temporaryIndex, *temporaryIndex);
        return f;
    }

    void add(const QString& text, const QTextCharFormat& format) { m_spans.append(Span{text, format, false, false}); }
    void addNewline(const QTextCharFormat& format) { m_spans.append(Span{QStringLiteral("\n"), format, true, false}); }

    void addGroup(const Group& group) {
        // The kind is found once and applied to the whole group. j counts lines within the group,
        // so numbering starts again at 1 in the next one.
        const ListKind kind = listKindOf(group);
        for (int j = 0; j < group.size(); ++j) {
            const Line& line = group[j];
            // The marker takes the index of the line's first operation, so a tapped box leads back
            // to the content item that begins its line.
            if (kind != ListKind::none && !line.isEmpty()) addMarker(kind, j, line.first().originalIndex.value_or(-1));
            for (const TextOp& op : line) addOp(op);
        }
    }

    // Two spaces, then the number, the bullet or the box of line j.
    void addMarker(ListKind kind, int j, int originalIndex) {
        // The marker kind is what makes selectedText leave these characters out of a copy.
        const QTextCharFormat plain = base(SpanKind::marker, originalIndex, std::nullopt);
        QTextCharFormat spaced = plain;
        // Adds 2 px after a character. The second space keeps the plain format, so the gap is
        // widened once.
        spaced.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        spaced.setFontLetterSpacing(2);
        add(QStringLiteral(" "), spaced);
        add(QStringLiteral(" "), plain);
        switch (kind) {
        case ListKind::ordered: add(QString::number(j + 1) + QStringLiteral(". "), spaced); break;
        case ListKind::bullet: add(QStringLiteral("•  "), plain); break;
        case ListKind::checked:
        case ListKind::unchecked: {
            const bool checked = kind == ListKind::checked;
            QTextImageFormat box;
            // The merge brings the font and span properties onto the image format, so a box is
            // hit-tested like any other span. The kind is checkbox rather than marker, which makes
            // it tappable.
            box.merge(base(SpanKind::checkbox, originalIndex, std::nullopt));
            box.setName(iconUrl(checked).toString());
            box.setWidth(BuildTextLook::kCheckboxPx);
            box.setHeight(BuildTextLook::kCheckboxPx);
            box.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            box.setProperty(SpanProperty::payload, checked ? QStringLiteral("checked") : QStringLiteral("unchecked"));
            m_spans.append(Span{QString(QChar::ObjectReplacementCharacter), box, false, true});
            // The gap after the box is a marker span, so a tap there does not count as a tap on
            // the box.
            add(QStringLiteral("  "), plain);
            break;
        }
        case ListKind::none: break;
        }
    }

    void addOp(const TextOp& op) {
        const QString& text = op.insert;
        const QJsonObject& attrs = op.attributes;
        const std::optional<int> index = op.temporaryIndex;
        // Tested before link and type, so an operation that holds a newline gets text spans
        // whatever its attributes say, and those are not tappable.
        if (text.contains(QLatin1Char('\n'))) {
            // Line ends are drawn in the plain style: a bold or underlined
            // "abc\n" shows "abc" plain.
            const QTextCharFormat plain = base(SpanKind::text, op.originalIndex, index);
            // Splitting gives one piece more than there are newlines: "abc\n" becomes "abc" and
            // "", adding "abc", a break and a second break. Empty pieces add just their break.
            for (const QString& piece : text.split(QLatin1Char('\n'))) {
                if (!piece.isEmpty()) add(piece, plain);
                addNewline(plain);
            }
            // Takes back the surplus break of the last piece, leaving "abc" and one break. The
            // list cannot be empty here, as split returns at least one piece.
            m_spans.removeLast();
            return;
        }
        // A link attribute wins over the type. An empty string still counts as a link; a missing
        // or null value does not.
        const QJsonValue link = attrs.value(QStringLiteral("link"));
        if (!link.isUndefined() && !link.isNull()) return addLink(op);
        const QString type = op.type();
        if (type == QLatin1String("tag")) return addTag(op);
        if (type == QLatin1String("quote")) return addQuote(op);
        // Words other than "tag" and "quote" end up here too, so an unknown type is shown as
        // ordinary text.
        addPlain(op);
    }

    void addPlain(const TextOp& op) {
        const QJsonObject& attrs = op.attributes;
        const bool bold = attrs.value(QStringLiteral("bold")).toBool(false);
        QTextCharFormat f = base(SpanKind::text, op.originalIndex, op.temporaryIndex, bold ? QFont::Bold : QFont::Normal);
        f.setFontUnderline(attrs.value(QStringLiteral("underline")).toBool(false));
        const QJsonValue background = attrs.value(QStringLiteral("background"));
        // A background that is missing or not a string leaves the span without one.
        if (background.isString()) f.setBackground(Utils::hexToColor(background.toString()));
        add(op.insert, f);
    }

    void addTag(const TextOp& op) {
        const QString colorText = op.attributes.value(QStringLiteral("color")).toString();
        QTextCharFormat f = base(SpanKind::tag, op.originalIndex, op.temporaryIndex);
        // Must be set before applyHoverLook, which copies the foreground into the underline
        // colour.
        f.setForeground(colorText.isEmpty() ? BuildTextLook::kTagFallback : Utils::hexToColor(colorText));
        f.setProperty(SpanProperty::payload, op.insert);
        // Two empty optionals compare equal. A piece such as "b", cut from a tag "a\nb", has no
        // temporaryIndex and so gets the hovered look while nothing is hovered.
        BuildTextLook::applyHoverLook(f, SpanKind::tag, op.temporaryIndex == m_style.hoverIndex);
        add(op.insert, f);
    }

    void addLink(const TextOp& op) {
        QTextCharFormat f = base(SpanKind::link, op.originalIndex, op.temporaryIndex);
        // The payload is the text as shown, not the value of the link attribute.
        f.setProperty(SpanProperty::payload, op.insert);
        BuildTextLook::applyHoverLook(f, SpanKind::link, op.temporaryIndex == m_style.hoverIndex);
        add(op.insert, f);
    }

    void addQuote(const TextOp& op) {
        const QJsonValue color = op.attributes.value(QStringLiteral("color"));
        const QuoteHelper::Quote quote =
            QuoteHelper::buildQuote(op.insert, color.isString() ? color.toString() : QString(), op.temporaryIndex);
        // A quote without a title adds no span, so it takes no space and cannot be hit.
        if (quote.title.isEmpty()) return;
        QTextCharFormat f = base(SpanKind::quote, op.originalIndex, op.temporaryIndex);
        f.setForeground(quote.color);
        f.setFontUnderline(quote.underline);
        if (quote.underline) f.setUnderlineColor(quote.color);
        f.setProperty(SpanProperty::payload, quote.uniqueId);
        add(quote.title, f);
    }

    const BuildTextStyle& m_style;
    QList<Span> m_spans;
};

// QTextFormat::intProperty returns 0 for a missing property, and 0 is a real item index, so
// presence is checked first.
std::optional<int> intProperty(const QTextFormat& f, int property) {
    if (!f.hasProperty(property)) return std::nullopt;
    return f.intProperty(property);
}

// Reads a fragment back into what the builder stored. The range is half-open: a fragment of 5
// characters at position 10 gives start 10 and end 15. A fragment without a kind gives the default
// result, with hit false.
BuildTextHit hitOf(const QTextFragment& fragment) {
    const QTextCharFormat f = fragment.charFormat();
    BuildTextHit hit;
    if (!f.hasProperty(SpanProperty::kind)) return hit;
    hit.hit = true;
    hit.kind = static_cast<SpanKind>(f.intProperty(SpanProperty::kind));
    hit.originalIndex = f.intProperty(SpanProperty::originalIndex);
    hit.temporaryIndex = intProperty(f, SpanProperty::temporaryIndex);
    hit.payload = f.stringProperty(SpanProperty::payload);
    hit.start = fragment.position();
    hit.end = fragment.position() + fragment.length();
    return hit;
}

}  // namespace

// Sets the underline in both directions, because applyHover also uses it to take the look off a
// span that was hovered before. Kinds other than link and tag are left as they are.
void BuildTextLook::applyHoverLook(QTextCharFormat& format, SpanKind kind, bool hovered) {
    if (kind == SpanKind::link) {
        const QColor color = hovered ? BuildTextLook::kLinkHover : BuildTextLook::kLink;
        format.setForeground(color);
        format.setFontUnderline(hovered);
        format.setUnderlineColor(color);
    } else if (kind == SpanKind::tag) {
        format.setFontUnderline(hovered);
        // Follows the tag's present foreground, so the colour must already be in the format.
        format.setUnderlineColor(format.foreground().color());
    }
}

bool BuildTextHit::isTappable() const {
    return hit && (kind == SpanKind::tag || kind == SpanKind::link || kind == SpanKind::quote || kind == SpanKind::checkbox);
}

bool BuildTextHit::isHoverable() const { return hit && (kind == SpanKind::link || kind == SpanKind::quote); }

BuildTextStyle BuildTextStyle::current() {
    BuildTextStyle style;
    style.textScale = ViewTheme::textScale();
    return style;
}

std::shared_ptr<QTextDocument> BuildTextDocument::build(const QList<ContentItem>& content, const BuildTextStyle& style) {
    return build(buildLineGroups(content), style);
}

std::shared_ptr<QTextDocument> BuildTextDocument::build(const QList<Group>& groups, const BuildTextStyle& style) {
    // A note's document loads nothing on its own: the check-box pictures are
    // added before use, and any other name (which note text can never
    // produce, but a later change might) stays unresolved.
    auto doc = std::make_shared<DeltaDocument>();
    // Without this, the format changes of applyHover could pile up as undo steps in a document
    // that is only read.
    doc->setUndoRedoEnabled(false);
    // Qt's default margin would move the text in from the edges and add to the height.
    doc->setDocumentMargin(0);
    // A long link breaks inside itself instead of running out of the card.
    QTextOption option = doc->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc->setDefaultTextOption(option);
    doc->setDefaultFont(ViewTheme::font(BuildTextLook::kFontPx * style.textScale, QFont::Normal, true));
    // Kept with the document so that textScaleOf still answers for this document after the views'
    // scale has changed.
    doc->setProperty(kScaleProperty, style.textScale);
    if (style.hoverIndex) doc->setProperty(kHoverProperty, *style.hoverIndex);
    addIcons(*doc);

    const QList<Span> spans = SpanBuilder(style).build(groups);
    QTextCursor cursor(doc.get());
    DeltaWriter writer(cursor);
    for (const Span& span : spans) {
        // Breaks and images are told apart by their flags, never by their text.
        if (span.newline)
            writer.lineBreak(QTextBlockFormat(), span.format);
        else if (span.image)
            writer.image(span.format.toImageFormat());
        else
            writer.text(span.text, span.format);
    }
    EmojiFaces::attach(doc.get());
    return doc;
}

BuildTextHit BuildTextDocument::spanAt(const QTextDocument& doc, int position) {
    const auto fragment = DeltaCodec::fragmentAt(doc, position);
    return fragment ? hitOf(*fragment) : BuildTextHit{};
}

BuildTextHit BuildTextDocument::hitAt(const QTextDocument& doc, QPointF point) {
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    if (!layout) return {};
    // ExactHit gives -1 when the point is not on text, so the empty space beside a short line does
    // not hit its nearest character.
    const int position = layout->hitTest(point, Qt::ExactHit);
    if (position < 0) return {};
    return spanAt(doc, position);
}

// Walks the paragraphs that the range touches and copies the overlap with each fragment. With "ab"
// and "cd" as paragraphs, positions 1 to 4 give "b", then the separator at 2 as "\n", then "c".
// Both ends are clamped and may come in reverse order. An empty document has one character, so
// both ends become 0 and the result is empty.
QString BuildTextDocument::selectedText(const QTextDocument& doc, int from, int to) {
    const int last = doc.characterCount() - 1;  // the document's final separator is never text
    from = qBound(0, from, last);
    to = qBound(0, to, last);
    if (from > to) std::swap(from, to);
    QString out;
    for (QTextBlock block = doc.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = qMax(from, fragment.position());
            const int end = qMin(to, fragment.position() + fragment.length());
            if (start >= end) continue;
            // A fragment without a kind reads as 0, which matches no SpanKind, so its text is
            // copied.
            const auto kind = static_cast<SpanKind>(fragment.charFormat().intProperty(SpanProperty::kind));
            if (kind == SpanKind::marker || kind == SpanKind::checkbox) continue;
            out += fragment.text().mid(start - fragment.position(), end - start);
        }
        // A block's length includes its separator, so this is the position of the paragraph break.
        // A selection that stops right at the end of a line does not cover it and adds no "\n".
        const int separator = block.position() + block.length() - 1;
        if (separator >= from && separator < to && block.next().isValid()) out += QLatin1Char('\n');
    }
    return out;
}

std::optional<int> BuildTextDocument::hoverIndexOf(const QTextDocument& doc) {
    const QVariant v = doc.property(kHoverProperty);
    if (!v.isValid()) return std::nullopt;
    return v.toInt();
}

void BuildTextDocument::applyHover(QTextDocument& doc, std::optional<int> hoverIndex) {
    // Also compares "none" with "none", so a repeated leave costs no pass over the document.
    if (hoverIndexOf(doc) == hoverIndex) return;
    // Setting an invalid QVariant removes a dynamic property, which hoverIndexOf reads as no
    // hover.
    doc.setProperty(kHoverProperty, hoverIndex ? QVariant(*hoverIndex) : QVariant());
    // Changes are gathered first and applied after the walk, since changing formats can split or
    // join the fragments being iterated.
    QList<DeltaCodec::FormatChange> changes;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat f = fragment.charFormat();
            const auto kind = static_cast<SpanKind>(f.intProperty(SpanProperty::kind));
            if (kind != SpanKind::tag && kind != SpanKind::link) continue;
            const QTextCharFormat before = f;
            // The same comparison as in the builder, so a restyled document looks like one built
            // with this hover index.
            BuildTextLook::applyHoverLook(f, kind, intProperty(f, SpanProperty::temporaryIndex) == hoverIndex);
            // Typically just the span losing the hover and the one gaining it differ; the others
            // are not touched.
            if (f != before) changes.append({fragment.position(), fragment.position() + fragment.length(), f});
        }
    }
    DeltaCodec::applyFormats(doc, changes);
}

double BuildTextDocument::textScaleOf(const QTextDocument& doc) {
    const QVariant v = doc.property(kScaleProperty);
    // A document that build() did not make has no stored scale and gets the current one of the
    // views.
    return v.isValid() ? v.toDouble() : ViewTheme::textScale();
}

namespace BuildTextLinks {

QString ensureValidUrl(const QString& text) {
    static const QRegularExpression scheme(QStringLiteral("^(http|https)://"));
    return scheme.match(text).hasMatch() ? text : QStringLiteral("https://") + text;
}

QUrl linkToOpen(const QString& text) {
    // StrictMode refuses malformed text, where the default mode would try to repair it.
    const QUrl url(ensureValidUrl(text), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return QUrl();
    return url;
}

void openLink(const QString& text) {
    const QUrl url = linkToOpen(text);
    if (!url.isValid()) {
        ToastUtil::showWarning(QStringLiteral("网址错误"));
        return;
    }
    // Percent-encodes characters such as spaces or Chinese letters in a path, so the string handed
    // on is plain ASCII.
    const QString encoded = url.toString(QUrl::FullyEncoded);
    if (!Utils::openUrl(encoded)) LogUtils::e(QStringLiteral("Could not launch ") + encoded);
}

}  // namespace BuildTextLinks
