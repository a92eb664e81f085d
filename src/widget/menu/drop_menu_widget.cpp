/*
 * Shows a "..." label that opens a drop-down of operations and changes colour while it is open. An
 * ExpandDropdownButton does the opening, placing and closing; this widget supplies the entries
 * through a builder and follows the button's callbacks, which end in setOpen(). The chosen row
 * takes another way: its tap action hands the row's value to the selection action, outside the
 * button's own result. getExpandChild() builds a passive entry with note details that can serve as
 * the extra one.
 */
#include "widget/menu/drop_menu_widget.h"

#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// One function object for the whole process, built on first use, so a reporter can be set before
// or after menus exist.
std::function<void(const QString&)>& openReporter() {
    static std::function<void(const QString&)> fn;
    return fn;
}
// An empty or unreadable colour name gives the fallback, so a row may leave its colours unset.
QColor colorOr(const QString& name, QColor fallback) {
    const QColor c(name);
    return name.isEmpty() || !c.isValid() ? fallback : c;
}
}  // namespace

void DropMenuWidget::setOpenReporter(std::function<void(const QString&)> reporter) {
    openReporter() = std::move(reporter);
}

DropMenuWidget::DropMenuWidget(QList<OperateItem> rows, std::function<void(const QString&)> onSelected,
                               ExtraEntry extra, QWidget* parent)
    : QWidget(parent), m_rows(std::move(rows)), m_onSelected(std::move(onSelected)), m_extra(std::move(extra)) {
    m_trigger = new QLabel(QStringLiteral("..."));
    m_trigger->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_trigger->setFixedWidth(kTriggerWidth);
    m_trigger->setCursor(Qt::PointingHandCursor);
    m_button = new ExpandDropdownButton(m_trigger, this);
    m_button->setOffset(kOffset);
    m_button->setPosition(ExpandDropdownButton::Position::over);
    m_button->setConstraints({kMinWidth, kMaxWidth, 0});
    m_button->setDuration(kDurationMs);
    // Runs at each opening. The entries must be new each time, because the menu that shows them
    // owns them and deletes them with itself.
    m_button->setItemBuilder([this] { return buildEntries(); });
    // Runs just before the menu is created, so the trigger changes colour first. The reporter is
    // looked up at this moment, so one installed after this widget was built is used too.
    m_button->setOnOpened([this] {
        if (openReporter()) openReporter()(QStringLiteral("310300001"));
        setOpen(true);
    });
    // No entry carries a value, so every close arrives here.
    m_button->setOnCanceled([this] { setOpen(false); });
    // The extra entry comes from the caller and could hold a valid value; such a close would
    // arrive here and must reset the trigger as well.
    m_button->setOnSelected([this](const QVariant&) { setOpen(false); });
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_button);
    ViewTheme::followTextScale(this, [this] { m_trigger->setFont(ViewTheme::font(16)); });
    setOpen(false);
}

QColor DropMenuWidget::triggerColor() const { return m_open ? ViewTheme::kGreen : ViewTheme::kDark; }

void DropMenuWidget::setOpen(bool open) {
    m_open = open;
    m_trigger->setStyleSheet(QStringLiteral("color: %1;").arg(triggerColor().name()));
}

// Ownership of the new entries passes to the caller. The extra entry goes last, and a factory that
// returns null adds nothing.
MenuEntries DropMenuWidget::buildEntries() {
    MenuEntries entries;
    for (const OperateItem& row : m_rows) entries.append(rowEntry(row));
    if (m_extra)
        if (ExpandPopupMenuEntry* e = m_extra()) entries.append(e);
    return entries;
}

ExpandPopupMenuItem* DropMenuWidget::rowEntry(const OperateItem& row) {
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(5);
    if (!row.icon.isEmpty())
        line->addWidget(ImageWidget::showSvg(row.icon, colorOr(row.iconColor, ViewTheme::kGrey), 16));
    auto* label = new QLabel(row.label, content);
    // Markup characters in a label stay visible as text; by default QLabel would detect and render
    // them.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colorOr(row.textColor, ViewTheme::kDark).name()));
    ViewTheme::followTextScale(label, [label] { label->setFont(ViewTheme::font(14)); });
    line->addWidget(label);

    ExpandPopupMenuItem::Options options;
    options.minHeight = 35;
    options.padding = QMargins(10, 0, 12, 0);
    QPointer<DropMenuWidget> self(this);
    // Copied because `row` refers to an element of m_rows, while the tap comes later and may
    // outlive this widget.
    const QString value = row.value;
    // Runs inside closeWith(), normally before the menu's result is delivered, so the selection
    // action starts while isMenuOpen() is still true.
    options.onTap = [self, value] {
        if (!self || !self->m_onSelected) return;
        // A copy: the closed menu may delete this widget while the action runs.
        const std::function<void(const QString&)> selected = self->m_onSelected;
        selected(value);
    };
    return new ExpandPopupMenuItem(content, options);
}

// Sets neither a value nor an onTap, so a tap has no action to run and the button reports the
// close as a cancel.
ExpandPopupMenuItem* getExpandChild(const QString& createTime, const QString& lastEditTime, const QString& wordCount) {
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("noteInfoBlock"));
    // Lets a plain QWidget paint the style sheet's border. The id selector in the next step keeps
    // that border off the labels inside.
    block->setAttribute(Qt::WA_StyledBackground);
    block->setStyleSheet(QStringLiteral("#noteInfoBlock { border-top: 1px solid #F0F0F0; }"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(10, 8, 10, 4);
    column->setSpacing(5);
    for (const QString& text : {QStringLiteral("字数统计：") + wordCount, QStringLiteral("创建时间：") + createTime,
                                QStringLiteral("最后编辑：") + lastEditTime}) {
        auto* line = new QLabel(text, block);
        line->setTextFormat(Qt::PlainText);
        line->setStyleSheet(QStringLiteral("color: #999999;"));
        ViewTheme::followTextScale(line, [line] { line->setFont(ViewTheme::font(12)); });
        column->addWidget(line);
    }
    ExpandPopupMenuItem::Options options;
    options.minHeight = 35;
    options.padding = QMargins();
    // The item's constructor adds its content left-aligned, at its own width. It is the one item
    // of that layout, hence index 0 below.
    auto* item = new ExpandPopupMenuItem(block, options);
    // The block spans the entry so that its border runs across the menu.
    item->layout()->itemAt(0)->setAlignment(Qt::Alignment());
    return item;
}
