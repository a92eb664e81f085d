#pragma once

#include "beans/block_tag_model.h"
#include "beans/content_bean.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class TextButton;

// The texts the two tag editors answer with.
namespace TagDialogTexts {
inline const QString kEmptyName = QStringLiteral("请先输入标签名称！");
inline const QString kNameTaken = QStringLiteral("标签名已存在，请更改后再保存！");
inline const QString kNameAwaitingSync = QStringLiteral("您原有标签名修改，尚未同步，请先同步！");
inline const QString kNameUnchanged = QStringLiteral("标签名称未做变动，请先进行编辑！");
inline const QString kRenamePending = QStringLiteral("标签已修改过，请先同步！");
inline const QString kAddFailed = QStringLiteral("标签新增失败！");
inline const QString kRenameFailed = QStringLiteral("重命名异常，请重新操作！");
}  // namespace TagDialogTexts

// The name rules both editors share.
namespace TagNameRules {
constexpr int kMaxLength = 20;
// Names never carry the space character (other white space is kept).
QString withoutSpaces(const QString& text);
// Why `name` cannot be given to a tag: another row of the user is called
// that, or was called that before a rename the server has not confirmed.
// Nothing when the name is free, and nothing with `ok` false when the
// lookup itself failed.
std::optional<QString> refusal(const QString& name, bool* ok);
// The refusal check as both editors answer it: a warning toast on `parent`
// with the reason, or the error toast `failedText` when the lookup failed
// (a duplicate cannot be ruled out then). True when the name is free.
bool checkFree(QWidget* parent, const QString& name, const QString& failedText);
// The stored "userId".
QString userId();
}  // namespace TagNameRules

// The stored rows a change of one tag name touches.
namespace TagRows {
// The user's links to the tag `name`; `ok` false when the read failed.
QList<BlockTagModel> linksOf(const QString& userId, const QString& name, bool* ok);
// The user's notes those links point to, each once; `ok` false when the read failed.
QList<ContentBean> notesOf(const QString& userId, const QList<BlockTagModel>& links, bool* ok);
}  // namespace TagRows

// One line for a tag name (at most 20 characters) and the "保存" button. It
// takes the focus when it appears. Enter does nothing, so that a key press
// cannot close the surrounding popup with the name unsaved.
class TagNameEditor : public QWidget {
    Q_OBJECT
public:
    TagNameEditor(const QString& text, std::function<void()> onSave, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    TextButton* saveButton() const { return m_save; }
    QString text() const;
    void setText(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_field;
    TextButton* m_save;
};
