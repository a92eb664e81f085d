/*
 * Runs the dialog that takes pasted link text and either extracts from it or puts it into the
 * composer unchanged. show() builds the panel with the page's extraction helper and the composer
 * controller, and puts it in an overlay. extract() hands the text to the helper, whose answer
 * clears the busy flag and, if the work started, closes the dialog. pasteOnly() closes the dialog
 * first and then appends the text to the composer's document. Both refuse blank text with a toast
 * and go through a named click lock. isLoading drives the spinner and blocks a second extraction.
 */
#include "pages/content/widget/content_bottom/get_video_and_voice.h"

#include "extraction/get_video_voice_helper.h"
#include "pages/content/widget/content_bottom_controller.h"
#include "pages/content/widget/content_controller.h"
#include "point/send_point_manager.h"
#include "utils/debouncer_fun_ext.h"
#include "utils/log_utils.h"
#include "utils/toast_util.h"
#include "widget/common/progress_indicators.h"
#include "widget/common/show_base_page.h"
#include "widget/common/text_button.h"
#include "widget/image_widget.h"
#include "widget/quill_screen/quill_controller.h"
#include "widget/view_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

// The brand picture lives in the extraction's own resource file.
static void initExtractionResources() { Q_INIT_RESOURCE(extraction); }

namespace {

const QColor kCloseColor(0x86, 0x90, 0x9C);
const QColor kPasteColor(0x86, 0x90, 0x9C);
const QColor kPasteFill(0xF2, 0xF3, 0xF5);
constexpr int kPad = 24;
constexpr int kCorner = 8;
constexpr int kButtonHeight = 44;
constexpr int kSpinner = 18;
const QString kFieldStyle = QStringLiteral(
    "QPlainTextEdit { border: 1px solid #E5E6EB; border-radius: 6px; padding: 6px 8px; background: #F7F8FA; color: #081131; }"
    "QPlainTextEdit:focus { border: 1px solid #08B860; background: #FFFFFF; }");
// The same top and bottom padding as in kFieldStyle; the field's height is computed from it, so
// the two change together.
constexpr int kFieldPaddingY = 6;

void point(PointActionType type) { SendPointManager::instance().sendPointActionType(type); }

// The green main button: its label centred, the spinner right of the label
// while the dialog is busy.
class ExtractButton : public QWidget {
public:
    ExtractButton(QLabel* label, CustomCircularProgressIndicator* spinner, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_label(label), m_spinner(spinner), m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("extractButton"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kButtonHeight);
        m_label->setParent(this);
        m_spinner->setParent(this);
        m_spinner->setFixedSize(kSpinner, kSpinner);
        m_spinner->hide();
    }
    void setBusy(bool busy) {
        m_spinner->setVisible(busy);
        place();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ViewTheme::kGreen);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    void resizeEvent(QResizeEvent*) override { place(); }
    void mousePressEvent(QMouseEvent* event) override {
        m_pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        // A press with the left button counts as a tap only if it is released inside, so dragging
        // off cancels it.
        const bool tap = m_pressed && rect().contains(event->position().toPoint());
        m_pressed = false;
        if (tap && m_onTap) m_onTap();
    }

private:
    void place() {
        const QSize text = m_label->sizeHint();
        m_label->setGeometry(QRect(QPoint((width() - text.width()) / 2, (height() - text.height()) / 2), text));
        // right() is the label's last pixel, so the gap is 9 px. With a height of 44 the spinner
        // stands at y = (44 - 18) / 2 = 13.
        m_spinner->move(m_label->geometry().right() + 10, (height() - kSpinner) / 2);
    }

    QLabel* m_label;
    CustomCircularProgressIndicator* m_spinner;
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

GetVideoAndVoice::GetVideoAndVoice(GetVideoVoiceHelper* helper, ContentBottomController* composer, QWidget* parent)
    : QWidget(parent), m_helper(helper), m_composer(composer) {
    // Q_INIT_RESOURCE must not stand in a namespace, hence the free function. It has to run before
    // the first paint loads the brand picture.
    initExtractionResources();
    setObjectName(QStringLiteral("GetVideoAndVoice"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPad, 16, kPad, kPad);
    column->setSpacing(16);

    auto* top = new QHBoxLayout;
    top->addStretch(1);
    m_close = ImageWidget::showSvg(QStringLiteral("assets/svg/ic_closeWindow.svg"), kCloseColor, 14, 14,
                                   [this] { closeDialog(); }, this);
    m_close->setCursor(Qt::PointingHandCursor);
    top->addWidget(m_close);
    column->addLayout(top);

    m_title = plainLabel(kTitle, this);
    m_title->setStyleSheet(QStringLiteral("color: #081131;"));
    column->addWidget(m_title);

    m_field = new QPlainTextEdit(this);
    m_field->setObjectName(QStringLiteral("extractField"));
    m_field->setPlaceholderText(kHint);
    m_field->setStyleSheet(kFieldStyle);
    m_field->setTabChangesFocus(true);
    column->addWidget(m_field);

    m_extractText = plainLabel(kExtractLabel, this);
    m_extractText->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
    m_spinner = new CustomCircularProgressIndicator(this);
    m_extract = new ExtractButton(m_extractText, m_spinner, [this] { extract(); }, this);
    column->addWidget(m_extract);

    m_paste = new TextButton(kPasteLabel, 15, kPasteColor, kPasteFill, 6, [this] { pasteOnly(); }, this);
    m_paste->setObjectName(QStringLiteral("pasteButton"));
    m_paste->setFixedHeight(36);
    column->addWidget(m_paste);

    // The spinner follows this flag, whoever sets it. The cast holds because the constructor puts
    // an ExtractButton into m_extract.
    isLoading.listen(this, [this](bool busy) { static_cast<ExtractButton*>(m_extract)->setBusy(busy); });
    followTextScale();
}

void GetVideoAndVoice::followTextScale() {
    ViewTheme::followTextScale(this, [this] {
        m_title->setFont(ViewTheme::font(18, QFont::DemiBold));
        m_extractText->setFont(ViewTheme::font(15));
        m_field->setFont(ViewTheme::font(14));
        // Always six lines high, whatever the text size.
        const int lines = QFontMetrics(m_field->font()).lineSpacing() * kFieldLines;
        // Adds what surrounds the text: with Qt's default document margin of 4 that is 2 x 4 + 2 x
        // (6 + 1) = 22 px, where the 1 is the style's border. Six lines of 20 px then make the
        // field 142 px high.
        const int margins = 2 * int(m_field->document()->documentMargin()) + 2 * (kFieldPaddingY + 1);
        m_field->setFixedHeight(lines + margins);
        updateGeometry();
    });
}

ShowBasePage* GetVideoAndVoice::show(QWidget* context, ContentBottomController* composer) {
    ContentController* page = composer ? composer->mainVM() : nullptr;
    // Without a page there is no helper: the dialog still opens, but extracting only writes a log
    // line.
    auto* dialog = new GetVideoAndVoice(page ? page->extraction() : nullptr, composer);
    QPointer<GetVideoAndVoice> guard(dialog);
    // The answer may come after the dialog was closed by hand, so the pointer is guarded.
    dialog->setOnSuccess([guard] {
        if (guard) guard->closeDialog();
    });
    ShowBasePage* frame = ShowBasePage::show(context, dialog, false);
    if (frame && guard) guard->field()->setFocus();
    return frame;
}

QString GetVideoAndVoice::inputStr() const { return m_field->toPlainText(); }

void GetVideoAndVoice::extract() {
    const QString text = inputStr();
    if (text.trimmed().isEmpty()) return ToastUtil::showErrorToast(this, kEmptyExtract);
    // A tap during a running extraction ends here, so neither the click lock nor the usage event
    // below sees it.
    if (isLoading.value()) return;
    QPointer<GetVideoAndVoice> self(this);
    const std::function<void()> run = DebouncerFunExt::debouncerClick(
        [self, text] {
            if (!self) return;
            if (!self->m_helper) {
                LogUtils::e(QStringLiteral("提取链接：没有笔记页"));
                return;
            }
            self->m_helper->extractVideo(text, self->m_composer.data(), self, self->isLoading, [self](bool started) {
                if (!self) return;
                // The flag is cleared first, as onSuccess may close and delete the dialog. If the
                // work did not start, the dialog stays open with its text for another try.
                self->isLoading.set(false);
                if (started && self->m_onSuccess) self->m_onSuccess();
            });
        },
        QStringLiteral("extractVideo"));
    if (run) run();
    // Reported for every tap, also one the click lock drops.
    point(PointActionType::getVideo);
}

void GetVideoAndVoice::pasteOnly() {
    const QString text = inputStr();
    if (text.trimmed().isEmpty()) return ToastUtil::showErrorToast(this, kEmptyPaste);
    // The composer and the text are copied out before closing, and the handler below uses those
    // copies, so it does not depend on the dialog living on.
    QPointer<ContentBottomController> composer = m_composer;
    closeDialog();
    const std::function<void()> run = DebouncerFunExt::debouncerClick(
        [composer, text] {
            if (!composer) return;
            paseTextIntoInput(composer->quillController(), text);
            // Asked for after the text is in, so typing can go on behind it; ContentBottom answers
            // by focusing its editor.
            Q_EMIT composer->focusRequested();
        },
        QStringLiteral("paseTextIntoInput"));
    if (run) run();
    point(PointActionType::getVideoPasteText);
}

void GetVideoAndVoice::paseTextIntoInput(QuillController* composer, const QString& text) {
    if (!composer || text.isEmpty()) return;
    // Appends at the end, not at the caret, but before the document's closing line break. A
    // document holding "abc" has length 4, so "xy" goes in at 3 and the caret ends at 5. qMax
    // covers a length of 0.
    const int at = qMax(0, composer->length() - 1);
    const int caret = at + int(text.size());
    composer->replaceText(at, 0, text, QuillSelection{caret, caret});
}

void GetVideoAndVoice::closeDialog() {
    if (OverlayRoute* route = OverlayRoute::of(this)) route->pop();
}

QSize GetVideoAndVoice::sizeHint() const {
    // Grows past the minimum height when larger text needs it; the width stays fixed.
    return {kWidth, qMax(kMinHeight, QWidget::sizeHint().height())};
}

void GetVideoAndVoice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), kCorner, kCorner);
    p.fillPath(panel, Qt::white);
    // The clip gives the brand picture the panel's rounded top corners.
    p.setClipPath(panel);
    const QSize brand(width(), kBrandHeight);
    p.drawPixmap(QPoint(0, 0), ImageWidget::svgPixmap(kBrandAsset, brand, QColor(), devicePixelRatioF()));
}

// Accepted here, clicks on the bare panel do not travel on to the widget behind it, as ignored
// mouse events do.
void GetVideoAndVoice::mousePressEvent(QMouseEvent* event) { event->accept(); }
void GetVideoAndVoice::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
