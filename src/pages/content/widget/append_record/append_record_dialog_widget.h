#pragma once

#include "beans/content_bean.h"
#include "pages/content/widget/content_services.h"
#include "utils/async.h"
#include "widget/overlay_host.h"

#include <QPointer>
#include <functional>
#include <optional>

class BuildText;
class QLabel;
class QScrollArea;
class SvgIcon;

// The follow-up dialog: a light grey box in the middle of the window, at
// most 500 x 560, with the title ("追加笔记", or "编辑追记" for a record),
// a close icon, the parent's text read-only under its creation time (a
// tapped #tag selects that tag on the notes page and closes the dialog),
// and the editor: AppendRecordEditWidget for a new record, or the record's
// editor for an existing one. A click outside does not close it; the close
// icon, a send and the start of a save do.
class AppendRecordDialogWidget : public OverlayRoute {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 500;
    static constexpr int kMaxHeight = 560;
    static constexpr int kPadding = 16;
    static constexpr int kPreviewMax = 80;
    static inline const QString kNewTitle = QStringLiteral("追加笔记");
    static inline const QString kEditTitle = QStringLiteral("编辑追记");

    // The editor of an existing record; `closeDialog` closes the dialog, as
    // the save does once it has started.
    using RecordEditorFactory =
        std::function<QWidget*(const ContentBean& record, std::function<void()> closeDialog, QWidget* parent)>;
    // Puts the record editor in place; an empty one brings back the stand-in
    // (the record's text with a button that closes the dialog).
    static void setRecordEditorFactory(RecordEditorFactory factory);

    AppendRecordDialogWidget(OverlayHost* host, const ContentBean& parentNote, std::optional<ContentBean> appendBean);

    // Opens the dialog over the window of `context`; `done` runs once it has
    // closed. Nullptr when the window has no overlay.
    static AppendRecordDialogWidget* showAppendRecordDialog(QWidget* context, const ContentBean& parentNote,
                                                            std::optional<ContentBean> appendBean = std::nullopt,
                                                            Completion<> done = {});

    QWidget* box() const { return m_box; }
    QLabel* title() const { return m_title; }
    SvgIcon* closeIcon() const { return m_close; }
    // The parent's text, or nullptr for a parent without content.
    BuildText* preview() const { return m_preview; }
    QLabel* previewTime() const { return m_time; }
    // AppendRecordEditWidget, or the record's editor.
    QWidget* editor() const { return m_editor; }

    // The parent's creation time as the preview shows it: year/month/day
    // hour:minute:second without leading zeros, local time; "" without one.
    static QString previewTimeText(const ContentBean& note);

protected:
    void layoutContent() override;

private:
    QWidget* buildPreview(const ContentBean& parentNote);
    void selectTag(const QString& name);

    QWidget* m_box;
    QLabel* m_title;
    SvgIcon* m_close;
    QScrollArea* m_previewArea = nullptr;
    QLabel* m_time = nullptr;
    BuildText* m_preview = nullptr;
    QWidget* m_editor = nullptr;
};

// The follow-up dialog as the note cards reach it (registered by the notes page).
class AppendRecordDialogService : public AppendRecordDialog {
public:
    void showAppendRecordDialog(QWidget* context, const ContentBean& note) override;
    void showAppendRecordEditDialog(QWidget* context, const ContentBean& note, const ContentBean& record) override;
};
