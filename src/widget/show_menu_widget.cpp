/*
 * Shows a fading-in list of earlier search texts as an entry of the window's overlay. The
 * constructor builds the frame, the title row and the animation, then fills the list through
 * setSearches, which rebuilds the rows and fits the widget to them. Rows know only their text and
 * two callbacks; the list gives each callback the row's index, keeps the single highlight and
 * passes the pressed text to its owner. The owner's actions may delete the list, so they are
 * copied to locals before they run.
 */
#include "widget/show_menu_widget.h"

#include "widget/image_widget.h"
#include "widget/overlay_host.h"
#include "widget/view_theme.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
const QString kClearIcon = QStringLiteral("assets/svg/ic_delete.svg");
const QString kHistoryIcon = QStringLiteral("assets/svg/ic_searchHistory.svg");
constexpr int kPadding = 12;      // left and right inside the box
constexpr int kListPadding = 4;   // above the title row and below the last row
constexpr int kIconGap = 8;
}  // namespace

// ---- one row ---------------------------------------------------------------

SearchHistoryRow::SearchHistoryRow(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
    setFixedHeight(ShowMenuWidget::kRowHeight);
    setCursor(Qt::PointingHandCursor);
    ViewTheme::followTextScale(this, [this] {
        setFont(ViewTheme::font(14));
        update();
    });
}

void SearchHistoryRow::setHighlighted(bool on) {
    if (on == m_highlighted) return;
    m_highlighted = on;
    update();
}

QRect SearchHistoryRow::textRect() const {
    // The text starts at 12 + 16 + 8 = 36 and ends 12 before the right edge, which leaves 207 of a
    // 255 wide row.
    return rect().adjusted(kPadding + kIconSize + kIconGap, 0, -kPadding, 0);
}

QString SearchHistoryRow::shownText() const {
    // A search text may hold line breaks; the row shows one line.
    QString line = m_text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A row narrower than 48 would give a negative width, so it is held at 0.
    return fontMetrics().elidedText(line, Qt::ElideRight, qMax(0, textRect().width()));
}

void SearchHistoryRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The highlight's alpha is 0x33, a fifth, so it needs this white beneath it to come out as a
    // pale tint.
    p.fillRect(rect(), Qt::white);
    if (m_highlighted) p.fillRect(rect(), ShowMenuWidget::kHighlight);
    const QPixmap icon = ImageWidget::svgPixmap(kHistoryIcon, QSize(kIconSize, kIconSize), QColor(), devicePixelRatioF());
    p.drawPixmap(kPadding, (height() - kIconSize) / 2, icon);
    p.setPen(ViewTheme::kDark);
    p.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

// The list keeps the last row the pointer met highlighted, also after the
// pointer has left it.
void SearchHistoryRow::enterEvent(QEnterEvent*) {
    if (m_onHover) m_onHover();
}

// Reports the same row as entering does; the list drops the call when that row is highlighted
// already.
void SearchHistoryRow::leaveEvent(QEvent*) {
    if (m_onHover) m_onHover();
}

void SearchHistoryRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    // The action usually removes the list, this row with it.
    const auto press = m_onPress;
    // Deleting the row destroys m_onPress and what it captured, so the call has to go through the
    // copy.
    if (press) press();
}

// ---- the list --------------------------------------------------------------

ShowMenuWidget::ShowMenuWidget(QList<SearchNoteItem> searches, SelectAction onSelect, ClearAction onClear,
                               QWidget* parent)
    : QWidget(parent), m_onSelect(std::move(onSelect)), m_onClear(std::move(onClear)) {
    setAccessibleName(QStringLiteral("搜索历史记录"));
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area and its content are see-through so that the rounded white box from
    // paintEvent shows behind the title row.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_list = new QWidget;
    m_column = new QVBoxLayout(m_list);
    m_column->setContentsMargins(0, kListPadding, 0, kListPadding);
    m_column->setSpacing(0);
    // The title row is the column's first item and stays there; rebuildRows only removes and
    // appends the rows after it.
    m_column->addWidget(buildTitleRow());
    m_scroll->setWidget(m_list);

    m_entry = new QVariantAnimation(this);
    m_entry->setDuration(kEntryMs);
    m_entry->setStartValue(0.0);
    m_entry->setEndValue(1.0);
    m_entry->setEasingCurve(QEasingCurve::OutCubic);
    auto* fade = new QGraphicsOpacityEffect(this);
    // Fully clear before the first show, so the list does not flash up ahead of the animation.
    fade->setOpacity(0.0);
    setGraphicsEffect(fade);
    // Removing the effect when the animation finishes also deletes it, while this lambda still
    // holds its pointer. The entry animation must therefore run only once.
    connect(m_entry, &QVariantAnimation::valueChanged, this, [fade](const QVariant& v) { fade->setOpacity(v.toDouble()); });
    // Once in, the list is drawn without the effect.
    connect(m_entry, &QVariantAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });

    // Comes last because rebuilding needs the scroll area, the content widget and the column to
    // exist.
    setSearches(std::move(searches));
}

ShowMenuWidget* ShowMenuWidget::show(QWidget* context, QList<SearchNoteItem> searches, SelectAction onSelect,
                                     ClearAction onClear) {
    OverlayHost* host = context ? OverlayHost::of(context) : nullptr;
    if (!host) return nullptr;
    auto* list = new ShowMenuWidget(std::move(searches), std::move(onSelect), std::move(onClear), host->window());
    host->insert(list);
    // The static show of this class hides the one inherited from QWidget, so the base class has to
    // be named.
    list->QWidget::show();
    return list;
}

QWidget* ShowMenuWidget::buildTitleRow() {
    auto* row = new QWidget;
    row->setFixedHeight(kRowHeight);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(kPadding, 0, kPadding, 0);
    line->setSpacing(kIconGap);
    m_title = new QLabel(QStringLiteral("搜索历史记录"), row);
    m_title->setTextFormat(Qt::PlainText);
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, ViewTheme::kGrey);
    m_title->setPalette(palette);
    ViewTheme::followTextScale(m_title, [this] { m_title->setFont(ViewTheme::font(12)); });
    line->addWidget(m_title, 1);
    m_clear = ImageWidget::showSvg(kClearIcon, QColor(), 16, 16, [this] {
        // Copied for the same reason as in select: the action may delete the list, and m_onClear
        // with it.
        const ClearAction clear = m_onClear;
        if (clear) clear();
    }, row);
    m_clear->setToolTip(QStringLiteral("清空历史记录"));
    m_clear->setCursor(Qt::PointingHandCursor);
    // Makes Qt send the icon the hover events that eventFilter waits for.
    m_clear->setAttribute(Qt::WA_Hover);
    m_clear->installEventFilter(this);
    line->addWidget(m_clear);
    return row;
}

void ShowMenuWidget::setSearches(QList<SearchNoteItem> searches) {
    m_searches = std::move(searches);
    rebuildRows();
}

void ShowMenuWidget::rebuildRows() {
    // The old rows may be handling the event that brought the new list.
    for (SearchHistoryRow* row : m_rows) {
        m_column->removeWidget(row);
        // The row is deleted only once control is back in the event loop, so it is hidden now to
        // keep it from being drawn until then.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    // The new rows start plain. With the old index kept, setHighlighted would return early for
    // that row and leave it without its highlight.
    m_highlighted = -1;
    for (int i = 0; i < m_searches.size(); ++i) {
        auto* row = new SearchHistoryRow(m_searches[i].content, m_list);
        row->setOnHover([this, i] { setHighlighted(i); });
        row->setOnPress([this, i] { select(i); });
        m_column->addWidget(row);
        m_rows.append(row);
    }
    relayout();
}

QRect ShowMenuWidget::boxRect() const { return QRect(QPoint(kShadow, kShadow), m_scroll->size()); }

void ShowMenuWidget::relayout() {
    // The 1 is the title row. Five searches need 8 + 36 * 6 = 224; six need 260, which is over the
    // limit of 255, so from the sixth on the list scrolls.
    const int content = 2 * kListPadding + kRowHeight * int(1 + m_rows.size());
    const int height = qMin(content, kMaxHeight);
    // The content keeps its full height while the scroll area gets the capped one; the difference
    // is what can be scrolled.
    m_list->setFixedSize(kWidth, content);
    m_scroll->setGeometry(kShadow, kShadow, kWidth, height);
    // The widget is larger than the box by the shadow's 6 on each side: it sits at (9, 44) and is
    // 267 wide, which puts the box itself at (15, 50).
    setGeometry(kPlace.x() - kShadow, kPlace.y() - kShadow, kWidth + 2 * kShadow, height + 2 * kShadow);
    update();
}

void ShowMenuWidget::setHighlighted(int index) {
    if (index == m_highlighted) return;
    m_highlighted = index;
    for (int i = 0; i < m_rows.size(); ++i) m_rows[i]->setHighlighted(i == index);
}

void ShowMenuWidget::select(int index) {
    // A replaced row lives on until the event loop deletes it and may hold an index past the end
    // of a shorter new list.
    if (index < 0 || index >= m_searches.size()) return;
    // The action usually removes this list; nothing of it is used after.
    const SelectAction action = m_onSelect;
    // The action gets a reference to this copy, which outlives m_searches if the list is deleted
    // during the call.
    const QString text = m_searches[index].content;
    if (action) action(text);
}

void ShowMenuWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(boxRect());
    // Draws six growing layers, each moved down by 2, with alphas 16, 8, 5, 4, 3 and 2 from the
    // integer division. They overlap, so the shadow is darkest next to the box, and the white box
    // drawn last covers their middle.
    for (int i = 1; i <= kShadow; ++i) {
        QPainterPath path;
        path.addRoundedRect(box.adjusted(-i, -i + 2, i, i + 2), kRadius + i, kRadius + i);
        p.fillPath(path, QColor(0, 0, 0, 16 / i));
    }
    QPainterPath boxPath;
    boxPath.addRoundedRect(box, kRadius, kRadius);
    p.fillPath(boxPath, Qt::white);
}

void ShowMenuWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again, but the fade belongs to the first
    // one only.
    if (m_entered) return;
    m_entered = true;
    m_entry->start();
}

bool ShowMenuWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_clear && (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)) {
        m_clearHovered = event->type() == QEvent::HoverEnter;
        // An invalid QColor is what the icon was built with, so leaving brings back its first
        // look.
        m_clear->setColor(m_clearHovered ? kClearHover : QColor());
    }
    // The event is only watched, and goes on to the icon unless the base class stops it.
    return QWidget::eventFilter(watched, event);
}
