/*
 * Lays out the composer bar and connects its widgets to a ContentBottomState, which makes the
 * decisions. Taps go from the buttons to the state or to the composer controller behind it;
 * changes come back as signals for the height, the focus, the link dialog and the end of the tip,
 * and as the page's list of picked pictures for the strip. The build order matters: the editor is
 * made over the state's text controller, and the toolbar needs the finished editor. The tip bubble
 * normally sits in the parent widget, so this class places, hides and deletes it by hand.
 */
#include "pages/content/widget/content_bottom/content_bottom.h"

#include "pages/content/widget/content_bottom/composer_strip.h"
#include "pages/content/widget/content_bottom/content_bottom_state.h"
#include "pages/content/widget/content_bottom/get_video_and_voice.h"
#include "pages/content/widget/content_bottom/send_button.h"
#include "pages/content/widget/content_bottom_controller.h"
#include "pages/content/widget/content_controller.h"
#include "point/send_point_manager.h"
#include "widget/dialog/file_select_helper.h"
#include "widget/emoji/emoji_helper.h"
#include "widget/image_widget.h"
#include "widget/quill_screen/custom_quill_controller.h"
#include "widget/quill_screen/my_quill_editor.h"
#include "widget/quill_screen/my_quill_toolbar.h"
#include "widget/tooltip/extended_tool_tip.h"
#include "widget/tooltip/simple_popover_widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
const QColor kIcon(0x33, 0x33, 0x33);
const QColor kLine(0xE5, 0xE6, 0xEB);
constexpr qreal kCorner = 6;

// The strip above the bar that drags its height: up makes the bar taller.
class HeightDragStrip : public QWidget {
public:
    explicit HeightDragStrip(ContentBottomState* state, QWidget* parent) : QWidget(parent), m_state(state) {
        setObjectName(QStringLiteral("heightDragStrip"));
        setFixedHeight(ContentBottom::kDragHeight);
        setCursor(Qt::SizeVerCursor);
        setAccessibleName(QStringLiteral("拖动调整高度"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        m_lastY = event->globalPosition().y();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() != Qt::LeftButton) return;
        // Global coordinates, as the strip itself moves when the bar grows. The last position is
        // updated even at a height limit, so after dragging 50 px past 400, going back 10 px gives
        // 390 at once.
        const double y = event->globalPosition().y();
        m_state->dragHeight(y - m_lastY);
        m_lastY = y;
    }
    void mouseReleaseEvent(QMouseEvent*) override { m_state->storeHeight(); }

private:
    ContentBottomState* m_state;
    double m_lastY = 0;
};

QWidget* line(int width, int height, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("background: %1;").arg(kLine.name()));
    if (width > 0) w->setFixedWidth(width);
    w->setFixedHeight(height);
    return w;
}
}  // namespace

ContentBottom::ContentBottom(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ContentBottom"));
    m_state = new ContentBottomState(nullptr, this);
    setFixedHeight(int(m_state->height()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_drag = new HeightDragStrip(m_state, this);
    column->addWidget(m_drag);
    auto* divider = new QHBoxLayout;
    divider->setContentsMargins(15, 0, 15, 0);
    divider->addWidget(line(0, 1, this));
    column->addLayout(divider);
    column->addWidget(buildToolRow());
    m_editor = new MyQuillEditor(m_state->controller(), true, this);
    // The text lines up with the icons above it.
    auto* editorRow = new QHBoxLayout;
    editorRow->setContentsMargins(11, 0, 11, 0);
    editorRow->addWidget(m_editor);
    column->addLayout(editorRow, 1);
    m_state->attachEditor(m_editor);
    m_strip = new ComposerStrip([this](int index) { m_state->removeStripEntry(index); }, this);
    column->addWidget(m_strip);
    column->addWidget(buildBottomRow());
    connect(m_state, &ContentBottomState::heightChanged, this, [this](double h) { setFixedHeight(int(h)); });
    followController();
}

SvgIcon* ContentBottom::toolButton(const QString& icon, const QString& tooltip, std::function<void()> onTap, int size,
                                   QWidget* parent) {
    SvgIcon* button = ImageWidget::showSvg(icon, kIcon, size, size, std::move(onTap), parent);
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QWidget* ContentBottom::itemBuid(const QString& icon, const QString& tooltip, std::function<void()> onTap, int size) {
    m_buttons << toolButton(icon, tooltip, std::move(onTap), size, this);
    return m_buttons.last();
}

QWidget* ContentBottom::button(const QString& tooltip) const {
    // The match is exact: the tag button's tooltip ends in a blank, which has to be passed too.
    for (QWidget* b : m_buttons)
        if (b->toolTip() == tooltip) return b;
    return nullptr;
}

QWidget* ContentBottom::buildToolRow() {
    auto* row = new QWidget(this);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(15, 8, 15, 0);
    box->setSpacing(16);
    box->addWidget(itemBuid(QStringLiteral("assets/svg/ic_emoji.svg"), QStringLiteral("表情"), [this] {
        // Looked up at the tap, as the button does not exist yet while this handler is being made.
        showEmojiPanel(button(QStringLiteral("表情")));
    }));
    box->addWidget(itemBuid(QStringLiteral("assets/svg/ic_album.svg"), QStringLiteral("添加图片"), [this] {
        if (m_state->bottom()) m_state->bottom()->selectPicAndVideo(this);
    }));
    box->addWidget(itemBuid(QStringLiteral("assets/svg/ic_addFile.svg"), QStringLiteral("添加文件"), [this] { pickFile(); }));
    box->addWidget(itemBuid(QStringLiteral("assets/svg/ic_voice.svg"), QStringLiteral("录音"), [this] {
        ContentController* page = m_state->bottom() ? m_state->bottom()->mainVM() : nullptr;
        if (page) page->showVoiceRecorder.set(true);
    }));
    m_linkButton = itemBuid(QStringLiteral("assets/svg/ic_outlined_link.svg"), QStringLiteral("提取音视频和文章"),
                            [this] { m_state->useLinkButton(); });
    box->addWidget(m_linkButton);
    box->addStretch(1);
    return row;
}

QWidget* ContentBottom::buildBottomRow() {
    auto* row = new QWidget(this);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(15, 4, 15, 10);
    box->setSpacing(12);
    box->addWidget(itemBuid(QStringLiteral("assets/svg/ic_tag.svg"), QStringLiteral("选择标签 "),
                            [this] { m_state->insertMarker(QLatin1Char('#')); }, kRowIcon));
    box->addWidget(itemBuid(QStringLiteral("assets/svg/ic_related.svg"), QStringLiteral("引用笔记"),
                            [this] { m_state->insertMarker(QLatin1Char('@')); }, kRowIcon));
    box->addWidget(line(1, 16, row));
    m_toolbar = new MyQuillToolbar(m_state->controller(), m_editor, 28, 28, row);
    box->addWidget(m_toolbar, 1);
    m_send = new SendButton([this] {
        // The usage event counts taps, so it goes out before the send and also when nothing can be
        // sent.
        PointActionTypeSend::send(PointActionType::clickSendButton);
        m_state->sendData();
    });
    // The hover label names the send key as it is when the label shows.
    box->addWidget(new ExtendedToolTip(m_send, [] { return SelfTooltip::labelCard(SendButton::tooltipText()); }, row));
    return row;
}

void ContentBottom::paintEvent(QPaintEvent*) {
    // White under the editor and both rows, the page's corner at the bottom.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The added top band, 2 x 6 = 12 px high, squares the upper corners. It overlaps the rounded
    // box, and under the path's default odd-even rule the overlap would stay unpainted;
    // simplified() merges the two first.
    QPainterPath ground;
    ground.addRoundedRect(QRectF(rect()), kCorner, kCorner);
    ground.addRect(QRectF(0, 0, width(), kCorner * 2));
    p.fillPath(ground.simplified(), Qt::white);
}

void ContentBottom::followController() {
    ContentBottomController* bottom = m_state->bottom();
    if (!bottom) return;
    connect(bottom, &ContentBottomController::focusRequested, m_editor, [this] { m_editor->setFocus(); });
    connect(bottom, &ContentBottomController::linkDialogRequested, this,
            [this] { GetVideoAndVoice::show(this, m_state->bottom()); });
    if (ContentController* page = bottom->mainVM()) {
        const auto strip = [this](const QStringList& paths) { m_strip->setPaths(paths); };
        page->pickedImages.listen(this, strip);
        // The listener covers later changes; this call shows pictures picked before the bar was
        // built.
        strip(page->pickedImages.value());
    }
}

void ContentBottom::showEmojiPanel(QWidget* anchor) {
    m_editor->setFocus();
    // The pick may come after the bar is gone; the guarded pointer then drops it.
    QPointer<ContentBottomState> state = m_state;
    EmojiHelper::instance().showEmojiToast(anchor, [state](const QString& emoji) {
        if (state) state->insertEmoji(emoji);
    });
}

void ContentBottom::pickFile() {
    QPointer<ContentBottomController> bottom = m_state->bottom();
    FileSelectHelper::onTapPickFile(this, [bottom](std::optional<QString> path) {
        if (!bottom || !path || path->isEmpty()) return;
        bottom->fileSelectChange(*path);
        PointActionTypeSend::send(PointActionType::insertFile);
    });
}

// ---- the extraction tip -------------------------------------------------------------------

// The bubble lives beside the composer, not in it: it goes with the
// composer, or it would stay drawn over the page that replaced the notes.
ContentBottom::~ContentBottom() { delete m_tip.data(); }

void ContentBottom::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // At most one bubble exists: none is built after the link button was used, nor while an
    // earlier one is still there, which the event filter shows again when the bar returns.
    if (!m_state->showExtractTip() || m_tip || !m_linkButton) return;
    // The bubble stands above the bar, over the list: it lives in the
    // page's column, not in the window, so the window's overlays (the AI
    // sheet, dialogs) stay above it.
    QWidget* host = tipHost();
    m_tip = new SimplePopoverWidget({}, host);
    // Three widgets are watched, because the button's own move events cover only its place within
    // its row: the bar moving in the page, or the page being resized, can shift it without such an
    // event.
    m_linkButton->installEventFilter(this);
    installEventFilter(this);
    host->installEventFilter(this);
    // Using the link button ends the tip. m_tip becomes null once the bubble is deleted, and
    // showExtractTip() is false by then, so no later show builds another.
    connect(m_state, &ContentBottomState::extractTipChanged, m_tip, [this](bool shown) {
        if (!shown && m_tip) m_tip->deleteLater();
    });
    placeTip();
}

void ContentBottom::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The bubble is normally not a child of the bar, so hiding the bar alone would leave it on the
    // page.
    if (m_tip) m_tip->hide();
}

bool ContentBottom::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Show is included so that a bubble hidden with the bar returns with it. The event is only
    // looked at, and the watched widget still gets it.
    if (m_tip && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show)) placeTip();
    return QWidget::eventFilter(watched, event);
}

void ContentBottom::setTipCovered(bool covered) {
    // The flag is kept even without a bubble, so one built later starts hidden.
    m_tipCovered = covered;
    placeTip();
}

QWidget* ContentBottom::tipHost() { return parentWidget() ? parentWidget() : this; }

void ContentBottom::placeTip() {
    if (!m_tip || !m_linkButton) return;
    // The button's corner in the bubble's parent, plus the offset: a button at (150, 500) puts the
    // bubble at (110, 474). mapTo() needs that parent to be an ancestor of the button, which
    // tipHost() provides.
    m_tip->move(m_linkButton->mapTo(m_tip->parentWidget(), QPoint(0, 0)) + kTipOffset);
    // A resize of the page can arrive while the bar is hidden, so visibility is worked out anew
    // and not just switched on.
    m_tip->setVisible(isVisible() && !m_tipCovered);
    m_tip->raise();
}
