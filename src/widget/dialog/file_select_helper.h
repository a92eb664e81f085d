#pragma once

#include "utils/async.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// The one place that asks the user for files and folders, and whether a
// saved file may replace an existing one. Every outcome is a path, a list of
// paths or none; a picker failure is none and shows nothing.
class FileSelectHelper {
public:
    // The platform's pickers; tests install their own. An empty answer is a
    // cancel.
    struct Pickers {
        std::function<QStringList(const QStringList& nameFilters, bool multiple)> pickFiles;
        std::function<QString()> pickFolder;
    };
    static void setPickers(Pickers pickers);  // empty members: the system dialogs
    using ExistAsker = std::function<void(const QString& fileName, QWidget* context, Completion<std::optional<bool>>)>;
    static void setExistAsker(ExistAsker asker);  // empty: FileExistDialog

    // Images of any kind when `extensions` is empty, else files with those
    // extensions (without dots).
    static void onTapPickFromGallery(const QStringList& extensions, QObject* context,
                                     Completion<std::optional<QStringList>> done, bool allowMultiple = true);
    // One file of any type, when it still exists.
    static void onTapPickFile(QObject* context, Completion<std::optional<QString>> done);
    // A folder to save into.
    static void onSaveFile(QObject* context, Completion<std::optional<QString>> done);
    // The folder picker itself; failures pass to the caller.
    static std::optional<QString> showSelectFile();
    // true for "替换", false for "取消", none when closed another way.
    static void showExistDialog(const QString& fileName, QWidget* context, Completion<std::optional<bool>> done);
};
