/*
 * Shows the questionnaire as an overlay dialog: a fixed top, a body rebuilt for each page and a
 * fixed row of buttons. Taps on chips, text and buttons go to `UserPortraitLogic`, whose `changed`
 * signal leads back to `refresh`. That rebuilds the body when the number of pages differs from the
 * number shown, and otherwise only updates marks and buttons, so a field being typed in survives.
 * The maps from question id to widgets are valid for the current body alone. `finish` closes the
 * dialog and reports the outcome.
 */
#include "pages/content/user_portrait/user_portrait_view.h"

#include "media/image_loader.h"
#include "pages/content/user_portrait/text_field_item.h"
#include "pages/content/user_portrait/user_portrait_logic.h"
#include "widget/common/dialog_parts.h"
#include "widget/common/text_button.h"
#include "widget/view_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

const QString UserPortraitView::kSubtitle = QStringLiteral("请提供一些您的信息，我们将为您带来更个性化的体验");

namespace {
// Shown since the start or the last sign-out.
bool g_shown = false;

constexpr int kColumns = 5;
constexpr int kSpacing = 12;
constexpr int kPicture = 102;
const QColor kChipGrey{0xF5, 0xF6, 0xF8};
const QColor kTextGrey{0x86, 0x90, 0x9C};
const QColor kPaleGreen{0xE7, 0xF8, 0xEF};

using DialogParts::label;

// Only pictures on the web are fetched: a server-sent address never names a
// file of this machine.
bool isWebAddress(const QString& address) {
    return address.startsWith(QLatin1String("https://")) || address.startsWith(QLatin1String("http://"));
}

// Answers in a grid of five columns whose cells keep a width-to-height
// ratio; it is as tall as its rows and does not scroll by itself.
class ChipGrid : public QWidget {
public:
    // The ratio is width over height: 2.0 makes a cell 110 wide 55 tall, 3.5 makes it 31.
    ChipGrid(double ratio, QWidget* parent) : QWidget(parent), m_ratio(ratio) {}
    void add(QWidget* chip) {
        chip->setParent(this);
        m_cells.append(chip);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // An empty grid has zero rows, for which the sum below would give minus one spacing, -12.
        if (m_cells.isEmpty()) return 0;
        // Rounds up: 7 cells give (7 + 4) / 5 = 2 rows, which at width 600 and ratio 2.0 are 2 *
        // 55 + 12 = 122 high.
        const int rows = int((m_cells.size() + kColumns - 1) / kColumns);
        return rows * cellHeight(width) + (rows - 1) * kSpacing;
    }
    QSize sizeHint() const override { return QSize(600, heightForWidth(600)); }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int w = cellWidth(width());
        const int h = cellHeight(width());
        // Fills row by row: index 7 in a 600 wide grid at ratio 2.0 goes to column 2, row 1, at
        // (244, 67).
        for (int i = 0; i < m_cells.size(); ++i)
            m_cells[i]->setGeometry((i % kColumns) * (w + kSpacing), (i / kColumns) * (h + kSpacing), w, h);
        // The minimum follows the width, so that a surrounding layout or scroll area does not
        // squeeze the rows.
        setMinimumHeight(heightForWidth(width()));
    }

private:
    // Four gaps lie between five columns: (600 - 48) / 5 = 110, the remainder staying at the
    // right. The floor of 1 keeps a very narrow grid from negative sizes.
    static int cellWidth(int width) { return std::max(1, (width - (kColumns - 1) * kSpacing) / kColumns); }
    int cellHeight(int width) const { return std::max(1, int(cellWidth(width) / m_ratio)); }

    double m_ratio;
    QList<QWidget*> m_cells;
};
}  // namespace

// --- PortraitChip ---

PortraitChip::PortraitChip(PortraitItem item, Look look, std::function<void()> onTap, QWidget* parent)
    : HoverTapWidget(std::move(onTap), parent), m_item(std::move(item)), m_look(look) {
    setAttribute(Qt::WA_Hover);
    if (!m_item.icon.isEmpty() && isWebAddress(m_item.icon)) {
        // The chip works before the picture arrives: until then `m_picture` is null and painting
        // does without it. A picture answer asks for 204, twice its drawn side of 102.
        ImageLoader::load(m_item.icon, look == Look::picture ? kPicture * 2 : 64, this, [this](const QImage& image) {
            m_picture = image;
            update();
        });
    }
}

void PortraitChip::setSelected(bool selected) {
    if (selected == m_selected) return;
    m_selected = selected;
    update();
}

// A picture answer is 122 by 132: the 102 pixel square, 10 at each side and 30 below for the name.
QSize PortraitChip::sizeHint() const { return m_look == Look::picture ? QSize(kPicture + 20, kPicture + 30) : QSize(110, 48); }

void PortraitChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_look == Look::picture)
        paintPicture(p);
    else
        paintChip(p);
}

void PortraitChip::paintChip(QPainter& p) {
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(m_selected || isHovered() ? QPen(ViewTheme::kGreen, 1) : Qt::NoPen);
    p.setBrush(m_selected ? kPaleGreen : kChipGrey);
    p.drawRoundedRect(box, 8, 8);
    p.setFont(ViewTheme::font(14));
    const QFontMetrics metrics(p.font());
    const QString name = metrics.elidedText(m_item.name, Qt::ElideRight, width() - 16);
    // In a low chip the icon shrinks to leave 6 pixels above and below: 31 tall gives 19 instead
    // of 24.
    const int iconSize = m_picture.isNull() ? 0 : std::min(24, height() - 12);
    const int total = iconSize + (iconSize ? 6 : 0) + metrics.horizontalAdvance(name);
    // Icon and name are centred as one block: in a chip 110 wide, a 24 pixel icon and a 40 pixel
    // name make 70, so the icon starts at 20 and the name at 50.
    int x = (width() - total) / 2;
    if (iconSize) {
        p.drawImage(QRect(x, (height() - iconSize) / 2, iconSize, iconSize), m_picture);
        x += iconSize + 6;
    }
    p.setPen(m_selected ? ViewTheme::kGreen : ViewTheme::kDark);
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, name);
}

void PortraitChip::paintPicture(QPainter& p) {
    const QRect picture((width() - kPicture) / 2, 0, kPicture, kPicture);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(picture), 10, 10);
    p.save();
    // The clip rounds the picture's corners; `restore` has to undo it, or it would cut off the
    // name drawn below the square.
    p.setClipPath(clip);
    p.fillRect(picture, kChipGrey);
    if (!m_picture.isNull())
        p.drawImage(picture, m_selected ? m_picture : m_picture.convertToFormat(QImage::Format_Grayscale8));
    p.restore();
    if (isHovered() && !m_selected) {
        p.setPen(QPen(ViewTheme::kGreen, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(clip);
    }
    // The round mark at the bottom right, filled when chosen.
    const QRectF mark(picture.right() - 24, picture.bottom() - 24, 18, 18);
    p.setPen(QPen(m_selected ? ViewTheme::kGreen : QColor(0xC9, 0xCD, 0xD4), 1.5));
    p.setBrush(m_selected ? ViewTheme::kGreen : QColor(255, 255, 255, 200));
    p.drawEllipse(mark);
    if (m_selected) {
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = mark.center();
        p.drawPolyline(QPolygonF{c + QPointF(-4, 0), c + QPointF(-1, 3), c + QPointF(4, -3)});
    }
    p.setFont(ViewTheme::font(14));
    p.setPen(m_selected ? ViewTheme::kGreen : ViewTheme::kDark);
    p.drawText(QRect(0, kPicture + 6, width(), height() - kPicture - 6), Qt::AlignHCenter | Qt::AlignTop, m_item.name);
}

// --- PortraitButton ---

PortraitButton::PortraitButton(const QString& text, bool filled, std::function<void()> onTap, QWidget* parent)
    : HoverTapWidget(std::move(onTap), parent), m_text(text), m_filled(filled) {
    // The fixed size keeps the row still when the text changes between "下一步" and "完成".
    setFixedSize(150, 40);
}

void PortraitButton::setText(const QString& text) {
    m_text = text;
    update();
}

void PortraitButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPen outline(isHovered() ? ViewTheme::kGreen.darker(130) : (m_filled ? ViewTheme::kGreen : QColor(0xDD, 0xDF, 0xE3)), isHovered() ? 2 : 1);
    p.setPen(outline);
    p.setBrush(m_filled ? ViewTheme::kGreen : Qt::white);
    p.drawRoundedRect(box, 20, 20);
    p.setFont(ViewTheme::font(15));
    p.setPen(m_filled ? Qt::white : ViewTheme::kDark);
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

// --- UserPortraitView ---

bool UserPortraitView::wasShown() { return g_shown; }
// Until this runs, a later `show` is refused, even after the dialog has closed.
void UserPortraitView::allowAgain() { g_shown = false; }

UserPortraitView* UserPortraitView::show(QWidget* context, const PortraitCategoryModel& root, Completion<bool> done) {
    // A refusal still answers, with false and at once, before `show` returns.
    if (g_shown || !context) {
        if (done) done(false);
        return nullptr;
    }
    OverlayHost* host = OverlayHost::of(context);
    if (!host) host = OverlayHost::attach(context->window());
    g_shown = true;
    auto* view = new UserPortraitView(host, root, std::move(done));
    view->open();
    return view;
}

UserPortraitView::UserPortraitView(OverlayHost* host, const PortraitCategoryModel& root, Completion<bool> done)
    : OverlayRoute(host, kDialogBarrier, false), m_done(std::move(done)) {
    setObjectName(QStringLiteral("UserPortraitView"));
    m_logic = new UserPortraitLogic(root, this);
    widenWindow();
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("portraitPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(QStringLiteral("#portraitPanel { background: white; border-radius: 16px; }"));
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(36, 16, 36, 28);
    column->setSpacing(0);
    column->addWidget(buildTop());
    m_bodySlot = new QVBoxLayout;
    m_bodySlot->setContentsMargins(0, 24, 0, 16);
    column->addLayout(m_bodySlot, 1);
    column->addWidget(buildButtons());
    connect(m_logic, &UserPortraitLogic::changed, this, [this] { refresh(); });
    // The logic set its first page before this connection, so the first body needs an explicit
    // call. It writes to the title, the body slot and both buttons, so top and buttons have to
    // exist by now.
    rebuildPage();
    layoutContent();
}

void UserPortraitView::widenWindow() {
    QWidget* window = host() ? host()->window() : nullptr;
    if (window && window->width() <= kNarrowWidth) window->resize(kWidenedWidth, window->height());
}

QWidget* UserPortraitView::buildTop() {
    auto* top = new QWidget(m_panel);
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* linkRow = new QHBoxLayout;
    linkRow->addStretch();
    m_decline = new TextButton(QStringLiteral("我再想想"), 14, kTextGrey, Qt::transparent, 4, [this] { tapDecline(); }, top);
    m_decline->setCursor(Qt::PointingHandCursor);
    linkRow->addWidget(m_decline);
    column->addLayout(linkRow);
    m_title = label(QString(), 22, ViewTheme::kDark, top, QFont::Bold);
    m_title->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_title);
    QLabel* subtitle = label(kSubtitle, 14, kTextGrey, top);
    subtitle->setAlignment(Qt::AlignHCenter);
    column->addWidget(subtitle);
    return top;
}

QWidget* UserPortraitView::buildButtons() {
    auto* row = new QWidget(m_panel);
    row->setFixedHeight(44);
    m_back = new PortraitButton(QStringLiteral("上一步"), false, [this] { tapBack(); }, row);
    m_step = new PortraitButton(QStringLiteral("下一步"), true, [this] { tapStep(); }, row);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The step button stays in the middle whether "上一步" shows or not: the
    // hidden button keeps its place, balanced by an empty one at the right.
    QSizePolicy keepPlace = m_back->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    m_back->setSizePolicy(keepPlace);
    layout->addWidget(m_back, 0, Qt::AlignLeft);
    layout->addStretch();
    layout->addWidget(m_step);
    layout->addStretch();
    auto* balance = new QWidget(row);
    balance->setFixedSize(m_back->size());
    layout->addWidget(balance);
    return row;
}

QString UserPortraitView::title() const { return m_title->text(); }

void UserPortraitView::rebuildPage() {
    // The maps point at widgets inside the old body, so they are emptied before it is deleted.
    m_chips.clear();
    m_textFields.clear();
    m_questionTitles.clear();
    // Deleted at once, not later. Page changes come from the buttons, which lie outside the body;
    // chip and text callbacks leave the number of pages alone, so they do not delete the widget
    // that is calling.
    if (m_body) delete m_body.data();
    const QList<PortraitCategoryModel> categories = m_logic->currentCategoryModels();
    // Must be set before the `refresh` at the end: with the old count that would call
    // `rebuildPage` again without end.
    m_shownPages = int(m_logic->questionPages.value().size());
    m_title->setText(categories.isEmpty() ? QString() : categories.first().title);
    if (categories.size() == 1) {
        m_body = buildAnswerGrid(categories.first(), m_panel);
    } else {
        auto* scroll = DialogParts::whiteScrollArea(m_panel);
        auto* content = new QWidget(scroll);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 8, 0);
        column->setSpacing(14);
        for (int i = 0; i < categories.size(); ++i) {
            const PortraitCategoryModel& category = categories[i];
            // The first question's title already stands at the top of the dialog, so headings
            // begin with the second.
            if (i > 0) {
                QLabel* heading = label(category.title, 16, ViewTheme::kDark, content, QFont::DemiBold);
                m_questionTitles << heading;
                column->addWidget(heading);
            }
            const bool pictures = !category.portraits.isEmpty() && category.portraits.first().type == PortraitItem::kPicture;
            column->addWidget(pictures ? buildPictureRow(category, content) : buildAnswerGrid(category, content));
        }
        column->addStretch();
        scroll->setWidget(content);
        m_body = scroll;
    }
    m_bodySlot->addWidget(m_body);
    refresh();
}

PortraitChip* UserPortraitView::makeChip(const PortraitCategoryModel& category, const PortraitItem& item,
                                         PortraitChip::Look look, QWidget* parent) {
    // Question and answer are captured by value: the list in `rebuildPage` is a local and gone by
    // the time of a tap.
    auto* chip = new PortraitChip(item, look, [this, category, item] { m_logic->onChipItemTap(category, item); }, parent);
    m_chips[category.id].append(chip);
    return chip;
}

QWidget* UserPortraitView::buildAnswerGrid(const PortraitCategoryModel& category, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    const bool wide = !category.portraits.isEmpty() && category.portraits.first().type == PortraitItem::kWideChip;
    auto* grid = new ChipGrid(wide ? 3.5 : 2.0, holder);
    std::optional<PortraitItem> freeText;
    for (const PortraitItem& item : category.portraits) {
        if (item.isFreeText())
            freeText = item;  // the last one when several
        else
            grid->add(makeChip(category, item, PortraitChip::Look::chip, grid));
    }
    column->addWidget(grid);
    if (freeText) {
        const auto choice = m_logic->choiceFor(category.id);
        // After "上一步" the earlier page still has its records, so its free text is filled in again;
        // the id is compared so that another free-text answer's text is not shown here.
        const bool checked = choice && choice->item.id == freeText->id && choice->item.isFreeText();
        const PortraitItem answer = *freeText;
        auto* field = new TextFieldItem(
            category.id, category.inputTitle, checked, checked ? choice->text.value_or(QString()) : QString(),
            [this, category, answer](std::optional<QString> text) {
                // No text means the row was unchecked; an empty text means it was checked and is
                // still unfilled.
                if (text)
                    m_logic->onChipItemTap(category, answer, *text);
                else
                    m_logic->cancelSelectItem(category);
            },
            holder);
        m_textFields.insert(category.id, field);
        column->addWidget(field);
    }
    // A lone question sits directly in the panel and needs the stretch to keep its answers at the
    // top; with several, the scrolled column has its own.
    if (parent == m_panel) column->addStretch();
    return holder;
}

QWidget* UserPortraitView::buildPictureRow(const PortraitCategoryModel& category, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Stretches before, between and after the pictures spread them evenly across the row.
    layout->addStretch();
    for (const PortraitItem& item : category.portraits) {
        PortraitChip* chip = makeChip(category, item, PortraitChip::Look::picture, row);
        chip->setFixedSize(chip->sizeHint());
        layout->addWidget(chip);
        layout->addStretch();
    }
    return row;
}

void UserPortraitView::refresh() {
    // A changed page count means another page is shown. `rebuildPage` calls back here with the
    // counts equal.
    if (int(m_logic->questionPages.value().size()) != m_shownPages) return rebuildPage();
    for (auto it = m_chips.constBegin(); it != m_chips.constEnd(); ++it) {
        const auto choice = m_logic->choiceFor(it.key());
        for (PortraitChip* chip : it.value()) chip->setSelected(choice && choice->item.id == chip->item().id && !choice->item.isFreeText());
    }
    for (auto it = m_textFields.constBegin(); it != m_textFields.constEnd(); ++it) {
        const auto choice = m_logic->choiceFor(it.key());
        // This is how picking a chip empties the free-text row: the record is no longer free text,
        // so the row is unchecked without calling back.
        it.value()->syncChecked(choice && choice->item.isFreeText());
    }
    m_back->setVisible(m_shownPages >= 2);
    // The label can change with each choice, since an answer may bring a further page.
    m_step->setText(m_logic->isLastPage() ? QStringLiteral("完成") : QStringLiteral("下一步"));
}

QList<PortraitChip*> UserPortraitView::chips() const {
    QList<PortraitChip*> out;
    // Goes by the page's questions, not by the map, so the order is that on screen.
    for (const PortraitCategoryModel& category : m_logic->currentCategoryModels()) out += m_chips.value(category.id);
    return out;
}

PortraitChip* UserPortraitView::chip(qint64 answerId) const {
    for (PortraitChip* c : chips())
        if (c->item().id == answerId) return c;
    return nullptr;
}

QStringList UserPortraitView::shownQuestionTitles() const { return DialogParts::texts(m_questionTitles); }

void UserPortraitView::tapStep() {
    // The same test as for the button's text, so a tap does what the label says.
    if (!m_logic->isLastPage()) {
        m_logic->onNextStepTap();
        return;
    }
    if (m_logic->onCompleteTap()) finish(true);
}

void UserPortraitView::tapBack() { m_logic->onPreStepTap(); }

void UserPortraitView::tapDecline() {
    // The dialog goes first; the decline is reported after it.
    m_logic->onCancelTap();
    finish(false);
}

void UserPortraitView::finish(bool completed) {
    // Taken out first, so that nothing after `pop` needs a member of this dialog, which may be on
    // its way out.
    auto done = std::move(m_done);
    pop();
    if (done) done(completed);
}

void UserPortraitView::layoutContent() {
    // The 80 leaves 40 on each side before the limits apply. In a space below the minimum the
    // offset turns negative and the panel stays centred.
    const int w = std::clamp(width() - 80, kMinWidth, kMaxWidth);
    const int h = std::clamp(height() - 80, kMinHeight, kMaxHeight);
    m_panel->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}
