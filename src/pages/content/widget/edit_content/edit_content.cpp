/*
 * Builds and drives the view that edits a note, either as a list row or inside the follow-up
 * dialog. The constructor registers a controller and loads the note into it, lays out the editor,
 * strip and bar on top of that controller, then puts the caret at the end. From there text changes
 * set the controller's isChanged, changes of its imageList refresh the strip, and button taps pass
 * through the view to the controller. The registry owns the controller and may drop it before the
 * view goes, so the view holds it in a QPointer.
 */
#include "pages/content/widget/edit_content/edit_content.h"

#include "connectivity/connectivity_manager.h"
#include "pages/content/widget/content_bottom/send_button.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/edit_content/edit_content_controller.h"
#include "pages/content/widget/edit_content/edit_content_strip.h"
#include "point/log_point.h"
#include "utils/event_bus.h"
#include "utils/toast_util.h"
#include "widget/emoji/emoji_helper.h"
#include "widget/image_widget.h"
#include "widget/quill_screen/candidate_popup.h"
#include "widget/quill_screen/custom_quill_controller.h"
#include "widget/quill_screen/my_quill_editor.h"
#include "widget/quill_screen/my_quill_toolbar.h"
#include "widget/tooltip/extended_tool_tip.h"
#include "widget/view_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor kIconColor(0x33, 0x33, 0x33);
const QColor kLine(0xE5, 0xE6, 0xEB);
constexpr qreal kCorner = 8;
constexpr int kShadow = 4;  // how far the soft shadow reaches past the box

// "保存" in white on green. The hover label beside it names the send key.
class SaveButton : public QWidget {
public:
    explicit SaveButton(std::function<void()> onTap, QWidget* parent = nullptr)
        : QWidget(parent), m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("editContentSave"));
        // Taking no focus keeps the caret and the selection in the editor while the button is
        // clicked.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(28);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 0, 14, 0);
        auto* text = new QLabel(EditContent::kSave, this);
        text->setTextFormat(Qt::PlainText);
        text->setStyleSheet(QStringLiteral("color: white;"));
        // Mouse events pass through the text to the button, whose own press and release handlers
        // must see a click anywhere on its face.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        ViewTheme::followTextScale(text, [text] { text->setFont(ViewTheme::font(14)); });
        row->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath face;
        face.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(face, m_pressed ? ViewTheme::kGreen.darker(110) : ViewTheme::kGreen);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        m_pressed = true;
        update();
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Without an earlier left press on this button the release is left to the base class.
        if (!m_pressed) return QWidget::mouseReleaseEvent(event);
        m_pressed = false;
        update();
        event->accept();
        // Dragging off the button before letting go gives up the tap. The callback comes last, so
        // nothing of the button is touched after it, as a tap may end the edit.
        if (rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
    }

private:
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

QWidget* divider(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setAttribute(Qt::WA_StyledBackground);
    // name() gives the colour as #rrggbb, so the rule reads "background: #e5e6eb;".
    w->setStyleSheet(QStringLiteral("background: %1;").arg(kLine.name()));
    w->setFixedSize(1, 16);
    return w;
}

bool isVideoType(const QString& type) {
    return type == QLatin1String("video") || type == QLatin1String("textAndVideo");
}

}  // namespace

// A note without a server id leaves editKey empty, and initState() then falls back to the unique
// id.
EditContent::Settings EditContent::listRow(const ContentBean& note) {
    Settings s;
    s.editKey = note.id;
    s.outer = QMargins(15, 0, 15, 8);
    return s;
}

// editKey stays empty, so the registry tag becomes the record's unique id. isAppend gives the view
// a fixed total height, leaves out the cancel button and lets a save or a sign-out ask for the
// dialog to close.
EditContent::Settings EditContent::appendRecord() {
    Settings s;
    s.outer = QMargins(0, 8, 0, 8);
    s.isAppend = true;
    return s;
}

EditContent::EditContent(const ContentBean& note, std::function<void()> onCancel, bool isAppend, QWidget* parent)
    : EditContent(note, std::move(onCancel), isAppend ? appendRecord() : listRow(note), parent) {}

EditContent::EditContent(const ContentBean& note, std::function<void()> onCancel, Settings settings, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings)), m_onCancel(std::move(onCancel)) {
    setObjectName(QStringLiteral("editContentRow"));
    setProperty("editKey", m_settings.editKey);
    // The editor sits on the box's white, whatever ground the list has.
    QPalette white = palette();
    white.setColor(QPalette::Base, Qt::white);
    setPalette(white);
    // The order matters: build() reads the quill controller that initState() has made, and
    // moveCursorToEnd() needs the editor that build() makes.
    initState(note);
    build();
    moveCursorToEnd();
}

// Turns null once the registry has let go of the controller and it is deleted, for example after a
// sign-out, even while the view still stands.
EditContentController* EditContent::controller() const { return m_vm; }

void EditContent::initState(const ContentBean& note) {
    m_tag = m_settings.editKey.isEmpty() ? note.uniqueId : m_settings.editKey;
    auto made = std::make_unique<EditContentController>(m_settings.isAppend, m_settings.page, m_settings.listVm,
                                                        m_settings.channel);
    // The registry takes ownership and hands back a plain pointer. A second view opened under the
    // same tag replaces this controller, and m_vm here turns null when the old one is deleted.
    m_vm = EditContentControllers::put(m_tag, std::move(made));
    // The notes page hands a pasted picture to every note open in place,
    // by its id (its unique id before the server gave it one).
    m_busName = note.id.isEmpty() ? note.uniqueId : note.id;
    if (!m_busName.isEmpty())
        eventBus().on(m_busName, this, [this](const QVariant& path) { copyImg(path.toString()); });
    // The note must be in place before initData(), which reads pageData for both the attachments
    // and the text.
    m_vm->pageData = note;
    m_vm->onSaved = m_settings.onSaved;
    m_vm->initialType = note.type;
    m_vm->isVideoSelected = isVideoType(note.type);
    m_vm->initData();
    connect(m_vm, &EditContentController::closeDialogRequested, this, &EditContent::closeRequested);
    // A follow-up record's editor lives in a dialog over the whole window,
    // which nothing else closes at sign-out: nothing typed in it may reach
    // the next user's notes.
    if (m_settings.isAppend) connect(m_vm, &EditContentController::ending, this, &EditContent::closeRequested);
}

EditContent::~EditContent() {
    eventBus().offOwner(m_busName, this);
    if (!m_vm) return;
    // The candidates and the hover state are reset while the controller still exists, before the
    // registry lets go of it.
    m_vm->tagCandidates.setAndNotify({});
    if (TagTracker* tags = m_vm->tagHelper()) tags->resetHoverTagState();
    // Passing the controller as well as the tag leaves the entry alone when a newer view has
    // registered its own controller under the same tag.
    EditContentControllers::remove(m_tag, m_vm);
}

// ---- layout -------------------------------------------------------------------------

void EditContent::build() {
    // The outer margin lies outside the painted box, the inner one between its border and the
    // contents. A list row gets 15 + 5 = 20 at the sides, 0 + 5 = 5 on top and 8 + 5 = 13 at the
    // bottom.
    const QMargins margins = m_settings.outer + m_settings.inner;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(margins);
    column->setSpacing(0);
    CustomQuillController* quill = m_vm ? m_vm->controller() : nullptr;
    m_editor = new MyQuillEditor(quill, std::nullopt, this);
    m_editor->setObjectName(QStringLiteral("editContentEditor"));
    if (m_vm) m_vm->attachEditor(m_editor);
    if (m_settings.isAppend) {
        // The dialog's box has a fixed height: the editor takes what is free and scrolls.
        m_editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        column->addWidget(m_editor, 1);
    } else {
        column->addWidget(m_editor);
        // Typing, pasting or a new width can change the wrapped height, so the fit is taken again
        // whenever the layout reports a new size. The direct call below covers the text already
        // loaded.
        connect(m_editor->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { fitEditor(); });
        fitEditor();
    }
    // The two callbacks use different positions: a preview takes the place among the shown
    // pictures, a removal the place in imageList, which still holds uploaded files marked as
    // removed. With A removed and B left, B is 0 for the preview and 1 for the removal.
    m_strip = new EditContentStrip(
        [this](int, int shown) {
            if (m_vm) m_vm->previewImage(m_vm->shownImages().value(shown), shown, this);
        },
        [this](int index, int) {
            if (m_vm) m_vm->removeEntry(index);
        },
        this);
    column->addWidget(m_strip);
    column->addSpacing(5);
    column->addWidget(buildBar());
    if (m_vm) {
        connect(m_vm, &EditContentController::focusRequested, m_editor,
                [this] { m_editor->setFocus(Qt::OtherFocusReason); });
        // Every change of the text counts as a change of the note.
        connect(quill->document(), &QTextDocument::contentsChanged, m_vm, [vm = m_vm] {
            if (vm) vm->isChanged = true;
        });
    }
    followStrip();
}

void EditContent::fitEditor() {
    if (!m_editor || m_settings.isAppend) return;
    const int content = int(m_editor->document()->size().height()) + 2 * m_editor->frameWidth();
    // The frame is added on both edges, then the height is held within the limits: a text of 238
    // with a frame of 1 gives 240, a content height of 90 gives 150 and one of 500 gives 360.
    m_editor->setFixedHeight(qBound(kEditorMinHeight, content, kEditorMaxHeight));
}

void EditContent::followStrip() {
    if (!m_vm) return;
    const auto show = [this](const QList<Media>& entries) {
        m_strip->setEntries(entries, m_vm && isVideoType(m_vm->initialType));
        // getHeight() counts the strip's tiles, so the entries must be set before it is asked.
        if (const std::optional<int> h = getHeight()) setFixedHeight(*h);
    };
    m_vm->imageList.listen(this, show);
    // The pictures loaded by initData() were set before this listener was added, so they are shown
    // by hand once.
    show(m_vm->imageList.value());
}

std::optional<int> EditContent::getHeight() const {
    if (!m_settings.isAppend) return std::nullopt;
    return m_strip && m_strip->tileCount() > 0 ? kAppendHeightWithStrip : kAppendHeight;
}

QWidget* EditContent::itemBuild(const QString& icon, const QString& name, std::function<void()> onTap) {
    SvgIcon* button = ImageWidget::showSvg(icon, kIconColor, kIcon, kIcon, std::move(onTap), this);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    // Kept so that button() can find it by object name. The button starts as a child of this view,
    // and the bar's layout moves it into the bar.
    m_buttons << button;
    return button;
}

QWidget* EditContent::button(const QString& name) const {
    for (QWidget* b : m_buttons)
        if (b->objectName() == name) return b;
    return nullptr;
}

QWidget* EditContent::buildBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(itemBuild(QStringLiteral("assets/svg/ic_tag.svg"), QStringLiteral("editTag"),
                             [this] { insertTagMarker(); }));
    row->addWidget(itemBuild(QStringLiteral("assets/svg/ic_related.svg"), QStringLiteral("editQuote"),
                             [this] { insertQuoteMarker(); }));
    row->addWidget(divider(bar));
    // The anchor is looked up at the tap, because the button does not exist yet when this callback
    // is made.
    row->addWidget(itemBuild(QStringLiteral("assets/svg/ic_emoji.svg"), QStringLiteral("editEmoji"),
                             [this] { showEmojiPanel(button(QStringLiteral("editEmoji"))); }));
    QWidget* album = itemBuild(QStringLiteral("assets/svg/ic_album.svg"), QStringLiteral("editAlbum"),
                               [this] {
                                   if (m_vm) m_vm->selectPicAndVideo(this);
                               });
    row->addWidget(album);
    // A voice note keeps its recording as its only attachment.
    album->setVisible(!(m_vm && m_vm->isVoice()));
    m_toolbar = new MyQuillToolbar(m_vm ? m_vm->controller() : nullptr, m_editor, kToolbarButton, kToolbarButton, bar);
    // The stretch gives the toolbar the spare width, which pushes the buttons after it to the
    // right edge.
    row->addWidget(m_toolbar, 1);
    // In the dialog m_cancel stays null, and so does what cancelButton() returns.
    if (!m_settings.isAppend) {
        m_cancel = new QPushButton(kCancel, bar);
        m_cancel->setObjectName(QStringLiteral("editContentClose"));
        m_cancel->setFlat(true);
        m_cancel->setCursor(Qt::PointingHandCursor);
        m_cancel->setFocusPolicy(Qt::NoFocus);
        m_cancel->setStyleSheet(QStringLiteral("QPushButton { color: #999999; border: none; padding: 0 6px; }"));
        ViewTheme::followTextScale(m_cancel, [this] { m_cancel->setFont(ViewTheme::font(14)); });
        connect(m_cancel, &QPushButton::clicked, this, &EditContent::cancel);
        row->addWidget(m_cancel);
    }
    m_save = new SaveButton([this] { save(); });
    // The label is built as it shows, so it follows a changed send key.
    row->addWidget(new ExtendedToolTip(m_save, [] { return SelfTooltip::labelCard(SendButton::tooltipText()); }, bar));
    return bar;
}

// For a list row of 600 by 240 this is 570 by 232, starting at x 15 and y 0.
QRect EditContent::boxRect() const { return rect().marginsRemoved(m_settings.outer); }

void EditContent::paintEvent(QPaintEvent*) {
    if (!m_settings.isFramed) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen of width 1 is centred on its path. Moving the edges in by half a pixel lets the border
    // cover whole pixels instead of blurring over two.
    const QRectF box = QRectF(boxRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A soft shadow sets the note being edited apart from the cards around it.
    for (int i = kShadow; i > 0; --i) {
        // The rings overlap, so the shadow is darkest next to the box and fades outwards. Each
        // sits one pixel low: the largest reaches 4 to the sides, 3 above and 5 below. The white
        // face is filled afterwards and covers their inner part.
        QPainterPath ring;
        ring.addRoundedRect(box.adjusted(-i, -i + 1, i, i + 1), kCorner + i, kCorner + i);
        p.fillPath(ring, QColor(0, 0, 0, 6));
    }
    QPainterPath path;
    path.addRoundedRect(box, kCorner, kCorner);
    p.fillPath(path, Qt::white);
    p.setPen(QPen(ViewTheme::kGreen, 1));
    p.drawPath(path);
}

// ---- actions ------------------------------------------------------------------------

void EditContent::moveCursorToEnd() {
    CustomQuillController* quill = m_vm ? m_vm->controller() : nullptr;
    if (!quill) return;
    // One short of the length puts the caret before the closing line break that initPageData()
    // makes sure of.
    quill->moveCursor(quill->length() - 1);
    m_editor->setFocus(Qt::OtherFocusReason);
}

void EditContent::save() {
    // Checked before anything else, so offline the edit stays open even when nothing was changed.
    if (!ConnectivityManager::getInstance().isConnect()) {
        ToastUtil::showWarning(kOffline);
        return;
    }
    // A pasted picture does not set isChanged, hence the second flag.
    if (!m_vm || !(m_vm->isChanged || hasPastedImage)) {
        // Nothing changed: the edit ends without a save.
        if (m_onCancel) m_onCancel();
        return;
    }
    EmojiHelper::instance().hideHoverEmojiToast();
    m_vm->updateContent();
    // The flag is static, so this line stays valid even if the save has already ended the edit and
    // taken the view with it.
    hasPastedImage = false;
    LogPoint::logBurialPoint(QStringLiteral("310300011"));
}

void EditContent::cancel() {
    LogPoint::logBurialPoint(QStringLiteral("310300010"));
    EmojiHelper::instance().hideHoverEmojiToast();
    if (m_onCancel) m_onCancel();
}

void EditContent::insertMarker(QChar marker) {
    CustomQuillController* quill = m_vm ? m_vm->controller() : nullptr;
    if (!quill) return;
    const QuillSelection selection = quill->selection();
    if (selection.isCollapsed()) {
        // The blank parts the marker from the word before it. With the caret at 5 the blank goes
        // to 5 and the marker to 6, and the caret ends at 7. A selected range is left as it is,
        // and just the focus returns to the editor.
        const int caret = selection.extent;
        quill->replaceText(caret, 0, QStringLiteral(" "), QuillSelection{caret + 1, caret + 1});
        quill->replaceText(caret + 1, 0, QString(marker), QuillSelection{caret + 2, caret + 2});
    }
    m_editor->setFocus(Qt::OtherFocusReason);
}

void EditContent::insertTagMarker() {
    insertMarker(QLatin1Char('#'));
    TagTracker* tags = m_vm ? m_vm->tagHelper() : nullptr;
    ContentController* page = m_vm ? m_vm->mainVM() : nullptr;
    if (!tags || !page || page->tagList.value().isEmpty()) return;
    // With a range selected nothing is typed, but every tag is offered all the same.
    tags->populateActiveTagList(page->tagList.value());
    tags->showTagListToast();
}

void EditContent::insertQuoteMarker() { insertMarker(QLatin1Char('@')); }

void EditContent::showEmojiPanel(QWidget* anchor) {
    m_editor->setFocus(Qt::OtherFocusReason);
    // The panel may still call back after this view is gone, so the callback checks a guarded
    // pointer instead of using a bare this.
    QPointer<EditContent> self = this;
    EmojiHelper::instance().showEmojiToast(
        anchor,
        [self](const QString& emoji) {
            if (self) self->insertEmoji(emoji);
        },
        m_settings.isCalculated);
}

void EditContent::insertEmoji(const QString& emoji) {
    CustomQuillController* quill = m_vm ? m_vm->controller() : nullptr;
    if (!quill || emoji.isEmpty()) return;
    const QuillSelection selection = quill->selection();
    // size() counts UTF-16 units, as document positions do. With 3 to 7 selected and an emoji of
    // two units, four characters are replaced and the caret lands at 5.
    const int behind = selection.start() + int(emoji.size());
    quill->replaceText(selection.start(), selection.end() - selection.start(), emoji, QuillSelection{behind, behind});
    m_editor->setFocus(Qt::OtherFocusReason);
}

void EditContent::copyImg(const QString& path) {
    if (!m_vm || path.isEmpty()) return;
    // A refused picture leaves the flag alone, so it cannot cause a save by itself.
    if (m_vm->addPastedImage(path)) hasPastedImage = true;
}
