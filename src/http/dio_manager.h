#pragma once

#include "http/api_response.h"
#include "http/dio_error.h"
#include "utils/async.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <optional>

class QIODevice;

// The failure callback of the JSON API: the code (none for a failure without
// one) and the message (a null text when there is none).
using FailCallback = std::function<void(std::optional<int> code, const QString& message)>;
// Told bytes done divided by bytes in total.
using ProgressCallback = std::function<void(double)>;

struct HttpOptions {
    FailCallback fail;
    // Whether a failure is shown to the user as an error toast.
    bool withLoading = true;
};

// One field of a multipart form: a text value, or a file part when filePath is set.
struct FormField {
    QString name;
    QString value;
    QString filePath;
    QString fileName;
    QString mimeType;
};

// The one HTTP client of the process. Every operation completes on the event
// loop with its result, or with "no result" (a null QJsonValue, or nullopt):
// no transport failure reaches the caller. Completions are dropped when their
// context is gone; nothing cancels a request.
class DioManager : public QObject {
public:
    static DioManager& getInstance();

    // Time-outs of one request, in milliseconds of the installed clock.
    struct Timeouts {
        int connectMs = 30'000;
        int receiveMs = 30'000;               // the longest silence while a reply is awaited
        int downloadFileReceiveMs = 360'000;  // the same for downloadFile
    };
    void setTimeouts(const Timeouts& timeouts) { m_timeouts = timeouts; }
    const Timeouts& timeouts() const { return m_timeouts; }

    // GET with the map as query parameters; POST and PUT with it as a JSON
    // body. The result is the reply's "data" ("success" when it has none),
    // or null on any failure.
    void executeGet(const QString& url, const QJsonObject& params, QObject* context, Completion<QJsonValue> done,
                    HttpOptions options = {});
    void execute(const QString& url, const QJsonObject& params, QObject* context, Completion<QJsonValue> done,
                 HttpOptions options = {});
    void executePut(const QString& url, const QJsonObject& params, QObject* context, Completion<QJsonValue> done,
                    HttpOptions options = {});
    // As execute, but a reply that cannot be decoded counts as a network failure.
    void postFormThen(const QString& url, const QJsonObject& params, QObject* context, Completion<QJsonValue> done,
                      HttpOptions options = {});
    // A multipart form; mapped without `fail` and without toasts.
    void postFileThen(const QString& url, ProgressCallback flieUploadProgress, const QList<FormField>& fields,
                      QObject* context, Completion<QJsonValue> done);

    // A protobuf pull (GET, the reply as bytes). A non-zero max_update_time
    // is stored as the last pull time before the code is looked at. Null
    // for a status other than 200, an empty or undecodable body, or a
    // transport failure.
    // With PullTimeStore::byCaller nothing is stored: a pull of several
    // pages stores its time itself (storePullTime) once every page is saved.
    enum class PullTimeStore { onReply, byCaller };
    void getProtobufData(const QString& path, const QJsonObject& params, UploadMaxTimeType type, QObject* context,
                         Completion<std::optional<APIResponse>> done,
                         PullTimeStore store = PullTimeStore::onReply);
    // Hands a last pull time to the sink; zero is ignored.
    void storePullTime(UploadMaxTimeType type, qint64 seconds);
    // Where the last pull times go (the database's sync bookkeeping).
    using PullTimeSink = std::function<void(UploadMaxTimeType type, const QString& seconds)>;
    void setPullTimeSink(PullTimeSink sink) { m_pullTimeSink = std::move(sink); }

    // The raw bytes of a link, with no common headers; errors are toasted.
    void download(const QString& url, QObject* context, Completion<std::optional<QByteArray>> done,
                  ProgressCallback flieDownloadProgress = {});
    // Why a downloadFile did not end with the whole file: the file could not
    // be written, or the transfer failed, with the text download() shows for
    // that failure (empty for a partial reply or an unexpected status).
    struct DownloadFailure {
        bool writeFailed = false;
        QString message;
    };
    using DownloadFailedCallback = std::function<void(const DownloadFailure&)>;
    // Downloads into savePath through a temporary file that replaces it only
    // when the whole file arrived: true; false for a partial reply; nullopt
    // for any other status or failure. Nothing is shown; `failed`, when
    // given, is told why just before `done` runs with a result other than true.
    void downloadFile(const QString& url, const QString& savePath, ProgressCallback progress, QObject* context,
                      Completion<std::optional<bool>> done, DownloadFailedCallback failed = {});
    // The error toast text of a failed download.
    static QString downloadFailureText(const DioError& error);
    // The share of the whole file that arrived, for a download's progress:
    // `received` bytes of a reply of `total` (as the reply announces its own
    // length), measured against the file's full size when a Content-Range
    // names it, so a reply that carries part of the file never reads as
    // all of it. In [0, 1]; nullopt while no size is known.
    static std::optional<double> receivedFraction(qint64 received, qint64 total, const QByteArray& contentRange);

    // A reply body held in memory (every reply but downloadFile's) larger
    // than this is refused: the request ends as an unclassified failure.
    static constexpr qint64 kMaxReplyBytes = 64LL * 1024 * 1024;
    void setMaxReplyBytes(qint64 bytes) { m_maxReplyBytes = bytes; }
    qint64 maxReplyBytes() const { return m_maxReplyBytes; }

    // Announces an expired sign-in ("tokenInvalid" on the event bus).
    void tokenInvalid();

    // A path is resolved against the HTTP base address of the run
    // environment; an absolute URL is used unchanged.
    static QUrl resolve(const QString& url);
    // The URL with the parameters added to its query, in key order.
    static QUrl withQuery(QUrl url, const QJsonObject& params);

    // What one exchange produced, before mapping.
    struct RawReply {
        int status = -1;
        QString statusMessage;
        QByteArray contentType;
        QByteArray contentRange;
        QByteArray body;
        std::optional<DioError> error;
        // The sign-in token the request carried (empty: none).
        QByteArray sentToken;
    };
    struct RawRequest {
        QNetworkRequest request;
        QByteArray verb = "GET";
        QByteArray body;
        class QHttpMultiPart* multipart = nullptr;
        int connectMs = 0;  // 0: none
        int receiveMs = 0;
        ProgressCallback downloadProgress;
        ProgressCallback uploadProgress;
        QIODevice* sink = nullptr;  // when set, the body goes here instead of into RawReply::body
        bool withInterceptor = true;
    };
    // The transport underneath every operation (used by the pulls as well).
    // A request that would carry the token to a plain-http host other than
    // this machine is not sent: it completes with a connection error.
    void send(RawRequest request, QObject* context, Completion<RawReply> done);

    // Maps a reply of the JSON API to its result (null for none); sets
    // decodingError when "data" was text that is not JSON.
    QJsonValue parseData(const RawReply& reply, const HttpOptions& options, bool* decodingError);
    // Logs a transport failure, toasts the network ones and calls `fail`.
    void formatError(const DioError& error, const HttpOptions& options);

private:
    explicit DioManager(QObject* parent = nullptr);
    void jsonCall(const QByteArray& verb, const QString& url, const QJsonObject& params, QObject* context,
                  Completion<QJsonValue> done, HttpOptions options, bool decodingIsNetworkFailure);
    RawRequest apiRequest(const QString& url) const;
    void refuse(RawRequest raw, QObject* context, Completion<RawReply> done);
    static std::optional<APIResponse> decodePull(UploadMaxTimeType type, const QByteArray& body, qint64* maxUpdateTime);

    QNetworkAccessManager m_nam;
    Timeouts m_timeouts;
    PullTimeSink m_pullTimeSink;
    qint64 m_maxReplyBytes = kMaxReplyBytes;
};
