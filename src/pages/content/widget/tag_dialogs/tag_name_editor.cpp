/*
 * Supplies what adding and renaming a tag have in common: the name rules, the lookups behind them
 * and the one-line editor. The owner of an editor strips the spaces first and hands the result to
 * checkFree, which asks refusal and shows the toast itself. For a rename, linksOf runs first and
 * notesOf turns its links into notes. A failed read is reported through a flag, apart from an
 * empty result, so that callers can stop before they write.
 */
#include "pages/content/widget/tag_dialogs/tag_name_editor.h"

#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "utils/app_storage_util.h"
#include "utils/async.h"
#include "utils/toast_util.h"
#include "widget/common/text_button.h"
#include "widget/view_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

namespace TagNameRules {

// Removes spaces inside the name too, not just at its ends: " a b " becomes "ab".
QString withoutSpaces(const QString& text) {
    QString out = text;
    out.remove(QLatin1Char(' '));
    return out;
}

QString userId() { return AppStorageUtil::getString(QStringLiteral("userId"), QStringLiteral("")); }

// A row renamed from "work" to "job" and not yet confirmed blocks both names: asking for "job"
// gives kNameTaken, asking for "work" gives kNameAwaitingSync.
std::optional<QString> refusal(const QString& name, bool* ok) {
    bool found = true;
    const db::Rows rows = DBActionHelper::findOne(DbTables::tagList, {{QStringLiteral("userId"), userId()}},
                                                  {{QStringLiteral("name"), name}, {QStringLiteral("original_name"), name}},
                                                  &found);
    if (ok) *ok = found;
    // A failed read and a free name both return nothing; only `ok` tells them apart, so a caller
    // that passes null cannot see the failure.
    if (!found || rows.isEmpty()) return std::nullopt;
    const TagList other = TagList::fromJson(rows.first());
    if (other.name == name) return TagDialogTexts::kNameTaken;
    return TagDialogTexts::kNameAwaitingSync;
}

bool checkFree(QWidget* parent, const QString& name, const QString& failedText) {
    bool ok = true;
    // The reason can be tested before `ok`, because refusal gives one only after a successful
    // lookup.
    if (const auto why = refusal(name, &ok)) {
        ToastUtil::showWaringToast(parent, *why);
        return false;
    }
    if (!ok) {
        ToastUtil::showErrorToast(parent, failedText);
        return false;
    }
    return true;
}

}  // namespace TagNameRules

namespace TagRows {

QList<BlockTagModel> linksOf(const QString& userId, const QString& name, bool* ok) {
    QList<BlockTagModel> links;
    const db::Rows rows = DBActionHelper::findOne(
        DbTables::blockTag, {{QStringLiteral("userId"), userId}, {QStringLiteral("name"), name}}, {}, ok);
    for (const db::Row& row : rows) links.append(BlockTagModel::fromJson(row));
    return links;
}

QList<ContentBean> notesOf(const QString& userId, const QList<BlockTagModel>& links, bool* ok) {
    QList<ContentBean> notes;
    // Returns without touching `ok`, so the caller must set it to true beforehand, as the rename
    // does.
    if (links.isEmpty()) return notes;
    QVariantList ids;
    for (const BlockTagModel& link : links)
        if (!ids.contains(link.uniqueId)) ids.append(link.uniqueId);
    const db::Rows rows =
        DBActionHelper::findConditions({{QStringLiteral("userId"), userId}, {QStringLiteral("unique_id"), ids}}, ok);
    for (const db::Row& row : rows) notes.append(ContentBean::fromJson(row));
    return notes;
}

}  // namespace TagRows

TagNameEditor::TagNameEditor(const QString& text, std::function<void()> onSave, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("tagNameBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#tagNameBox { background: white; border: 1px solid #E3E3E3; border-radius: 4px; }"));
    box->setFixedHeight(28);
    auto* inner = new QHBoxLayout(box);
    inner->setContentsMargins(8, 0, 8, 0);
    m_field = new QLineEdit(box);
    m_field->setFrame(false);
    // The limit counts characters as typed, spaces included, so 20 typed characters with two
    // spaces make a name of 18. It also cuts longer text passed to setText.
    m_field->setMaxLength(TagNameRules::kMaxLength);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #081131; }"));
    m_field->setText(text);
    // Needed for eventFilter below to see the field's key presses before the field does.
    m_field->installEventFilter(this);
    inner->addWidget(m_field);
    row->addWidget(box, 1, Qt::AlignVCenter);

    m_save = new TextButton(QStringLiteral("保存"), 13, Qt::white, ViewTheme::kGreen, 4, std::move(onSave), this);
    m_save->setPadding(QMargins(12, 5, 12, 5));
    m_save->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_save, 0, Qt::AlignVCenter);

    // The font is set from this callback so that it keeps up with changes of the text scale.
    ViewTheme::followTextScale(this, [this] { m_field->setFont(ViewTheme::font(13)); });
}

QString TagNameEditor::text() const { return m_field->text(); }

void TagNameEditor::setText(const QString& text) { m_field->setText(text); }

void TagNameEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // After the surrounding popup or dialog has taken the focus for itself.
    postToLoop(this, [this] { m_field->setFocus(Qt::OtherFocusReason); });
}

bool TagNameEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Return is the main key and Key_Enter the keypad's. Returning true ends the event
        // here, so it reaches neither the field nor its parents; other keys pass on as usual.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    }
    return QWidget::eventFilter(watched, event);
}
