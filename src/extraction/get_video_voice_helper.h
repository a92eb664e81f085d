#pragma once

#include "beans/content_bean.h"
#include "socket/socket_manager_util.h"
#include "utils/async.h"
#include "utils/observable.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

// How the extraction steps send a request: a channel's sendMessage, or a
// test's stand-in. The callback runs exactly once, guarded by `context`.
using ExtractionSend =
    std::function<void(const SendRequestModel& request, QObject* context, SocketManagerUtil::Callback callback)>;

// What the extraction steps change of the notes page's list.
class ExtractionPage {
public:
    virtual ~ExtractionPage() = default;
    // A task the server accepted: its note stands first and the list shows it.
    virtual void showNewest(const ContentBean& note) = 0;
    // The listed note of the same unique id takes this state.
    virtual void replace(const ContentBean& note) = 0;
    // The tag pane reads its tags again.
    virtual void reloadTags() = 0;
};

// Link extraction: a pasted link to a video, an audio or an article becomes
// a text note the server fills in. A task starts with "parse_task"; its
// note is stored only once the server accepted it, running ("isParse" 1).
// The server's result ("sync_parse", or the reply to "retry_parse") fills
// the note with the extracted text, files and tags and the note is sent
// with "update_content". At most kMaxRunning tasks of the user run at once.
//
// Every note it reads or writes is one of the signed-in user's. Results
// come from outside: their links are kept only as http or https, and their
// text stays content items, shown by the read-only note text.
class GetVideoVoiceHelper : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRunning = 3;
    static inline const QString kLimitText = QStringLiteral("任务已达上限");
    static inline const QString kOfflineText = QStringLiteral("网络异常，请稍后重试");
    static inline const QString kSameText = QStringLiteral("相同内容正在提取请稍等");
    static inline const QString kParseFailText = QStringLiteral("解析失败");
    static inline const QString kRetryFailText = QStringLiteral("重新解析失败");
    static inline const QString kCancelledText = QStringLiteral("取消解析成功");
    static inline const QString kCancelFailText = QStringLiteral("取消解析失败");
    static inline const QString kUpdateFailText = QStringLiteral("更新失败");
    static inline const QString kStoreFailText = QStringLiteral("保存失败，请重试");

    // `page` may be null: then nothing is listed, only stored and sent.
    GetVideoVoiceHelper(ExtractionSend send, std::unique_ptr<ExtractionPage> page, QObject* parent = nullptr);
    ~GetVideoVoiceHelper() override;

    // Sends over `channel`, which must outlive the helper.
    static ExtractionSend sendOver(SocketManagerUtil& channel);

    // Starts an extraction of the pasted text. `isLoading` is set at once;
    // `resultCallback` runs once: false when no task started, true when the
    // server accepted it (dropped once `dialog` is gone). Refusals are told
    // on `dialog`, or on `page` when the dialog has closed meanwhile.
    void extractVideo(const QString& text, QObject* page, QObject* dialog, Observable<bool>& isLoading,
                      Completion<bool> resultCallback);
    // Whether the user's running tasks have reached the limit.
    static bool loadingNum();
    // Whether the link of the text is being extracted already: a content
    // item of a running note equals it exactly.
    static bool checkIsParse(const QString& text);
    // Builds the waiting note of the operations and starts its task. The
    // note is stored first: one the database refuses is neither sent nor
    // listed ("保存失败，请重试", the result false), and one whose task the
    // server refuses is taken out again. Its refusals are told on
    // `context`, or on `fallback` once that is gone.
    void insertTextAndSave(const QJsonArray& ops, QObject* context, Completion<bool> resultCallback,
                           QObject* fallback = nullptr);
    void executeParseTask(ContentBean note, QObject* context, Completion<bool> resultCallback,
                          QObject* fallback = nullptr);

    // The strip of a failed or cancelled note asks again; nothing at the limit.
    void reParseTask(ContentBean note, QObject* context);
    // A running task is called off (after the user confirmed).
    void cancelParseTask(ContentBean note, QObject* context);
    // The strip of a failed or cancelled note is closed for good.
    void dismissStrip(ContentBean note);

    // Applies a result to the user's note of its "unique_id", stores it and
    // sends it; the note, or none when no such note is stored. `time` is the
    // push time as the caller has it; the note is stamped with the clock.
    std::optional<ContentBean> syncParse(const QJsonObject& result, qint64 time);
    // The push handlers' form.
    void syncParse(const QJsonObject& result, qint64 time, QObject* context,
                   Completion<std::optional<ContentBean>> done);

    // The tag links of a result: one map per distinct name, first seen
    // first, each {"action": 1, "create_time", "name", "unique_id"}.
    static QList<QVariantMap> tagMaps(const QStringList& names, const QString& uniqueId, qint64 now);
    // Sends the applied note ("update_content") with its new tag links.
    void upDataContentText(const ContentBean& note, const QList<QVariantMap>& tags);

private:
    void send(const QString& event, const QJsonObject& payload, SocketManagerUtil::Callback callback,
              const QString& idPrefix = QString());
    void showNewest(const ContentBean& note);
    void replaceListed(const ContentBean& note);
    // Writes the columns of the user's note and lists the stored note.
    bool storeFields(const ContentBean& note, const QVariantMap& values);
    void onContentReply(const ContentBean& note, QList<QVariantMap> tags, const SendResponseModel& reply);

    ExtractionSend m_send;
    std::unique_ptr<ExtractionPage> m_page;
};
