/*
 * Shows the transcript of a voice note in a dialog and fetches it when the note has none. The
 * constructor builds a three-page stack and ends in retry(), which shows the loading page and
 * calls getText(); the answer fills the text page or switches to the failure row, whose click runs
 * retry() again. getText() is static and needs no dialog: it answers at once from the note where
 * it can, else it starts AsrUtil and has keepText() store the result before `done` is told. m_run
 * ties an answer to the request that asked for it.
 */
#include "pages/content/widget/voice/origin_text_dialog.h"

#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "pages/content/widget/content_controller.h"
#include "utils/log_utils.h"
#include "utils/service_registry.h"
#include "utils/toast_util.h"
#include "voice/asr_util.h"
#include "widget/common/progress_indicators.h"
#include "widget/common/text_button.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
const QColor kTitleColour(0x33, 0x33, 0x33);

// Selects the note's database row by id, or by unique_id while the id is empty.
QVariantMap rowOf(const ContentBean& n) {
    return n.id.isEmpty() ? QVariantMap{{QStringLiteral("unique_id"), n.uniqueId}}
                          : QVariantMap{{QStringLiteral("id"), n.id}};
}

// Keeps the transcript with the note: its row and the listed note.
void keepText(const ContentBean& note, const QString& text) {
    // A failed write is just logged; the listed note below still gets the text.
    if (!DBActionHelper::updateByFields(DbTables::noteList, rowOf(note), {{QStringLiteral("voiceConvertText"), text}}))
        LogUtils::e(QStringLiteral("原文存储失败 =======> ") + ContentController::rowKey(note));
    if (auto* page = ServiceRegistry::find<ContentController>()) {
        const QString key = ContentController::rowKey(note);
        page->changeListedNotes([&](ContentBean& n) {
            // The result tells whether the note was changed: false for other notes and for one
            // that already holds this text.
            if (ContentController::rowKey(n) != key || n.voiceConvertText == text) return false;
            n.voiceConvertText = text;
            return true;
        });
    }
}

// A clickable row: the grey refresh mark and the failure text.
class RetryRow : public QLabel {
public:
    RetryRow(std::function<void()> onTap, QWidget* parent) : QLabel(parent), m_onTap(std::move(onTap)) {
        setText(QStringLiteral("⟳  ") + OriginTextDialog::kLoadFailed);
        setAlignment(Qt::AlignCenter);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("color: #999999;"));
        setFont(ViewTheme::font(14));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on a left release inside the row, so pressing and dragging off before letting go
        // does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
    }

private:
    std::function<void()> m_onTap;
};
}  // namespace

OriginTextDialog* OriginTextDialog::show(QWidget* context, const ContentBean& note) {
    OverlayHost* host = context ? OverlayHost::of(context) : OverlayHost::primary();
    // Without a host nothing is created, so callers must expect nullptr.
    if (!host) return nullptr;
    auto* dialog = new OriginTextDialog(host, note);
    dialog->open();
    return dialog;
}

OriginTextDialog::OriginTextDialog(OverlayHost* host, ContentBean note)
    : OverlayRoute(host, kDialogBarrier, true), m_note(std::move(note)) {
    setObjectName(QStringLiteral("originTextDialog"));
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("originTextBox"));
    m_box->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the white background and the radius to the box; without it the child
    // widgets would take them too.
    m_box->setStyleSheet(QStringLiteral("#originTextBox { background: white; border-radius: 8px; }"));
    auto* column = new QVBoxLayout(m_box);
    column->setContentsMargins(20, 14, 20, 20);
    column->setSpacing(14);
    column->addWidget(header());
    m_stack = new QStackedWidget(m_box);
    // The order of the three addWidget calls fixes the page numbers used by show(State): 0
    // loading, 1 retry row, 2 text.
    m_stack->addWidget(loadingWidget());
    m_stack->addWidget(makeRetryButton());
    m_view = new QTextEdit(m_stack);
    m_view->setObjectName(QStringLiteral("originText"));
    m_view->setReadOnly(true);
    m_view->setAcceptRichText(false);
    m_view->setMinimumHeight(100);
    m_view->setFont(ViewTheme::font(14));
    m_view->setStyleSheet(QStringLiteral("QTextEdit { background: #F7F8FA; border: none; border-radius: 4px; "
                                         "padding: 8px; color: #333333; }"));
    m_stack->addWidget(m_view);
    column->addWidget(m_stack, 1);
    // Has to come last: a note that already has its text is answered inside this call, and the
    // answer writes to m_view and m_stack.
    retry();
}

QWidget* OriginTextDialog::header() {
    auto* row = new QWidget(m_box);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* close = new SvgIcon(QStringLiteral("assets/svg/ic_closeWindow.svg"), QColor(0x66, 0x66, 0x66), 16, 16,
                              [this] { pop(); }, row);
    close->setObjectName(QStringLiteral("originClose"));
    auto* title = new QLabel(kTitle, row);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(ViewTheme::font(16, QFont::Medium));
    title->setStyleSheet(QStringLiteral("color: #333333;"));
    auto* copyRow = new QWidget(row);
    auto* copyLine = new QHBoxLayout(copyRow);
    copyLine->setContentsMargins(0, 0, 0, 0);
    copyLine->setSpacing(0);
    // Icon and label are separate widgets, so both carry the tap handler.
    copyLine->addWidget(new SvgIcon(QStringLiteral("assets/svg/ic_copy.svg"), kTitleColour, 14, 14, [this] { onCopyTap(); },
                                    copyRow));
    m_copy = new TextButton(QStringLiteral(" 复制"), 14, kTitleColour, Qt::transparent, 0, [this] { onCopyTap(); }, copyRow);
    copyLine->addWidget(m_copy);
    line->addWidget(close);
    line->addWidget(title, 1);
    line->addWidget(copyRow);
    return row;
}

QWidget* OriginTextDialog::loadingWidget() {
    auto* holder = new QWidget(m_stack);
    auto* layout = new QHBoxLayout(holder);
    layout->addStretch();
    layout->addWidget(new CustomCircularProgressIndicator(holder));
    layout->addStretch();
    return holder;
}

QWidget* OriginTextDialog::makeRetryButton() {
    m_retry = new RetryRow([this] { retry(); }, m_stack);
    m_retry->setObjectName(QStringLiteral("originRetry"));
    return m_retry;
}

void OriginTextDialog::show(State state) {
    m_state = state;
    m_stack->setCurrentIndex(state == State::waiting ? 0 : state == State::failed ? 1 : 2);
}

void OriginTextDialog::retry() {
    // Numbers this request. If retry() runs twice, as runs 1 and 2, the answer to run 1 finds
    // m_run at 2 and is dropped, so a late reply can't overwrite a newer one.
    const int run = ++m_run;
    show(State::waiting);
    QPointer<OriginTextDialog> self(this);
    // Passing `this` as the context is what makes capturing it valid: a transcript that arrives
    // after the dialog is gone no longer reaches this callback.
    getText(m_note, this, [this, run](bool ok, std::optional<QString> text) {
        if (run != m_run) return;
        if (!ok) return show(State::failed);
        // Success without text becomes an empty string, so m_text is set and copying is allowed
        // from then on.
        m_text = text.value_or(QString());
        m_note.voiceConvertText = *m_text;
        m_view->setPlainText(*m_text);
        show(State::done);
    });
}

void OriginTextDialog::onCopyTap() {
    // m_text stays unset until a request has succeeded, so it decides, not m_state, whether there
    // is something to copy.
    if (!m_text) return ToastExt::toast(kLoading);
    QGuiApplication::clipboard()->setText(*m_text);
    ToastExt::toast(kCopied);
}

void OriginTextDialog::getText(ContentBean note, QObject* context,
                               std::function<void(bool ok, std::optional<QString> text)> done) {
    // Stored text wins even over the type check below. This and the other early exits call `done`
    // before getText() returns, so a caller must be ready for it by then.
    if (!note.voiceConvertText.isEmpty()) return done(true, note.voiceConvertText);
    // No recording is a success without text, whatever the note's type, because this test precedes
    // the type check.
    if (note.attachment.isEmpty()) return done(true, std::nullopt);
    AsrType kind;
    if (note.type == QLatin1String("voice"))
        kind = AsrType::shortVoice;
    else if (note.type == QLatin1String("audio"))
        kind = AsrType::realtimeVoice;
    else
        return done(false, std::nullopt);
    const Media& file = note.attachment.first();
    std::optional<qint64> duration = file.duration;
    if (!duration) duration = note.fileDuration;
    // The transcript is kept even when the dialog has closed before it came:
    // only the showing depends on the dialog, not the storing.
    using Shown = Completion<bool, std::optional<QString>>;
    const Shown show = context ? guarded<bool, std::optional<QString>>(context, std::move(done)) : Shown(std::move(done));
    AsrUtil::instance().start(file.id, file.path, kind, duration, nullptr,
                              [note, show](std::optional<QString> text) {
                                  // Stores first, then shows. A missing transcript is written as
                                  // an empty string but passed on as absent.
                                  keepText(note, text.value_or(QString()));
                                  show(true, text);
                              });
}

void OriginTextDialog::layoutContent() {
    // Takes the window less 80 px, but at least 200 and at most kMaxSize. A 600 × 500 window gives
    // a box of 520 × 400 at (40, 50); a window 250 wide gives a box 200 wide, 25 from the left.
    const int width = qMin(kMaxSize.width(), qMax(200, this->width() - 80));
    const int height = qMin(kMaxSize.height(), qMax(200, this->height() - 80));
    m_box->setFixedSize(width, height);
    m_box->move((this->width() - width) / 2, (this->height() - height) / 2);
}
