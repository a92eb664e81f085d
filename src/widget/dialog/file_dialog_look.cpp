/*
 * Gives a QFileDialog Chinese labels, column headers and file details. prepare() puts a
 * FileDialogTexts proxy over the dialog's file model, then sets the labels and the column widths.
 * For a size, kind or date cell the proxy finds the source file and calls the matching text
 * function; names, icons and other roles still come from the model.
 */
#include "widget/dialog/file_dialog_look.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QTreeView>

namespace {
// The columns of the dialog's file model.
enum Column { kName = 0, kSize = 1, kKind = 2, kDate = 3 };

// A fixed locale keeps the formats independent of the system's settings.
QLocale chinese() { return QLocale(QLocale::Chinese, QLocale::China); }
}  // namespace

QString FileDialogLook::sizeText(const QFileInfo& info) {
    if (info.isDir()) return QString();
    // The traditional format counts in steps of 1024, here with one decimal: 1536 bytes gives 1.5
    // of the next unit.
    return chinese().formattedDataSize(info.size(), 1, QLocale::DataSizeTraditionalFormat);
}

QString FileDialogLook::kindText(const QFileInfo& info) {
    if (info.isDir()) return QStringLiteral("文件夹");
    // suffix() is the part after the last dot, so "a.tar.gz" gives "GZ 文件"; a name without one
    // gives plain "文件".
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
}

QString FileDialogLook::dateText(const QFileInfo& info) {
    return chinese().toString(info.lastModified(), QStringLiteral("yyyy/M/d HH:mm"));
}

QVariant FileDialogTexts::data(const QModelIndex& index, int role) const {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || index.column() == kName) return QIdentityProxyModel::data(index, role);
    // fileInfo() takes an index of the file model itself, so the proxy's index has to be mapped
    // back first.
    const QFileInfo info = files->fileInfo(mapToSource(index));
    switch (index.column()) {
    case kSize: return FileDialogLook::sizeText(info);
    case kKind: return FileDialogLook::kindText(info);
    case kDate: return FileDialogLook::dateText(info);
    default: return QIdentityProxyModel::data(index, role);
    }
}

QVariant FileDialogTexts::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QIdentityProxyModel::headerData(section, orientation, role);
    switch (section) {
    case kName: return QStringLiteral("名称");
    case kSize: return QStringLiteral("大小");
    case kKind: return QStringLiteral("类型");
    case kDate: return QStringLiteral("修改日期");
    default: return QIdentityProxyModel::headerData(section, orientation, role);
    }
}

// Set the file mode before calling this: the accept button's label is chosen from it once and does
// not follow a later change.
void FileDialogLook::prepare(QFileDialog& dialog) {
    // The system's own dialog speaks the system's language; the one Qt
    // draws gets the texts and the columns below.
    dialog.setProxyModel(new FileDialogTexts(&dialog));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围："));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
    dialog.setLabelText(QFileDialog::Accept, dialog.fileMode() == QFileDialog::Directory ? QStringLiteral("选择")
                                                                                          : QStringLiteral("打开"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    dialog.resize(860, 520);
    // The detail list is found by its object name; without such a child the column setup is
    // skipped.
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        // The last column must stop stretching, so that the name column takes the spare width and
        // the others fit their contents.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(kName, QHeaderView::Stretch);
        for (int column : {kSize, kKind, kDate}) header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}
