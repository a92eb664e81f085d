/*
 * Shows a small hover-lit button whose popup takes a name, and turns that name into a new tag.
 * Saving runs addTag, which cleans and checks the text, then tagSync, which inserts the row,
 * resets the popup, sends the tag and calls the owner back. The typed text is kept in m_text
 * because each popup gets an editor of its own, filled from there. The server's answer goes to a
 * static function that needs only the tag and the database, so it does not depend on this widget.
 */
#include "pages/content/widget/tag_dialogs/tag_add_widget.h"

#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "pages/content/widget/tag_dialogs/tag_name_editor.h"
#include "point/send_point_manager.h"
#include "sync_manager/tag_send_sync.h"
#include "utils/clock.h"
#include "utils/log_utils.h"
#include "utils/toast_util.h"
#include "widget/image_widget.h"
#include "widget/menu/menu_bottom_widget.h"
#include "widget/tooltip/custom_tooltip.h"
#include "widget/tooltip/extended_tool_tip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace {
const QColor kHoverFill{0xE8, 0xEA, 0xEA};
const QColor kIconColor{0x66, 0x66, 0x66};

// The button's face: the icon, on a light rounded background while hovered.
class IconBox : public QWidget {
public:
    // Holds a reference to the owner's flag, not a copy: TagAddWidget::eventFilter sets it, and
    // each change schedules the repaint that shows or removes the background.
    IconBox(Observable<bool>& hovered, QWidget* parent = nullptr) : QWidget(parent), m_hovered(hovered) {
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        // Margins of 2 leave 20 - 2 * 2 = 16 pixels, exactly the icon's size.
        layout->setContentsMargins(2, 2, 2, 2);
        layout->addWidget(ImageWidget::showSvg(QStringLiteral("assets/svg/ic_tag_add.svg"), kIconColor, 16));
        m_hovered.listen(this, [this](bool) { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_hovered.value()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kHoverFill);
        p.drawRoundedRect(rect(), 4, 4);
    }

private:
    Observable<bool>& m_hovered;
};
}  // namespace

TagAddWidget::TagAddWidget(std::function<void(const TagList&)> onAdd, QWidget* parent)
    : QWidget(parent), m_onAdd(std::move(onAdd)) {
    m_iconBox = new IconBox(m_hovered);
    m_iconBox->installEventFilter(this);
    auto* tooltip = new CustomTooltip(m_iconBox, [] { return SelfTooltip::labelCard(QStringLiteral("添加标签")); });
    auto entries = [this]() -> MenuEntries {
        auto* editor = new TagNameEditor(m_text, [this] { addTag(); });
        // textEdited fires for the user's typing but not for setText, so code that sets the field
        // itself has to bring m_text along, as addTag and tagSync do.
        connect(editor->field(), &QLineEdit::textEdited, this, [this](const QString& text) { m_text = text; });
        m_editor = editor;
        ExpandPopupMenuItem::Options options;
        options.value = QStringLiteral("新增");
        options.minHeight = kEntryHeight;
        auto* item = new ExpandPopupMenuItem(editor, options);
        // Comes to 262 - 24 - 8 = 230 pixels.
        editor->setFixedWidth(kPopupMaxWidth - 2 * 12 - 8);
        return {item};
    };
    m_menu = new MenuBottomWidget(
        entries, tooltip, [] { SendPointManager::instance().sendPointActionType(PointActionType::clickAddTag); }, {},
        kPopupMaxWidth, QMargins(0, 0, 0, 0), this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_menu);
}

// Only watches the icon box to keep the hover flag current. The events are not consumed, so the
// box still handles them itself.
bool TagAddWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_iconBox) {
        if (event->type() == QEvent::Enter) m_hovered.set(true);
        if (event->type() == QEvent::Leave) m_hovered.set(false);
    }
    return QWidget::eventFilter(watched, event);
}

void TagAddWidget::openPopup() { m_menu->button()->showButtonMenu(); }

PopupMenuRoute* TagAddWidget::popup() const { return m_menu->button()->openMenu(); }

TagList TagAddWidget::newTag(const QString& name) {
    TagList tag;
    tag.name = name;
    tag.isSelected = false;
    // One clock reading serves both fields, so a new tag's creation and update times are equal.
    tag.createTime = tag.updateTime = Clock::instance().serviceSeconds();
    tag.status = 0;
    tag.userId = TagNameRules::userId();
    tag.action = 2;
    tag.originalName = QStringLiteral("");
    tag.sendState = UploadStatusType::notUpload;
    tag.isDeleted = 0;
    tag.isPinned = 0;
    return tag;
}

void TagAddWidget::addTag() {
    // The pointer turns null by itself when the popup's editor is destroyed.
    if (!m_editor) return;
    const QString text = TagNameRules::withoutSpaces(m_editor->text());
    // The cleaned name goes back into the field, so the user sees what will be stored: "my tag"
    // becomes "mytag", also when the name is then refused.
    m_editor->setText(text);
    m_text = text;
    if (text.isEmpty()) {
        ToastUtil::showWaringToast(this, TagDialogTexts::kEmptyName);
        return;
    }
    // Without the lookup a duplicate cannot be ruled out: nothing is written.
    if (!TagNameRules::checkFree(this, text, TagDialogTexts::kAddFailed)) return;
    tagSync(newTag(text));
}

void TagAddWidget::tagSync(const TagList& tag) {
    const bool stored = DBActionHelper::insert(DbTables::tagList, tag.toDBJson());
    if (!stored) ToastUtil::showErrorToast(this, TagDialogTexts::kAddFailed);
    m_text.clear();
    // Clearing m_text does not reach a field that is still open, so the field is emptied as well.
    if (m_editor) m_editor->setText(QString());
    closePopup();
    // A tag without a row is neither sent nor announced, since storeReply could only update a row
    // that exists.
    if (!stored) return;
    // The reply only updates the row; it arrives whether or not this view lives.
    TagSendSync::instance().addTagSend(tag, &TagAddWidget::storeReply);
    // Last: the pane reloads its list, which may rebuild this view.
    if (m_onAdd) m_onAdd(tag);
}

// Works on its own copy of the tag and finds the row by name and user. On code 200 the pending
// action 2 drops to 0; on any other code it stays, so the row still counts as new.
void TagAddWidget::storeReply(TagList tag, const SendResponseModel& reply) {
    if (reply.code == 200) {
        tag.sendState = UploadStatusType::uploadSuccess;
        tag.action = 0;
    } else {
        // Left for the offline tag replay.
        tag.sendState = UploadStatusType::uploadFail;
    }
    if (!DBActionHelper::updateByFields(DbTables::tagList,
                                        {{QStringLiteral("name"), tag.name}, {QStringLiteral("userId"), tag.userId}},
                                        tag.toDBJson()))
        LogUtils::e(QStringLiteral("tag 新增同步状态保存失败 ") + tag.name);
}

// Closes with an empty result, and does nothing when no popup is open.
void TagAddWidget::closePopup() {
    if (PopupMenuRoute* route = popup()) route->closeWith(QVariant());
}

TagNameEditor* TagAddWidget::editor() const { return m_editor; }
