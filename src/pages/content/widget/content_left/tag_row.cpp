/*
 * Builds and paints one row of the tag list and passes its pointer events on through the callbacks
 * in Actions. The constructor lays out the icons, the name label and the menu button; the icons
 * and the label let mouse events through, so a press on them reaches the row itself. The menu
 * button reports its hover and its chosen entry through separate callbacks. The row's own hover
 * does not change its ground: that follows setHighlighted() alone.
 */
#include "pages/content/widget/content_left/tag_row.h"

#include "pages/content/widget/content_left/tag_pane_actions.h"
#include "widget/image_widget.h"
#include "widget/menu/menu_bottom_widget.h"
#include "widget/tooltip/custom_tooltip.h"
#include "widget/view_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {
const QColor kDeleteColor{0xEB, 0x30, 0x30};
const QColor kDeleteHoverColor{0x7F, 0x21, 0x1F};
constexpr int kMenuMaxWidth = 200;
constexpr int kEntryHeight = 35;

// Only the WindowText role is replaced; the rest of the label's palette stays as it was.
void setTextColor(QLabel* label, QColor color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// The menu button's icon, on a light ground while the pointer is over it.
class MenuIcon : public QWidget {
public:
    explicit MenuIcon(std::function<void(bool)> onHover) : m_onHover(std::move(onHover)) { setFixedSize(20, 20); }
    bool hovered = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hovered) {
            p.setPen(Qt::NoPen);
            p.setBrush(TagRow::kMenuHoverGround);
            p.drawRoundedRect(rect(), 4, 4);
        }
        // Asked at each paint, so after a move to a screen with another scale the next paint
        // renders the icon for that scale.
        const qreal dpr = devicePixelRatioF();
        QPixmap icon = ImageWidget::svgPixmap(QStringLiteral("assets/svg/ic_opacity_menu.svg"), QSize(16, 16),
                                              ViewTheme::kGrey, dpr);
        // 16 pixels of icon in a 20-pixel widget leave a margin of 2 on each side, hence the
        // offset.
        p.drawPixmap(QPoint(2, 2), icon);
    }
    void enterEvent(QEnterEvent*) override { setHovered(true); }
    void leaveEvent(QEvent*) override { setHovered(false); }

private:
    void setHovered(bool on) {
        hovered = on;
        update();
        if (m_onHover) m_onHover(on);
    }
    std::function<void(bool)> m_onHover;
};

// Recolours an entry's label while the pointer is over the whole entry:
// only the two delete entries track the pointer.
class EntryHover : public QObject {
public:
    EntryHover(QLabel* label, QObject* parent) : QObject(parent), m_label(label) {}

protected:
    // Returns false on every path, so the filter only watches and the entry still gets its own
    // enter and leave events.
    bool eventFilter(QObject*, QEvent* event) override {
        if (!m_label) return false;
        if (event->type() == QEvent::Enter) setTextColor(m_label, kDeleteHoverColor);
        if (event->type() == QEvent::Leave) setTextColor(m_label, kDeleteColor);
        return false;
    }

private:
    QPointer<QLabel> m_label;
};

bool isDeleteEntry(const QString& value) {
    return value == TagPaneActions::kDelete || value == TagPaneActions::kDelBlock;
}
}  // namespace

// A tag named "work" gives "tagRow:work". The key rests on the name alone, so tags with equal
// names share it.
QString TagRow::rowKeyOf(const TagList& tag) { return QStringLiteral("tagRow:") + tag.name; }

TagRow::TagRow(const TagList& tag, Actions actions, QWidget* parent)
    : QWidget(parent), m_tag(tag), m_actions(std::move(actions)) {
    setObjectName(rowKeyOf(tag));
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(12, 0, 8, 0);
    line->setSpacing(6);
    // The pin is created only here, while the row is built; for an unpinned tag pinIcon() stays
    // nullptr.
    if (m_tag.isPinned == 1) {
        m_pin = ImageWidget::showSvg(QStringLiteral("assets/svg/ic_tag_top.svg"), ViewTheme::kGreen, 14);
        m_pin->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(m_pin);
    }
    auto* icon = ImageWidget::showSvg(QStringLiteral("assets/svg/ic_tag.svg"), ViewTheme::kGrey, 14);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(icon);
    m_name = new QLabel(this);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A zero minimum and the Ignored policy make the layout disregard the text's width, so a long
    // name cannot push the menu button out of the row. The stretch of 1 then gives the label the
    // space left over.
    m_name->setMinimumWidth(0);
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(m_name, 1);
    m_menu = buildMenu();
    line->addWidget(m_menu);
    ViewTheme::followTextScale(this, [this] {
        // The font is set before elideName(), which measures the name with the label's current
        // font.
        m_name->setFont(ViewTheme::font(14));
        setTextColor(m_name, ViewTheme::kDark);
        elideName();
    });
}

MenuBottomWidget* TagRow::buildMenu() {
    QPointer<TagRow> self(this);
    auto* icon = new MenuIcon([self](bool on) {
        // The pointer handed out is to the row's own m_tag, so a receiver may use it only while
        // the row lives.
        if (self && self->m_actions.onMenuHover) self->m_actions.onMenuHover(on ? &self->m_tag : nullptr);
    });
    auto* tip = new CustomTooltip(icon, [] {
        auto* l = new QLabel(QStringLiteral("编辑、删除"));
        l->setStyleSheet(QStringLiteral("color: white; background: rgba(0,0,0,160); padding: 4px; border-radius: 4px;"));
        l->setFont(ViewTheme::font(12));
        return l;
    });
    // Built on every opening, so each menu has fresh hover markers that go with it.
    auto entries = [self]() -> MenuEntries {
        MenuEntries out;
        if (!self) return out;
        for (const OperateItem& item : TagPaneActions::menuItems(self->m_tag)) {
            auto* label = new QLabel(item.label);
            label->setTextFormat(Qt::PlainText);
            label->setFont(ViewTheme::font(14));
            setTextColor(label, isDeleteEntry(item.value) ? kDeleteColor : ViewTheme::kDark);
            ExpandPopupMenuItem::Options options;
            options.minHeight = kEntryHeight;
            options.padding = QMargins(10, 0, 10, 0);
            // The tap handler works on copies, so it still runs with the right tag and key if the
            // row is deleted while its menu is open.
            const TagList tag = self->m_tag;
            const QString key = self->rowKey();
            const QString value = item.value;
            const auto onMenu = self->m_actions.onMenu;
            options.onTap = [onMenu, value, tag, key] {
                if (onMenu) onMenu(value, tag, key);
            };
            auto* entry = new ExpandPopupMenuItem(label, options);
            // The entry is the filter's parent and deletes it.
            if (isDeleteEntry(item.value)) entry->installEventFilter(new EntryHover(label, entry));
            out.append(entry);
        }
        return out;
    };
    return new MenuBottomWidget(std::move(entries), tip, [] {}, {}, kMenuMaxWidth, QMargins(0, 0, 0, 0), this);
}

void TagRow::setHighlighted(bool on) {
    if (m_highlighted == on) return;
    m_highlighted = on;
    update();
}

// Cuts from the full m_tag.name and not from the label's text, so a row that grows wider gets its
// hidden letters back.
void TagRow::elideName() {
    const QFontMetrics metrics(m_name->font());
    m_name->setText(metrics.elidedText(m_tag.name, Qt::ElideRight, qMax(0, m_name->width())));
}

void TagRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), groundColor());
}

void TagRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Qt lets the layout place the children before this handler runs, so the label already has its
    // new width.
    elideName();
}

void TagRow::enterEvent(QEnterEvent*) {
    if (m_actions.onHover) m_actions.onHover(&m_tag);
}

void TagRow::leaveEvent(QEvent*) {
    if (m_actions.onHover) m_actions.onHover(nullptr);
}

void TagRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_pressed = true;
}

// A tap is a left press on the row and a left release inside it; sliding off before letting go
// cancels it. The release of another button also clears m_pressed, which ends a tap in progress.
void TagRow::mouseReleaseEvent(QMouseEvent* event) {
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tapped && m_actions.onTap) m_actions.onTap(m_tag);
}
