/*
 * Builds a dialog box that shows one note and keeps it centred and sized to its text. The
 * constructor makes the header, the time and, for a note with content, a scrolling text;
 * layoutContent then measures these to set the box. A tapped tag is looked up in the registered
 * notes page, and a match selects it there and closes the dialog. showNoteDetailDialog finds the
 * overlay, connects the completion and opens the dialog.
 */
#include "pages/content/widget/ai_helper/item_widgets/note_detail_widget.h"

#include "pages/content/widget/ai_helper/item_widgets/ai_bubble_parts.h"
#include "pages/content/widget/content_controller.h"
#include "utils/service_registry.h"
#include "widget/build_text/build_text.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int kGap = 12;
}  // namespace

NoteDetailWidget::NoteDetailWidget(OverlayHost* host, const ContentBean& note)
    : OverlayRoute(host, kDialogBarrier, true), m_note(note) {
    setObjectName(QStringLiteral("NoteDetailWidget"));
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("noteDetailBox"));
    m_box->setAttribute(Qt::WA_StyledBackground);
    m_box->setStyleSheet(QStringLiteral("#noteDetailBox { background: #FFFFFF; border-radius: 8px; }"));
    auto* column = new QVBoxLayout(m_box);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kGap);

    auto* header = new QHBoxLayout;
    m_title = new QLabel(kTitle, m_box);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(ViewTheme::kDark.name()));
    header->addWidget(m_title, 1);
    m_close = ImageWidget::showSvg(QStringLiteral("assets/svg/ic_closeWindow.svg"), QColor(), 14, 14, [this] { pop(); });
    m_close->setCursor(Qt::PointingHandCursor);
    header->addWidget(m_close, 0, Qt::AlignVCenter);
    // The close icon was made without a parent; joining the header to the box's column gives it
    // one.
    column->addLayout(header);

    m_time = new QLabel(AiBubbleParts::noteTimeText(note), m_box);
    m_time->setTextFormat(Qt::PlainText);
    m_time->setStyleSheet(QStringLiteral("color: %1;").arg(ViewTheme::kGrey.name()));
    column->addWidget(m_time);

    // Without content neither the scroll area nor the text exists, so m_text stays null and
    // layoutContent has to check it.
    if (!note.content.isEmpty()) {
        m_scroll = new QScrollArea(m_box);
        m_scroll->setObjectName(QStringLiteral("noteDetailScroll"));
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setStyleSheet(QStringLiteral("#noteDetailScroll, #noteDetailScroll > QWidget > QWidget "
                                               "{ background: transparent; }"));
        // Only the text: the note's attachments are not part of this view.
        m_text = new BuildText;
        m_text->setNoteId(note.id);
        m_text->setContent(note.content);
        // These two handlers are empty, so selecting text or ticking a box here is passed on to
        // nothing.
        m_text->onSelectText = [](const QString&, bool) {};
        m_text->checkedChange = [](int, const QString&) {};
        m_text->onTagTap = [this](const QString& name) { selectTag(name); };
        m_scroll->setWidget(m_text);
        column->addWidget(m_scroll, 1);
    }
    // Fonts are set before the layout, since the box's height is computed from the labels' size
    // hints.
    ViewTheme::followTextScale(this, [this] {
        m_title->setFont(ViewTheme::font(14, QFont::DemiBold));
        m_time->setFont(ViewTheme::font(12));
        layoutContent();
    });
}

// A tag the notes page no longer has (deleted, or never known) does nothing.
void NoteDetailWidget::selectTag(const QString& name) {
    ContentController* page = ServiceRegistry::find<ContentController>();
    if (!page) return;
    // A copy of the list, so the found tag stays valid even if tagSelect changes the page's own
    // list.
    const QList<TagList> tags = page->tagList.value();
    const auto it = std::find_if(tags.cbegin(), tags.cend(), [&name](const TagList& t) { return t.name == name; });
    if (it == tags.cend()) return;
    page->tagSelect(*it);
    pop();
}

void NoteDetailWidget::layoutContent() {
    // A window 1000 wide gives 500, one 400 wide gives 368, and one 150 wide gives the minimum of
    // 200.
    const int width = std::min(kMaxWidth, std::max(200, this->width() - 2 * kPadding));
    m_box->setFixedWidth(width);
    // As high as the whole text needs, up to the limit; then the text scrolls.
    int height = 2 * kPadding + m_title->sizeHint().height() + kGap + m_time->sizeHint().height();
    // The text's height depends on its width, so the width has to be settled first.
    if (m_text) height += kGap + m_text->heightForWidth(width - 2 * kPadding);
    // In a window 400 high the box gets at most 368; from 592 upwards kMaxHeight is the limit.
    height = std::min({kMaxHeight, this->height() - 2 * kPadding, height});
    // A window lower than both paddings would give a negative height, which becomes 0.
    m_box->setFixedHeight(std::max(0, height));
    m_box->move((this->width() - width) / 2, (this->height() - m_box->height()) / 2);
}

NoteDetailWidget* showNoteDetailDialog(QWidget* context, const ContentBean& note, Completion<> done) {
    OverlayHost* host = context ? OverlayHost::of(context) : nullptr;
    if (!host) {
        // Called here as well, so a caller waiting for the dialog to close still continues.
        if (done) done();
        return nullptr;
    }
    auto* dialog = new NoteDetailWidget(host, note);
    // Connected before opening, so no closing is missed. The host is the context: if it is
    // destroyed, the connection goes with it.
    if (done) QObject::connect(dialog, &OverlayRoute::closed, host, [done] { done(); });
    dialog->open();
    return dialog;
}
