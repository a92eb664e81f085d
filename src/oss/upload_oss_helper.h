#pragma once

#include "beans/media.h"
#include "oss/upload_oss_bean.h"
#include "utils/async.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// Uploads local files to the object store: per file an upload token from the
// API, then the file posted as a signed form to the token's host. Requests to
// the store carry no sign-in token.
class UploadOSSHelper {
public:
    struct Options {
        // Told the fraction of the current file sent.
        std::function<void(double)> flieUploadProgress;
        // Told the store's "path" of each stored file.
        std::function<void(const QString&)> sucPathsBackCall;
        QString type;      // upload kind; empty: the default kind
        QString uniqueId;  // the note the files belong to; may be empty
        std::optional<qint64> voiceTime;
    };

    // Uploads every file, one after the other, and completes with the files
    // stored, each with its new url, path and size. Any file that is missing
    // or that UploadPathGuard refuses (read before any request goes out),
    // gets no token or fails to post ends the whole upload with nullopt: a
    // note is never sent without one of its files.
    static void getOssPaths(const QList<Media>& files, const QString& mime, QObject* context,
                            Completion<std::optional<QList<Media>>> done, Options options = {});

    // Posts one file; completes with its URL, or nullopt.
    static void uploadFile2Oss(const UploadOssBean& bean, const QString& uniqueId,
                               std::function<void(double)> progress,
                               std::function<void(const QString&)> sucPathsBackCall, QObject* context,
                               Completion<std::optional<QString>> done);

    // The path when a file exists there and UploadPathGuard lets it leave.
    static std::optional<QString> transfromPath(const QString& path);
};
