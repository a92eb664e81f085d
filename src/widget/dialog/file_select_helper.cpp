/*
 * Runs the file and folder pickers and the replace question, and hands the outcome to the caller's
 * completion as an optional value. pickFiles and pickFolder prefer an installed picker over
 * QFileDialog and return an empty value for a cancel. The three onTap and onSave methods catch
 * std::exception, log it and still answer, so a failure and a cancel both arrive as none. The
 * installed pickers and the asker are process-wide, so they must be set before the call they are
 * meant to serve.
 */
#include "widget/dialog/file_select_helper.h"

#include "utils/log_utils.h"
#include "widget/dialog/file_dialog_look.h"
#include "widget/dialog/file_exist_dialog.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <exception>

namespace {
// Built on first use, so no static initialisation order matters; the reference lets setPickers
// write straight into it.
FileSelectHelper::Pickers& pickers() {
    static FileSelectHelper::Pickers p;
    return p;
}
FileSelectHelper::ExistAsker& existAsker() {
    static FileSelectHelper::ExistAsker a;
    return a;
}

// Cuts the system dialog's answer to one path for a single pick. An installed picker's list comes
// back as it is, which is why onTapPickFromGallery cuts again.
QStringList pickFiles(const QStringList& filters, bool multiple) {
    if (pickers().pickFiles) return pickers().pickFiles(filters, multiple);
    QFileDialog dialog(nullptr, QString(), QString(), filters.join(QLatin1Char(' ')));
    dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    FileDialogLook::prepare(dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    return multiple ? dialog.selectedFiles() : dialog.selectedFiles().mid(0, 1);
}

QString pickFolder() {
    if (pickers().pickFolder) return pickers().pickFolder();
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    FileDialogLook::prepare(dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}

// An empty completion is skipped. Without a context the completion runs directly, before the
// calling method returns.
template <typename T>
void answer(QObject* context, Completion<T> done, T value) {
    if (!done) return;
    if (context)
        guarded<T>(context, std::move(done))(std::move(value));
    else
        done(std::move(value));
}
}  // namespace

void FileSelectHelper::setPickers(Pickers p) { pickers() = std::move(p); }
void FileSelectHelper::setExistAsker(ExistAsker asker) { existAsker() = std::move(asker); }

void FileSelectHelper::onTapPickFromGallery(const QStringList& extensions, QObject* context,
                                            Completion<std::optional<QStringList>> done, bool allowMultiple) {
    std::optional<QStringList> result;
    try {
        QStringList filters;
        if (extensions.isEmpty()) {
            filters << QStringLiteral("*.png *.jpg *.jpeg *.gif *.bmp *.webp *.heic *.tif *.tiff *.ico *.svg");
        } else {
            QStringList patterns;
            // Extensions {"png", "jpg"} become the single filter "*.png *.jpg"; a leading dot
            // would be doubled, giving "*..png".
            for (const QString& ext : extensions) patterns << QStringLiteral("*.") + ext;
            filters << patterns.join(QLatin1Char(' '));
        }
        QStringList paths = pickFiles(filters, allowMultiple);
        if (!allowMultiple && paths.size() > 1) paths = paths.mid(0, 1);
        if (!paths.isEmpty()) result = paths;
    } catch (const std::exception& error) {
        LogUtils::e(QStringLiteral("选择文件失败 ") + QString::fromUtf8(error.what()));
    }
    answer(context, std::move(done), result);
}

void FileSelectHelper::onTapPickFile(QObject* context, Completion<std::optional<QString>> done) {
    std::optional<QString> result;
    try {
        const QStringList paths = pickFiles({}, false);
        // isFile() is false for a folder and for a path that no longer exists, so both count as
        // none.
        if (!paths.isEmpty() && QFileInfo(paths.first()).isFile()) result = paths.first();
    } catch (const std::exception& error) {
        LogUtils::e(QStringLiteral("选择文件失败 ") + QString::fromUtf8(error.what()));
    }
    answer(context, std::move(done), result);
}

std::optional<QString> FileSelectHelper::showSelectFile() {
    const QString folder = pickFolder();
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

void FileSelectHelper::onSaveFile(QObject* context, Completion<std::optional<QString>> done) {
    std::optional<QString> result;
    try {
        result = showSelectFile();
    } catch (const std::exception& error) {
        LogUtils::e(QStringLiteral("选择文件夹失败 ") + QString::fromUtf8(error.what()));
    }
    answer(context, std::move(done), result);
}

void FileSelectHelper::showExistDialog(const QString& fileName, QWidget* context,
                                       Completion<std::optional<bool>> done) {
    if (existAsker()) {
        existAsker()(fileName, context, std::move(done));
        return;
    }
    // Closing the window's overlay without an answer counts as none.
    auto shared = std::make_shared<Completion<std::optional<bool>>>(std::move(done));
    // Three paths may end the question, but the completion may run only once: each path swaps null
    // into the shared holder and calls only what it took out.
    FileExistDialog* dialog = FileExistDialog::show(context, fileName, [shared](bool replace) {
        if (auto d = std::exchange(*shared, nullptr)) d(replace);
    });
    if (!dialog) {
        if (auto d = std::exchange(*shared, nullptr)) d(std::nullopt);
        return;
    }
    QObject::connect(dialog, &OverlayRoute::closed, dialog, [shared] {
        // Posted, so that a button's answer given in the same turn as the closing can take the
        // completion first. The application is the context because the dialog may be gone by then.
        postToLoop(QCoreApplication::instance(), [shared] {
            if (auto d = std::exchange(*shared, nullptr)) d(std::nullopt);
        });
    });
}
