#pragma once

#include <QIdentityProxyModel>

class QFileDialog;
class QFileInfo;

// The file pickers in the program's language. Where the desktop offers no
// dialog of its own, Qt draws one that reads sizes and dates in the
// system's locale (English here) and names kinds in English ("Folder",
// "png File"); these are the Chinese of the rest of the program, and the
// columns are as wide as what they show.
namespace FileDialogLook {
// Readies a picker dialog (files or a folder) before it runs.
void prepare(QFileDialog& dialog);

// The shown texts of a file's size, kind and modification time.
QString sizeText(const QFileInfo& info);
QString kindText(const QFileInfo& info);
QString dateText(const QFileInfo& info);
}  // namespace FileDialogLook

// The dialog's view of its file model: the same rows, with the size, kind
// and date columns and the headers in Chinese.
class FileDialogTexts : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};
