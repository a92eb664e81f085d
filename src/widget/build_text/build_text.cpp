/*
 * Shows a shared QTextDocument in a read-only QTextEdit that is kept as tall as the whole text and
 * cut by a clip widget, with the toggle as the clip's sibling. A new document, width or collapse
 * state goes through relayout(), which takes its sizes from BuildTextCollapse just as the static
 * functions do, so painted rows and live views agree. eventFilter() watches the mouse: a press is
 * remembered, and a release on the same span becomes a tap. Hover looks are applied to the shared
 * document, so they are undone before the view lets go of it.
 */
#include "widget/build_text/build_text.h"

#include "point/send_point_manager.h"
#include "utils/event_bus.h"
#include "utils/log_utils.h"
#include "widget/menu/contextual_menu_area.h"
#include "widget/view_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>

namespace {

// Painting and measuring both take this font, so the tappable area is as wide as the drawn text.
QFont toggleFont(double scale) { return ViewTheme::font(BuildTextLook::kFontPx * scale, QFont::Normal, true); }

// The band and the toggle text, in the coordinates of the text's top left.
void drawToggle(QPainter* painter, const BuildTextCollapse::Layout& layout, qreal width, double scale) {
    if (!layout.showToggle) return;
    // The collapsed layout sets a band; it hides the text lines behind the toggle, so it is filled
    // before the toggle text is drawn.
    if (layout.bandBottom > layout.bandTop)
        painter->fillRect(QRectF(0, layout.bandTop, width, layout.bandBottom - layout.bandTop), Qt::white);
    painter->setFont(toggleFont(scale));
    painter->setPen(BuildTextLook::kGreen);
    const QRectF line(0, layout.toggleTop, width, layout.toggleBottom - layout.toggleTop);
    painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, layout.toggleText);
}

// An empty note takes no room.
qreal fullHeightAt(QTextDocument& document, qreal width) {
    // Setting a width lays the whole document out again, so an unchanged width is skipped. The
    // document keeps the new width afterwards.
    if (!qFuzzyCompare(document.textWidth(), width)) document.setTextWidth(width);
    return document.isEmpty() ? 0.0 : document.size().height();
}

BuildTextCollapse::Layout layoutFor(QTextDocument& document, qreal width, bool canCollapse, bool expanded) {
    return BuildTextCollapse::layout(fullHeightAt(document, width), BuildTextDocument::textScaleOf(document), expanded,
                                     canCollapse);
}

// The selectable text itself. Copying takes what the view reports as
// selected (no list markers, quotes as their titles); its own context menu
// is left to the card's.
class BuildTextEdit : public QTextEdit {
public:
    using QTextEdit::QTextEdit;

protected:
    // The caller takes ownership of the returned object. It carries plain text only, so no
    // formatting is pasted elsewhere.
    QMimeData* createMimeDataFromSelection() const override {
        auto* data = new QMimeData;
        const QTextCursor c = textCursor();
        data->setText(BuildTextDocument::selectedText(*document(), c.selectionStart(), c.selectionEnd()));
        return data;
    }
    // An ignored event travels on to the parent widgets.
    void contextMenuEvent(QContextMenuEvent* event) override { event->ignore(); }
};

}  // namespace

// The "展开" / "收起" toggle over (collapsed) or below (expanded) the text.
class BuildTextToggle : public QWidget {
public:
    BuildTextToggle(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
        setMouseTracking(true);
    }

    // The layout is in the coordinates of the whole text, not of this widget; textRect() and
    // paintEvent() convert with y().
    void setLayout(const BuildTextCollapse::Layout& layout, double scale) {
        m_layout = layout;
        m_scale = scale;
        update();
    }
    // The toggle text's area in this widget.
    QRectF textRect() const {
        // With the widget at y 195 and toggleTop at 200, the text starts at 5 in this widget.
        const qreal top = m_layout.toggleTop - y();
        const qreal w = QFontMetricsF(toggleFont(m_scale)).horizontalAdvance(m_layout.toggleText);
        return QRectF(0, top, w, m_layout.toggleBottom - m_layout.toggleTop);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Moves the origin back to the text's top, which drawToggle() expects.
        p.translate(0, -y());
        drawToggle(&p, m_layout, width(), m_scale);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        setCursor(textRect().contains(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Presses beside the toggle text are accepted too, so they do not pass to the parent, but
        // they start no tap.
        m_pressed = event->button() == Qt::LeftButton && textRect().contains(event->position());
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const bool tap = m_pressed && event->button() == Qt::LeftButton && textRect().contains(event->position());
        m_pressed = false;
        event->accept();
        // Called last, because the callback lays the view out again and may move or hide this
        // widget.
        if (tap && m_onTap) m_onTap();
    }

private:
    std::function<void()> m_onTap;
    BuildTextCollapse::Layout m_layout;
    double m_scale = 1.0;
    bool m_pressed = false;
};

BuildText::BuildText(QWidget* parent) : QWidget(parent) {
    // The editor sits inside the clip and is cut by it; the toggle is a child of the view itself,
    // since it stands below the clip when expanded.
    m_clip = new QWidget(this);
    m_edit = new BuildTextEdit(m_clip);
    m_edit->setReadOnly(true);
    m_edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setContextMenuPolicy(Qt::NoContextMenu);
    m_edit->setUndoRedoEnabled(false);
    m_edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(palette);
    m_edit->viewport()->setAutoFillBackground(false);
    m_edit->viewport()->setMouseTracking(true);
    // Mouse events arrive at the viewport and focus changes at the editor, so both need the
    // filter.
    m_edit->viewport()->installEventFilter(this);
    m_edit->installEventFilter(this);
    m_toggle = new BuildTextToggle([this] { toggleExpanded(); }, this);
    m_toggle->hide();

    setMouseTracking(true);
    connect(m_edit, &QTextEdit::selectionChanged, this, [this] { onSelectionChanged(); });
    // Installs an empty document, so m_document is never null afterwards; the other methods use it
    // without a check.
    showDocument(nullptr);
    subscribe();
}

BuildText::~BuildText() {
    // The document may outlive this view, and the next one to show it must not inherit the hover
    // look.
    if (m_document) BuildTextDocument::applyHover(*m_document, std::nullopt);
    // The editor refers to the shared document: it goes first, and its
    // going is no loss of focus to report.
    m_edit->removeEventFilter(this);
    m_edit->viewport()->removeEventFilter(this);
    // Deletes the editor too, as the clip's child; relayout() and eventFilter() test m_edit for
    // null.
    delete m_clip;
    m_clip = nullptr;
    m_edit = nullptr;
}

void BuildText::setDocument(std::shared_ptr<QTextDocument> document) {
    // From here on, a text scale change no longer replaces the document with one built from
    // m_content.
    m_ownsContent = false;
    m_content.clear();
    showDocument(std::move(document));
}

void BuildText::showDocument(std::shared_ptr<QTextDocument> document) {
    if (!document) document = BuildTextDocument::build(QList<BuildTextOps::Group>{}, BuildTextStyle::current());
    if (document == m_document) return;
    if (m_document) BuildTextDocument::applyHover(*m_document, std::nullopt);
    // Read before the exchange, because setDocument() gives the editor a new cursor without a
    // selection.
    const bool hadSelection = m_edit->textCursor().hasSelection();
    m_hoverIndex.reset();
    m_underPointer = BuildTextHit{};
    m_pressed = BuildTextHit{};
    m_quiet = true;
    m_edit->setDocument(document.get());
    // The caret's width is kept by the document's layout: every document
    // shown gets none, or a focused view blinks a caret in read-only text.
    m_edit->setCursorWidth(0);
    // QTextEdit passes its font on to its document as the default font when that font changes;
    // taking the document's own keeps the shared text unaltered.
    m_edit->setFont(document->defaultFont());
    m_quiet = false;
    std::swap(m_document, document);  // the old one is released after the editor left it
    relayout();
    updateGeometry();
    if (hadSelection) report(QString(), true);
}

void BuildText::setContent(const QList<ContentItem>& content) {
    // m_content holds a share of the list's data, so that address cannot be reused by another list
    // meanwhile. An equal list with separate storage is built again.
    if (m_ownsContent && content.constData() == m_content.constData() && content.size() == m_content.size()) return;
    m_content = content;
    m_ownsContent = true;
    // Registered once, since a second registration would build each document twice. The callback
    // does the building here, so this branch returns without it; after setDocument() it does
    // nothing.
    if (!m_followsScale) {
        m_followsScale = true;
        // A document of its own follows the user's text scale.
        ViewTheme::followTextScale(this, [this] {
            if (m_ownsContent) showDocument(BuildTextDocument::build(m_content));
        });
        return;
    }
    showDocument(BuildTextDocument::build(m_content));
}

void BuildText::setNoteId(const QString& noteId) {
    if (noteId == m_noteId && m_subscribed) return;
    // The event name is made from the old id, so this must come before m_noteId changes.
    eventBus().offOwner(m_noteId + QStringLiteral("_contextualMenuArea"), this);
    m_noteId = noteId;
    subscribe();
}

void BuildText::subscribe() {
    eventBus().on(m_noteId + QStringLiteral("_contextualMenuArea"), this, [this](const QVariant&) { onEventBus(); });
    m_subscribed = true;
}

void BuildText::setCanCollapse(bool canCollapse) {
    if (canCollapse == m_canCollapse) return;
    m_canCollapse = canCollapse;
    relayout();
    // The height depends on this flag, so the parent layout has to ask for it again.
    updateGeometry();
}

void BuildText::setExpanded(bool expanded) {
    if (expanded == m_expanded) return;
    m_expanded = expanded;
    relayout();
    updateGeometry();
}

// Only the toggle reports to onExpandChanged; setExpanded() alone stays silent, so an owner may
// call it from the callback without a loop.
void BuildText::toggleExpanded() {
    setExpanded(!m_expanded);
    if (onExpandChanged) onExpandChanged(m_expanded);
}

QRect BuildText::toggleGeometry() const {
    // isHidden() rather than isVisible(), so the answer also holds while the view's own window is
    // not shown.
    if (m_toggle->isHidden()) return QRect();
    return m_toggle->textRect().translated(m_toggle->pos()).toAlignedRect();
}

int BuildText::heightForWidth(int width) const {
    // Asking for another width must not leave the shown text laid out at it.
    const qreal shownWidth = m_document->textWidth();
    const int height = qCeil(heightFor(*m_document, width, m_canCollapse, m_expanded));
    // A document that was never laid out has a negative width and is left at the width asked for.
    if (shownWidth > 0 && !qFuzzyCompare(shownWidth, qreal(width))) m_document->setTextWidth(shownWidth);
    return height;
}

QSize BuildText::sizeHint() const {
    const int w = width() > 0 ? width() : 400;
    return QSize(w, heightForWidth(w));
}

void BuildText::resizeEvent(QResizeEvent*) { relayout(); }

void BuildText::relayout() {
    // Without a width yet, the shared document keeps the layout its owner gave it.
    if (!m_edit || width() <= 0) return;
    const qreal w = width();
    const qreal full = fullHeightAt(*m_document, w);
    const double scale = BuildTextDocument::textScaleOf(*m_document);
    const BuildTextCollapse::Layout layout = BuildTextCollapse::layout(full, scale, m_expanded, m_canCollapse);
    // Rounded up, so a fractional height does not cut the last row of pixels.
    m_clip->setGeometry(0, 0, width(), qCeil(layout.clipHeight));
    // As tall as the whole text, so it never scrolls; the clip cuts it.
    m_edit->setGeometry(0, 0, width(), qCeil(full) + 1);
    m_toggle->setVisible(layout.showToggle);
    if (layout.showToggle) {
        // Collapsed, the widget also covers the band; expanded, just the line below the text.
        // Rounding goes outwards: a bandTop of 195.6 and a toggleBottom of 220 give y 195 and
        // height 25.
        const qreal top = m_expanded ? layout.toggleTop : layout.bandTop;
        m_toggle->setGeometry(0, qFloor(top), width(), qCeil(layout.toggleBottom) - qFloor(top));
        m_toggle->setLayout(layout, scale);
        m_toggle->raise();
    }
}

// Leaves the document laid out at this width, unlike heightForWidth(), which puts the shown width
// back.
qreal BuildText::heightFor(QTextDocument& document, qreal width, bool canCollapse, bool expanded) {
    return layoutFor(document, width, canCollapse, expanded).totalHeight;
}

QRectF BuildText::toggleRectFor(QTextDocument& document, qreal width, bool canCollapse, bool expanded) {
    const BuildTextCollapse::Layout layout = layoutFor(document, width, canCollapse, expanded);
    if (!layout.showToggle) return QRectF();
    const double scale = BuildTextDocument::textScaleOf(document);
    return layout.toggleRect(QFontMetricsF(toggleFont(scale)).horizontalAdvance(layout.toggleText));
}

void BuildText::paint(QPainter* painter, QTextDocument& document, const QRectF& rect, bool canCollapse, bool expanded) {
    const BuildTextCollapse::Layout layout = layoutFor(document, rect.width(), canCollapse, expanded);
    painter->save();
    painter->translate(rect.topLeft());
    const QRectF clip(0, 0, rect.width(), layout.clipHeight);
    // Intersecting keeps the painter's existing clip in force while the text is drawn.
    painter->setClipRect(clip, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    document.documentLayout()->draw(painter, context);
    // An expanded toggle lies below the clip: a text 500 high with lines of 20 has it from 500 to
    // 520. restore() brings the caller's clip back.
    painter->setClipping(false);
    drawToggle(painter, layout, rect.width(), BuildTextDocument::textScaleOf(document));
    painter->restore();
}

// --- Selection ---------------------------------------------------------

void BuildText::report(const QString& text, bool cleared) {
    if (onSelectText) onSelectText(text, cleared);
}

void BuildText::onSelectionChanged() {
    if (m_quiet) return;
    const QTextCursor c = m_edit->textCursor();
    const QString selected = BuildTextDocument::selectedText(*m_document, c.selectionStart(), c.selectionEnd());
    // The press of the context menu's button is not a selection of the user's.
    if (m_isSecondaryDown) {
        // The first change after the press uses the flag up, so later selections are reported
        // again.
        m_isSecondaryDown = false;
        return;
    }
    report(selected, false);
}

void BuildText::removeSelection() {
    // While isTextSelected is set, the selection stays and the index does not rise.
    if (isTextSelected) return;
    ++m_selectKeyIndex;
    m_quiet = true;
    // textCursor() returns a copy, so the cleared cursor has to be set back. That emits
    // selectionChanged, which m_quiet silences.
    QTextCursor c = m_edit->textCursor();
    c.clearSelection();
    m_edit->setTextCursor(c);
    m_quiet = false;
}

void BuildText::onEventBus() {
    report(QString(), true);
    removeSelection();
}

void BuildText::onFocusLost() {
    report(QString(), true);
    removeSelection();
    isTextSelected = false;
}

// --- Pointer -----------------------------------------------------------

BuildTextHit BuildText::hitAtViewport(QPointF viewportPos) const {
    // Hits are looked up in document coordinates, so the scroll offsets are added to the viewport
    // position.
    const QPointF docPos = viewportPos + QPointF(m_edit->horizontalScrollBar()->value(), m_edit->verticalScrollBar()->value());
    return BuildTextDocument::hitAt(*m_document, docPos);
}

// The handlers only observe: they return false, so the editor still does its own selecting and
// focus handling.
bool BuildText::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A popup (the card's own context menu) or another window taking the
        // keyboard for a while is no reason to drop the selection.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) onFocusLost();
        return false;
    }
    if (!m_edit || watched != m_edit->viewport()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: return handlePress(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease: return handleRelease(static_cast<QMouseEvent*>(event));
    // A double click arrives in place of the second press, so m_pressed stays empty and the second
    // release does not tap again.
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && onDoubleTap) onDoubleTap();
        return false;
    case QEvent::MouseMove: handleMove(static_cast<QMouseEvent*>(event)); return false;
    case QEvent::Leave: updateHover(BuildTextHit{}); return false;
    default: return false;
    }
}

bool BuildText::handlePress(QMouseEvent* event) {
    if (event->buttons() == Qt::RightButton) m_isSecondaryDown = true;
    // Another button clears the remembered span, so its press cannot lead to a tap.
    m_pressed = event->button() == Qt::LeftButton ? hitAtViewport(event->position()) : BuildTextHit{};
    m_pressPos = event->position();
    return false;
}

bool BuildText::handleRelease(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return false;
    hoverCopyType = CopyType::text;
    // Copied and cleared first, since a tap's callback may show another document.
    const BuildTextHit pressed = m_pressed;
    m_pressed = BuildTextHit{};
    // Tells a tap from a drag that selects text. Moving 4 across and 3 down counts as 7, which is
    // still a tap if the drag distance is 10.
    const bool still = (event->position() - m_pressPos).manhattanLength() < QApplication::startDragDistance();
    if (!still || !pressed.isTappable()) return false;
    const BuildTextHit hit = hitAtViewport(event->position());
    if (hit.sameSpan(pressed)) tap(hit);
    return false;
}

void BuildText::handleMove(QMouseEvent* event) {
    const BuildTextHit hit = hitAtViewport(event->position());
    updateHover(hit);
    m_edit->viewport()->setCursor(hit.isTappable() ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void BuildText::updateHover(const BuildTextHit& hit) {
    // Moves within one span, or from empty space to empty space, change nothing, so the document
    // is not restyled at each mouse move.
    if (hit.sameSpan(m_underPointer) || (!hit.hit && !m_underPointer.hit)) return;
    const BuildTextHit left = m_underPointer;
    m_underPointer = hit;
    // The old look goes before the new one comes: from link 3 to link 5, the hover is first
    // cleared, then set to 5. While isTextSelected is set, the look is frozen but m_underPointer
    // still follows.
    if (left.isHoverable() && !isTextSelected) setHover(std::nullopt);
    if (hit.isHoverable() && !isTextSelected && hit.temporaryIndex && hit.temporaryIndex != m_hoverIndex)
        setHover(hit.temporaryIndex);
}

void BuildText::setHover(std::optional<int> index) {
    m_hoverIndex = index;
    BuildTextDocument::applyHover(*m_document, index);
}

void BuildText::tap(const BuildTextHit& hit) {
    switch (hit.kind) {
    case SpanKind::tag: {
        const QString& text = hit.payload;
        const qsizetype hash = text.indexOf(QLatin1Char('#'));
        // "#work" gives "work" and "a#b" gives "b"; "work" and "work#" are passed whole, so a lone
        // trailing "#" never yields an empty name.
        const QString name = (hash < 0 || hash == text.size() - 1) ? text : text.mid(hash + 1);
        if (onTagTap) onTagTap(name);
        break;
    }
    case SpanKind::link: BuildTextLinks::openLink(hit.payload); break;
    case SpanKind::quote:
        SendPointManager::instance().sendPointActionType(PointActionType::lookReference);
        if (onQuoteTap)
            onQuoteTap(hit.payload);
        else
            LogUtils::i(QStringLiteral("quote tapped, no viewer installed: ") + hit.payload);
        break;
    case SpanKind::checkbox:
        // The document is not changed here; the owner gets the opposite state. A payload other
        // than "checked" asks for "checked".
        if (checkedChange)
            checkedChange(hit.originalIndex,
                          hit.payload == QLatin1String("checked") ? QStringLiteral("unchecked") : QStringLiteral("checked"));
        break;
    default: break;
    }
}

void BuildText::enterEvent(QEnterEvent* event) {
    hoverCopyType = CopyType::text;
    QWidget::enterEvent(event);
}

void BuildText::leaveEvent(QEvent* event) {
    hoverCopyType = std::nullopt;
    // The viewport's own Leave may have cleared this already; a second call then does nothing.
    updateHover(BuildTextHit{});
    QWidget::leaveEvent(event);
}
