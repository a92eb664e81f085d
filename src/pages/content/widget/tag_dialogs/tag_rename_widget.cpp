#include "pages/content/widget/tag_dialogs/tag_rename_widget.h"

#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "offline/note_sync_state.h"
#include "db/db_tables.h"
#include "pages/content/widget/tag_dialogs/tag_name_editor.h"
#include "utils/clock.h"
#include "utils/log_utils.h"
#include "point/send_point_manager.h"
#include "db/content_utils.h"
#include "sync_manager/tag_send_sync.h"
#include "sync_manager/utils_sync.h"
#include "utils/toast_util.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <memory>

namespace {

// The new name put into the links and notes of the old one.
void upRenameList(QList<ContentBean>& notes, QList<BlockTagModel>& links, const QString& oldName,
                  const QString& newName) {
    for (BlockTagModel& link : links) link.name = newName;
    const qint64 now = Clock::instance().serviceSeconds();
    for (ContentBean& note : notes) {
        for (QString& t : note.tags)
            if (t == oldName) t = newName;
        ContentUtils::changeTagItems(note.content, oldName, newName);
        // The service renames its own copy: a note in step goes with the
        // request; a new note is still uploaded, now with the new name, and a
        // pending edit still sent.
        if (!note.content.isEmpty()) NoteSyncState::apply(note, NoteSyncState::Event::tagsChanged);
        note.updateTime = now;
    }
}
}  // namespace

// One rename on its way to the server; it outlives the dialog.
struct TagRenameWidget::Rename {
    TagList tag;
    QList<ContentBean> notes;
    QList<BlockTagModel> links;
    QString userId;
    QPointer<QWidget> context;
    TagRenameCallback onRename;
};

TagRenameWidget::TagRenameWidget(OverlayHost* host, TagList tag, QWidget* context, TagRenameCallback onRename,
                                 QString rowKey)
    : OverlayRoute(host, Qt::transparent, true),
      m_tag(std::move(tag)),
      m_context(context),
      m_onRename(std::move(onRename)),
      m_rowKey(std::move(rowKey)) {
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("tagRenameBox"));
    m_box->setAttribute(Qt::WA_StyledBackground);
    m_box->setStyleSheet(QStringLiteral("#tagRenameBox { background: white; border-radius: 8px; }"));
    m_box->setFixedSize(kBoxSize);
    auto* shadow = new QGraphicsDropShadowEffect(m_box);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 40));
    m_box->setGraphicsEffect(shadow);
    auto* row = new QHBoxLayout(m_box);
    row->setContentsMargins(11, 0, 11, 0);
    m_editor = new TagNameEditor(m_tag.name, [this] { renameTag(); }, m_box);
    row->addWidget(m_editor);
}

QPoint TagRenameWidget::placement(QRect row, QSize box, QSize window) {
    QPoint at = row.isNull() ? QPoint(0, 0) : row.topLeft() - QPoint(0, kAboveRow);
    // Inside the window, also for a row near its edge or partly scrolled out.
    at.setX(qBound(0, at.x(), qMax(0, window.width() - box.width())));
    at.setY(qBound(0, at.y(), qMax(0, window.height() - box.height())));
    return at;
}

QRect TagRenameWidget::rowRect() const {
    QWidget* window = host() ? host()->window() : nullptr;
    if (!window || m_rowKey.isEmpty()) return {};
    QWidget* row = window->objectName() == m_rowKey ? window : window->findChild<QWidget*>(m_rowKey);
    if (!row || !row->isVisible() || row->size().isEmpty()) return {};
    return QRect(row->mapTo(window, QPoint(0, 0)), row->size());
}

void TagRenameWidget::layoutContent() { m_box->move(placement(rowRect(), m_box->size(), size())); }

void TagRenameWidget::renameTag() {
    const QString text = TagNameRules::withoutSpaces(m_editor->text());
    if (text.isEmpty()) {
        ToastUtil::showWaringToast(this, TagDialogTexts::kEmptyName);
        return;
    }
    if (text == m_tag.name) {
        ToastUtil::showWaringToast(this, TagDialogTexts::kNameUnchanged);
        return;
    }
    if (!m_tag.originalName.isEmpty()) {
        ToastUtil::showWaringToast(this, TagDialogTexts::kRenamePending);
        return;
    }
    if (!TagNameRules::checkFree(this, text, TagDialogTexts::kRenameFailed)) return;
    TagList renamed = m_tag;
    renamed.rename(text);
    disposeRename(renamed);
}

void TagRenameWidget::disposeRename(const TagList& renamed) {
    auto rename = std::make_shared<Rename>();
    rename->tag = renamed;
    rename->userId = TagNameRules::userId();
    rename->context = m_context;
    rename->onRename = m_onRename;
    const QString newName = renamed.name.isNull() ? QStringLiteral("") : renamed.name;
    const QString oldName = renamed.originalName.isNull() ? QStringLiteral("") : renamed.originalName;

    bool read = true;
    rename->links = TagRows::linksOf(rename->userId, oldName, &read);
    if (read) rename->notes = TagRows::notesOf(rename->userId, rename->links, &read);
    // A partial read would leave notes with the old name: nothing is written.
    if (!read) {
        ToastUtil::showErrorToast(this, TagDialogTexts::kRenameFailed);
        return;
    }
    upRenameList(rename->notes, rename->links, oldName, newName);

    // The notes' links carry the rename from the moment it is written: cut
    // off before its answer (a quit, a sign-out), the notes are recovered as
    // pending edits, and those give the service the new name and take the
    // old one off. The answer settles the links (see syncUpDBState).
    const bool written = DBManager::instance().outsideSql([&](db::Connection& c) {
        DBActionHelper::tagRename(c, oldName, rename->tag.toDBJson(), rename->userId,
                                  DBActionHelper::rowsOf(rename->notes), DBActionHelper::rowsOf(rename->links), false);
        for (const ContentBean& note : rename->notes)
            if (!NoteSyncState::isInStep(note))
                NoteSyncState::carryTagChange(c, note.uniqueId, rename->userId, oldName, newName);
    });
    if (!written) {
        ToastUtil::showErrorToast(this, TagDialogTexts::kRenameFailed);
        return;
    }
    m_editor->setText(QString());
    pop();
    SendPointManager::instance().sendPointActionType(PointActionType::tagRename);
    // The pane reloads in the callback; the dialog is already closed then.
    if (rename->onRename) rename->onRename(rename->tag, rename->notes, rename->links, std::nullopt);
    TagSendSync::instance().renameTagSend(
        rename->tag, [rename](const TagList&, const SendResponseModel& reply) { syncUpDBState(rename, reply); },
        rename->notes);
}

void TagRenameWidget::syncUpDBState(std::shared_ptr<Rename> rename, const SendResponseModel& reply) {
    const bool ok = reply.code == 200;
    TagList& tag = rename->tag;
    const QString oldName = tag.originalName.isNull() ? QStringLiteral("") : tag.originalName;
    const QString newName = tag.name.isNull() ? QStringLiteral("") : tag.name;
    const Utils::RenameAnswer stored = Utils::storeRenameAnswer(tag, oldName, ok, rename->userId);
    if (stored == Utils::RenameAnswer::failed) LogUtils::e(QStringLiteral("tag 重命名同步状态保存失败 ") + newName);
    // Superseded by the other device's rename of the same tag (pushed while
    // this one was on its way): what went out may have changed nothing on
    // the service, and the push rewrote the links; the notes it claimed go
    // out again as edits, as they now are.
    const bool superseded = stored == Utils::RenameAnswer::superseded;
    if (ok && !superseded) {
        tag.originalName = QStringLiteral("");
        tag.sendState = UploadStatusType::uploadSuccess;
    } else if (!ok) {
        tag.sendState = UploadStatusType::uploadFail;
    }
    // The notes were written before the request left, their links carrying
    // the rename. Accepted, the ones it carried are in step, links too, and
    // the others keep their own state (their links still carry the rename,
    // which their own send repeats harmlessly); refused, their new text
    // waits for the edit replay, which gives the service the rename.
    for (const ContentBean& note : rename->notes) {
        if ((ok || superseded) && NoteSyncState::phaseOf(note) != NoteSyncState::Phase::sendingEdit) continue;
        const bool written = DBManager::instance().outsideSql([&](db::Connection& c) {
            if (superseded) {
                NoteSyncState::record(c, note.uniqueId, rename->userId, NoteSyncState::Event::refused);
                return;
            }
            if (ok) NoteSyncState::settleTagChange(c, note.uniqueId, rename->userId, oldName, newName);
            NoteSyncState::record(c, note.uniqueId, rename->userId,
                                  ok ? NoteSyncState::Event::accepted : NoteSyncState::Event::refused);
            if (!ok) NoteSyncState::carryTagChange(c, note.uniqueId, rename->userId, oldName, newName);
        });
        if (!written) LogUtils::e(QStringLiteral("笔记同步状态存储失败 =======> ") + note.uniqueId);
    }
    // The pane that asked may be gone by the time the server answers.
    if (rename->context && rename->onRename) rename->onRename(tag, rename->notes, rename->links, ok);
}

void showTagRenameDialog(const TagList& tag, QWidget* context, TagRenameCallback onRename, const QString& rowKey) {
    OverlayHost* host = context ? OverlayHost::of(context) : nullptr;
    if (!host) return;
    auto* dialog = new TagRenameWidget(host, tag, context, std::move(onRename), rowKey);
    dialog->open();
}
