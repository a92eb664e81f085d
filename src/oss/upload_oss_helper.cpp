/*
 * Uploads a list of files strictly one after another and answers with their stored forms, or with
 * nullopt once one of them fails. getOssPaths checks all paths, then uploadNext and uploadOne take
 * turns: a token request, a form post through uploadFile2Oss, and on its success the next file. A
 * shared UploadRun carries position, results and completion from one reply to the next. While a
 * post is out, its uniqueId stands in Global::UnUpdateList.
 */
#include "oss/upload_oss_helper.h"

#include "config/global.h"
#include "config/model_creator.h"
#include "http/dio_manager.h"
#include "oss/upload_path_guard.h"
#include "utils/log_utils.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonObject>
#include <memory>

namespace {
void logStep(const QString& step) {
    LogUtils::i(QStringLiteral("Upload2OSSHelper==|") + QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) +
                QStringLiteral("|=>") + step);
}

// A file name goes into a quoted header value: quotes, backslashes and line
// breaks would end it early.
QString headerSafeName(const QString& name) {
    // A name such as a"b.png becomes a_b.png.
    QString safe;
    for (const QChar c : name) safe += (c == u'"' || c == u'\\' || c < QChar(0x20)) ? QChar(u'_') : c;
    return safe;
}

// The state of one getOssPaths call. The reply handlers hold it through shared_ptr, so it lives as
// long as one of them may still run. Files go one at a time, which keeps uploaded in the order of
// files.
struct UploadRun {
    QList<Media> files;
    QString mime;
    UploadOSSHelper::Options options;
    QList<Media> uploaded;
    qsizetype next = 0;
    QObject* context = nullptr;
    Completion<std::optional<QList<Media>>> done;
};

void uploadNext(std::shared_ptr<UploadRun> run);

// Callers return right after this, so no further file is started. Files stored earlier in the run
// are not reported.
void failRun(const std::shared_ptr<UploadRun>& run) { run->done(std::nullopt); }

void uploadOne(std::shared_ptr<UploadRun> run, Media media, const QString& localPath) {
    const qint64 fileSize = QFileInfo(localPath).size();
    GetUploadTokenBean token = ModelCreator::createFileModel(run->options.type);
    token.fileSize = fileSize;
    token.mime = run->mime;
    token.fileName = QFileInfo(localPath).fileName();
    token.fileId = media.id;
    token.metaInfo = QJsonObject{{"block_time", run->options.voiceTime ? QJsonValue(double(*run->options.voiceTime))
                                                                       : QJsonValue()}};
    // Without a uniqueId, blockId stays as createFileModel left it.
    if (!run->options.uniqueId.isEmpty()) token.blockId = run->options.uniqueId;

    logStep(QStringLiteral("开始获取oss链接"));
    HttpOptions http;
    http.withLoading = false;
    // This only logs; the run itself is ended by the reply handler below, when its data is not an
    // object.
    http.fail = [](std::optional<int>, const QString&) { logStep(QStringLiteral("获取oss链接失败")); };
    DioManager::getInstance().postFormThen(
        QStringLiteral("/v1/getUploadToken"), token.toJson(), run->context,
        [run, media, localPath, fileSize](const QJsonValue& data) mutable {
            if (!data.isObject()) {
                // Without a token this file cannot be stored; the note must not go without it.
                failRun(run);
                return;
            }
            UploadOssBean bean = UploadOssBean::fromJson(data.toObject());
            bean.localPath = localPath;
            UploadOSSHelper::uploadFile2Oss(
                bean, run->options.uniqueId, run->options.flieUploadProgress, run->options.sucPathsBackCall,
                run->context, [run, media, bean, fileSize](const std::optional<QString>& url) mutable {
                    if (!url) {
                        failRun(run);
                        return;
                    }
                    media.url = *url;
                    // From here on path is the object key instead of the local file. media is the
                    // handler's own copy, so the entry in run->files keeps its local path.
                    media.path = bean.path;
                    media.size = fileSize;
                    run->uploaded.append(media);
                    logStep(QStringLiteral("获取oss链接成功"));
                    uploadNext(run);
                });
        },
        http);
}

void uploadNext(std::shared_ptr<UploadRun> run) {
    // An empty file list ends here at once with an empty result, which is a success and differs
    // from nullopt.
    if (run->next >= run->files.size()) {
        run->done(run->uploaded);
        return;
    }
    // The index moves on before the upload starts, so the next call takes the following file. With
    // two files the calls find next at 0, 1 and 2, and the third one completes the run.
    const Media media = run->files.at(run->next++);
    // Checked again although getOssPaths has done so, because a file may vanish while earlier ones
    // are being sent.
    const auto localPath = UploadOSSHelper::transfromPath(media.path);
    if (!localPath) {
        LogUtils::e(QStringLiteral("上传文件不存在或不可上传 =======> ") + media.path);
        failRun(run);
        return;
    }
    uploadOne(run, media, *localPath);
}
}  // namespace

std::optional<QString> UploadOSSHelper::transfromPath(const QString& path) {
    // isFile follows links and is false for folders and missing files, so these are refused before
    // the guard is asked.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return std::nullopt;
    // Every upload reads its files here, whichever sender asked: a path that
    // came from a pull or a push must not send the user's other files away.
    if (!UploadPathGuard::isAllowed(path)) return std::nullopt;
    return path;
}

void UploadOSSHelper::getOssPaths(const QList<Media>& files, const QString& mime, QObject* context,
                                  Completion<std::optional<QList<Media>>> done, Options options) {
    auto run = std::make_shared<UploadRun>();
    run->files = files;
    run->mime = mime;
    run->options = std::move(options);
    run->context = context;
    run->done = guarded<std::optional<QList<Media>>>(context, std::move(done));
    // Every file is checked before the first one goes, so a refused file
    // never leaves the others half sent.
    for (const Media& media : std::as_const(run->files)) {
        if (transfromPath(media.path)) continue;
        LogUtils::e(QStringLiteral("上传文件不存在或不可上传 =======> ") + media.path);
        return failRun(run);
    }
    uploadNext(run);
}

void UploadOSSHelper::uploadFile2Oss(const UploadOssBean& bean, const QString& uniqueId,
                                     std::function<void(double)> progress,
                                     std::function<void(const QString&)> sucPathsBackCall, QObject* context,
                                     Completion<std::optional<QString>> done) {
    auto finish = guarded<std::optional<QString>>(context, std::move(done));
    // The store checks the signed policy against these fields in this order.
    const QList<FormField> fields{
        {QStringLiteral("OSSAccessKeyId"), bean.accessKey, {}, {}, {}},
        {QStringLiteral("callback"), bean.callback, {}, {}, {}},
        {QStringLiteral("key"), bean.path, {}, {}, {}},
        {QStringLiteral("policy"), bean.policy, {}, {}, {}},
        {QStringLiteral("signature"), bean.signature, {}, {}, {}},
        {QStringLiteral("file"), {}, bean.localPath, headerSafeName(QFileInfo(bean.localPath).fileName()), {}},
    };
    // Entered before the post starts and taken out first thing in its reply. Each post adds one
    // entry and removeOne drops one, so two posts with the same uniqueId keep it listed until both
    // have ended.
    Global::UnUpdateList.append(uniqueId);
    DioManager& dio = DioManager::getInstance();
    // The client itself is the context, so the note leaves the list even when
    // the caller is gone by the time the post ends.
    dio.postFileThen(bean.host, std::move(progress), fields, &dio,
                     [uniqueId, sucPathsBackCall, finish](const QJsonValue& data) {
                         Global::UnUpdateList.removeOne(uniqueId);
                         if (!data.isObject()) {
                             finish(std::nullopt);
                             return;
                         }
                         const QJsonObject answer = data.toObject();
                         const QString path = answer.value(QLatin1String("path")).toString();
                         // Told even when the url turns out to be missing and finish reports a
                         // failure; an absent path arrives as an empty text. This callback is not
                         // tied to context, so whatever it captures must outlive the post.
                         if (sucPathsBackCall) sucPathsBackCall(path);
                         LogUtils::d(QStringLiteral("oss上传结果 =======> ") + path);
                         const QString url = answer.value(QLatin1String("url")).toString();
                         // An empty url counts as a failure, so uploadOne does not record a Media
                         // without an address.
                         finish(url.isEmpty() ? std::nullopt : std::optional<QString>(url));
                     });
}
