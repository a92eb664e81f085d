/*
 * Builds the follow-up dialog in its constructor, sizes and centres it in layoutContent, and opens
 * it through showAppendRecordDialog, which the service at the end calls for the note cards.
 * Whether a record is passed decides the title and the editor: AppendRecordEditWidget without one,
 * otherwise what the record editor factory returns. The editors are handed ways to close that end
 * in pop(), as do the close icon and a chosen tag. The factory is shared by all dialogs and read
 * while one is being built, so setting it leaves open dialogs as they are.
 */
#include "pages/content/widget/append_record/append_record_dialog_widget.h"

#include "pages/content/widget/append_record/append_record_edit_widget.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/edit_content/edit_content.h"
#include "utils/service_registry.h"
#include "widget/build_text/build_text.h"
#include "widget/image_widget.h"
#include "widget/quill_screen/custom_keyboard_listener.h"
#include "widget/view_theme.h"

#include <QDateTime>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr int kPreviewGap = 16;
constexpr int kEditorGap = 8;

// A layout's height at a width, whether or not its height follows the width.
int heightAt(QLayout* layout, int width) {
    // A layout whose height does not follow its width answers -1 when asked for a height at a
    // width, so its size hint is used instead.
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
}

// Created on first use and empty until one is set; the constructor then falls back to
// recordEditor.
AppendRecordDialogWidget::RecordEditorFactory& editorFactory() {
    static AppendRecordDialogWidget::RecordEditorFactory factory;
    return factory;
}

// An existing record is edited in the in-place editor in its follow-up form:
// no "取消", and the dialog closes as soon as a save starts.
QWidget* recordEditor(const ContentBean& record, std::function<void()> closeDialog, QWidget* parent) {
    // The cancel callback does nothing. Closing goes through closeRequested below, whose
    // connection has the editor as its context and so ends with it.
    auto* editor = new EditContent(record, [] {}, true, parent);
    QObject::connect(editor, &EditContent::closeRequested, editor, [closeDialog] {
        if (closeDialog) closeDialog();
    });
    return editor;
}
}  // namespace

void AppendRecordDialogWidget::setRecordEditorFactory(RecordEditorFactory factory) { editorFactory() = std::move(factory); }

// Single-letter fields leave out leading zeros: 09:05:03 reads 9:5:3. The empty string for a note
// without a time makes buildPreview leave the label out.
QString AppendRecordDialogWidget::previewTimeText(const ContentBean& note) {
    if (!note.createTime) return QString();
    return QDateTime::fromSecsSinceEpoch(*note.createTime).toString(QStringLiteral("yyyy/M/d H:m:s"));
}

AppendRecordDialogWidget::AppendRecordDialogWidget(OverlayHost* host, const ContentBean& parentNote,
                                                   std::optional<ContentBean> appendBean)
    : OverlayRoute(host, kDialogBarrier, false) {
    setObjectName(QStringLiteral("AppendRecordDialogWidget"));
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("appendRecordBox"));
    m_box->setAttribute(Qt::WA_StyledBackground);
    m_box->setStyleSheet(QStringLiteral("#appendRecordBox { background: #F4F5F7; border-radius: 8px; }"));
    auto* column = new QVBoxLayout(m_box);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    m_title = new QLabel(appendBean ? kEditTitle : kNewTitle, m_box);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setStyleSheet(QStringLiteral("color: #081131;"));
    titleRow->addWidget(m_title, 1);
    // Created without a parent; it becomes a child of m_box when titleRow joins the column.
    m_close = ImageWidget::showSvg(QStringLiteral("assets/svg/ic_closeWindow.svg"), QColor(), 14, 14, [this] { pop(); });
    m_close->setCursor(Qt::PointingHandCursor);
    titleRow->addWidget(m_close, 0, Qt::AlignVCenter);
    column->addLayout(titleRow);

    // Without content no preview is built and m_previewArea, m_time and m_preview stay null, which
    // is why later code checks the first two before using them.
    if (!parentNote.content.isEmpty()) {
        column->addSpacing(kPreviewGap);
        column->addWidget(buildPreview(parentNote));
    }
    column->addSpacing(kPreviewGap);

    // The editors keep copies of `close`, so it holds the dialog weakly and does nothing once the
    // dialog is gone.
    QPointer<AppendRecordDialogWidget> self(this);
    const auto close = [self] {
        if (self) self->pop();
    };
    if (appendBean) {
        // The conditional yields a temporary, either a copy of the factory that was set or a new
        // one around recordEditor, and the const reference keeps it alive for the call below.
        const RecordEditorFactory& factory = editorFactory() ? editorFactory() : RecordEditorFactory(&recordEditor);
        // A factory may return null: both branches that add m_editor to the column test it, and
        // the dialog then shows no editor.
        m_editor = factory(*appendBean, close, m_box);
        column->addSpacing(kEditorGap);
    } else {
        auto* editor = new AppendRecordEditWidget(parentNote, m_box);
        connect(editor, &AppendRecordEditWidget::sent, this, close);
        // A sign-out removes the editor's controller: the dialog goes with it,
        // and nothing typed here reaches the next user's notes.
        connect(editor, &AppendRecordEditWidget::controllerEnded, this, close);
        m_editor = editor;
    }
    if (m_editor && !appendBean) {
        // Pictures pasted here join the page's strip, which this editor shows.
        QPointer<AppendRecordEditWidget> editor = qobject_cast<AppendRecordEditWidget*>(m_editor);
        column->addWidget(new CustomKeyboardListener(
            m_editor,
            [editor](const QString& path) {
                // Looked up at each paste, because a sign-out can take the controller away before
                // the editor goes. The picture is then dropped.
                ContentController* page = editor && editor->controller() ? editor->controller()->mainVM() : nullptr;
                if (page) page->addPastedPicture(path);
            },
            m_box));
    } else if (m_editor) {
        column->addWidget(m_editor);
    }
    if (appendBean) column->addSpacing(kEditorGap);
    // Comes after the whole column is built, since layoutContent measures it. A new text scale
    // changes the heights of the labels, so the box has to be laid out again after the fonts are
    // set.
    ViewTheme::followTextScale(this, [this] {
        m_title->setFont(ViewTheme::font(14, QFont::DemiBold));
        if (m_time) m_time->setFont(ViewTheme::font(12));
        layoutContent();
    });
}

QWidget* AppendRecordDialogWidget::buildPreview(const ContentBean& parentNote) {
    m_previewArea = new QScrollArea(m_box);
    m_previewArea->setObjectName(QStringLiteral("appendRecordPreview"));
    m_previewArea->setWidgetResizable(true);
    m_previewArea->setFrameShape(QFrame::NoFrame);
    m_previewArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A 6 % black ground under the text; everything inside it is clear.
    m_previewArea->setStyleSheet(QStringLiteral("#appendRecordPreview { background: rgba(0, 0, 0, 15); border-radius: 4px; }"
                                                "#appendRecordPreviewBody { background: transparent; }"));
    m_previewArea->viewport()->setAutoFillBackground(false);
    // Needs no parent, as the scroll area takes ownership in setWidget. That call comes last
    // because the scroll area expects the body to have its layout already.
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("appendRecordPreviewBody"));
    body->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(4);
    const QString time = previewTimeText(parentNote);
    if (!time.isEmpty()) {
        m_time = new QLabel(time, body);
        m_time->setTextFormat(Qt::PlainText);
        m_time->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(ViewTheme::kGrey.name()));
        column->addWidget(m_time);
    }
    m_preview = new BuildText(body);
    m_preview->setNoteId(parentNote.id);
    m_preview->setContent(parentNote.content);
    m_preview->onTagTap = [this](const QString& name) { selectTag(name); };
    column->addWidget(m_preview);
    m_previewArea->setWidget(body);
    return m_previewArea;
}

// A tag the user no longer has does nothing.
void AppendRecordDialogWidget::selectTag(const QString& name) {
    ContentController* page = ServiceRegistry::find<ContentController>();
    if (!page) return;
    const QList<TagList> tags = page->tagList.value();
    const auto found = std::find_if(tags.begin(), tags.end(), [&](const TagList& tag) { return tag.name == name; });
    if (found == tags.end()) return;
    // Copies: the selection replaces the page's list, and the dialog closes.
    const TagList chosen = *found;
    page->tagSelect(chosen);
    // Reached only after a tag was selected; without a page or a matching tag the dialog stays
    // open.
    pop();
}

// The order matters: the box's width sets the preview's inner width, and the preview's fixed
// height is part of the box's height measured after it.
void AppendRecordDialogWidget::layoutContent() {
    // An overlay 400 wide gives 368, one of 1000 is capped at 500, and one of 220 would give 188
    // but gets the minimum of 200.
    const int width = qMin(kMaxWidth, qMax(200, this->width() - 2 * kPadding));
    m_box->setFixedWidth(width);
    if (m_previewArea && m_previewArea->widget()) {
        const int inner = width - 2 * kPadding;
        // A preview that needs 50 gets 50; one that needs 130 gets 80 and scrolls.
        m_previewArea->setFixedHeight(qMin(kPreviewMax, heightAt(m_previewArea->widget()->layout(), inner)));
    }
    // The smallest of three wins: in an overlay 500 high the box gets at most 468, and in one of
    // 700 at most 560.
    const int height = std::min({kMaxHeight, this->height() - 2 * kPadding, heightAt(m_box->layout(), width)});
    m_box->setFixedHeight(height);
    m_box->move((this->width() - width) / 2, (this->height() - height) / 2);
}

AppendRecordDialogWidget* AppendRecordDialogWidget::showAppendRecordDialog(QWidget* context, const ContentBean& parentNote,
                                                                           std::optional<ContentBean> appendBean,
                                                                           Completion<> done) {
    OverlayHost* host = OverlayHost::of(context);
    if (!host) {
        // Nothing will ever close in this case, so `done` runs right away and a caller waiting for
        // it can go on.
        if (done) done();
        return nullptr;
    }
    auto* dialog = new AppendRecordDialogWidget(host, parentNote, std::move(appendBean));
    // Connected before open(), so that no close is missed. With `context` as the receiver, `done`
    // does not run if that widget is destroyed before the dialog closes.
    if (done) connect(dialog, &OverlayRoute::closed, context, [done] { done(); });
    dialog->open();
    return dialog;
}

// The returned pointer is dropped, so in a window without an overlay the call has no visible
// effect.
void AppendRecordDialogService::showAppendRecordDialog(QWidget* context, const ContentBean& note) {
    AppendRecordDialogWidget::showAppendRecordDialog(context, note);
}

// Passing the record is what turns the dialog into its editing form. It is copied into the
// optional, so the caller's bean need not outlive the call.
void AppendRecordDialogService::showAppendRecordEditDialog(QWidget* context, const ContentBean& note,
                                                           const ContentBean& record) {
    AppendRecordDialogWidget::showAppendRecordDialog(context, note, record);
}
