/*
 * Builds the fixed-size update box from a header, a scrolling list of change lines and a button
 * row, and runs the chosen action after closing. The constructor stores the options first, because
 * the build methods it then calls read their texts and the forced flag from m_options. OfferBox
 * paints the background that the child widgets stand on, and LineColumn sets the height of each
 * wrapped line whenever its width changes.
 */
#include "widget/dialog/update_version_dialog.h"

#include "widget/common/dialog_parts.h"
#include "widget/common/text_button.h"
#include "widget/view_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Shared by the painted band and buildHeader's widget: if the two differed, the white header texts
// could run onto the white body.
constexpr int kHeaderHeight = 150;
constexpr int kRadius = 12;
const QColor kLaterGrey{0xF2, 0xF3, 0xF5};

// The box's white body with the green header band painted over its top.
class OfferBox : public QWidget {
public:
    explicit OfferBox(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath body;
        body.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        p.fillPath(body, Qt::white);
        // Keeps the square band and the rings inside the rounded corners. The lower ring reaches
        // past the right edge and, with half its pen, down to 120 + 40 + 7 = 167, below the band's
        // 150; there it is white on white and does not show.
        p.setClipPath(body);
        QLinearGradient band(0, 0, width(), kHeaderHeight);
        band.setColorAt(0, QColor(0x2F, 0xD0, 0x7E));
        band.setColorAt(1, ViewTheme::kGreen);
        p.fillRect(QRect(0, 0, width(), kHeaderHeight), band);
        // Two soft rings at the right of the band.
        p.setPen(QPen(QColor(255, 255, 255, 60), 14));
        p.drawEllipse(QPoint(width() - 70, 40), 60, 60);
        p.drawEllipse(QPoint(width() - 10, 120), 40, 40);
    }
};

using DialogParts::label;

// The list's content: each wrapped line gets the height its text needs at
// the column's width. Left to the layout, a wrapped label may be given the
// height of a narrower width (two lines for one), and the lines then stand
// unevenly apart.
class LineColumn : public QWidget {
public:
    using QWidget::QWidget;
    // Borrowed pointers, filled by buildLines; the rows own the labels. While the list is empty a
    // resize sets no heights.
    QList<QLabel*> labels;
    static constexpr int kSide = 28, kDot = 6, kGap = 8;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // The width a label really gets: at a column width of 450 this is 450 - 56 - 6 - 8 = 380.
        // It repeats the side margins of buildLines and the dot and spacing of lineRow, so a
        // change there must be made here too. The lower bound of 1 keeps a very narrow column from
        // giving a negative width.
        const int textWidth = qMax(1, width() - 2 * kSide - kDot - kGap);
        for (QLabel* l : labels) l->setFixedHeight(l->heightForWidth(textWidth));
    }
};

// One change line behind its green dot.
QWidget* lineRow(const QString& text, QWidget* parent, QList<QLabel*>* labels) {
    // The label is also appended to `labels`, through which LineColumn sizes it and shownLines
    // reads it back.
    auto* row = new QWidget(parent);
    // As high as its text: the room left below the lines is the stretch's,
    // never shared out among the rows.
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(LineColumn::kGap);
    auto* dot = new QWidget(row);
    dot->setFixedSize(LineColumn::kDot, LineColumn::kDot);
    dot->setStyleSheet(QStringLiteral("background: #08B860; border-radius: 3px;"));
    auto* dotBox = new QVBoxLayout;
    // The 8 above lowers the dot, which then covers 8 to 14, to about the middle of the first text
    // line; the stretch below holds it there when the text wraps.
    dotBox->setContentsMargins(0, 8, 0, 0);
    dotBox->addWidget(dot);
    dotBox->addStretch();
    layout->addLayout(dotBox);
    QLabel* l = label(text.trimmed(), 14, QColor(0x33, 0x33, 0x33), row);
    l->setWordWrap(true);
    // A wrapped label may be given more height than its lines need: keep the
    // text at the top, level with its dot.
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label takes all the width beside the dot, as the calculation in LineColumn assumes.
    layout->addWidget(l, 1);
    labels->append(l);
    return row;
}
}  // namespace

UpdateVersionDialog::UpdateVersionDialog(OverlayHost* host, Options options)
    : OverlayRoute(host, kDialogBarrier, false), m_options(std::move(options)) {
    setObjectName(QStringLiteral("UpdateVersionDialog"));
    m_box = new OfferBox(this);
    m_box->setFixedSize(kBoxSize);
    auto* column = new QVBoxLayout(m_box);
    // No top or side margin, so the header lies exactly on the painted band; the parts bring their
    // own side margins of 28.
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    auto* heading = label(QStringLiteral("新版本 更新内容如下："), 16, ViewTheme::kDark, m_box, QFont::Bold);
    auto* headingRow = new QHBoxLayout;
    headingRow->setContentsMargins(28, 20, 28, 12);
    headingRow->addWidget(heading);
    column->addLayout(headingRow);
    // The only stretching part: it takes the height that the header, heading and buttons leave, so
    // a long list scrolls and the box keeps its size.
    column->addWidget(buildLines(), 1);
    column->addWidget(buildButtons());
}

QWidget* UpdateVersionDialog::buildHeader() {
    auto* header = new QWidget(m_box);
    header->setFixedHeight(kHeaderHeight);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(28, 36, 28, 20);
    column->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(label(QStringLiteral("版本更新"), 26, Qt::white, header, QFont::Bold));
    QLabel* tag = label(QStringLiteral("v") + m_options.latestVersion, 12, ViewTheme::kGreen, header, QFont::Bold);
    tag->setObjectName(QStringLiteral("versionTag"));
    tag->setStyleSheet(QStringLiteral("#versionTag { background: white; border-radius: 9px; padding: 1px 8px; }"));
    titleRow->addWidget(tag, 0, Qt::AlignVCenter);
    titleRow->addStretch();
    column->addLayout(titleRow);
    column->addWidget(label(QStringLiteral("当前版本 v ") + m_options.currentVersion, 14, QColor(255, 255, 255, 220), header));
    column->addStretch();
    return header;
}

QWidget* UpdateVersionDialog::buildLines() {
    auto* scroll = DialogParts::whiteScrollArea(m_box);
    auto* content = new LineColumn(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(LineColumn::kSide, 0, LineColumn::kSide, 12);
    column->setSpacing(10);
    for (const QString& line : m_options.lines) column->addWidget(lineRow(line, content, &m_lineLabels));
    // Copied after the loop, since a copy taken earlier would lack the rows added later.
    content->labels = m_lineLabels;
    column->addStretch();
    // Set last, when the content has its layout and its labels, so the first resize it gets here
    // already finds them.
    scroll->setWidget(content);
    return scroll;
}

QWidget* UpdateVersionDialog::buildButtons() {
    auto* row = new QWidget(m_box);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(28, 12, 28, 0);
    layout->setSpacing(20);
    m_upgrade = new TextButton(QStringLiteral("立即升级"), 16, Qt::white, ViewTheme::kGreen, 20, [this] { upgrade(); }, row);
    m_upgrade->setFixedSize(170, 42);
    // Returns before the second button is made: m_later stays null, and so does laterButton(),
    // which callers must check.
    if (m_options.forced) {
        layout->addStretch();
        layout->addWidget(m_upgrade);
        layout->addStretch();
        return row;
    }
    m_later = new TextButton(QStringLiteral("暂不升级"), 16, QColor(0x66, 0x66, 0x66), kLaterGrey, 20, [this] { later(); }, row);
    m_later->setFixedSize(170, 42);
    // The two buttons take 340 of the 394 between the margins, and the remaining 54 stands between
    // them.
    layout->addWidget(m_later);
    layout->addStretch();
    layout->addWidget(m_upgrade);
    return row;
}

QStringList UpdateVersionDialog::shownLines() const { return DialogParts::texts(m_lineLabels); }

void UpdateVersionDialog::layoutContent() {
    // In a window smaller than the box the offset goes negative and both sides are cut alike: a
    // height of 400 gives (400 - 480) / 2 = -40.
    m_box->move((width() - m_box->width()) / 2, (height() - m_box->height()) / 2);
}

void UpdateVersionDialog::upgrade() {
    // Copied before pop(), which may end this dialog and its options with it. After pop() only the
    // local copy is used; later() keeps to the same order.
    auto action = m_options.onUpgrade;
    pop();
    if (action) action();
}

void UpdateVersionDialog::later() {
    auto action = m_options.onLater;
    pop();
    if (action) action();
}
