#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class DevServer;

// Link extraction on the development server. "parse_task" {"unique_id",
// "content"} takes the first http(s) link of the content, keeps the note
// (so its later "update_content" is accepted; a new one goes to the user's
// other connections as "sync_insert_block", "share_parse_task_status" 1)
// and answers 200; the task
// then finishes after delayMs on the installed clock (unless held) with a
// made-up result pushed as "sync_parse" to the user's connections: the
// link's text with a #tag and one video file, or, for a link containing
// one of the failing texts, a result without files or text. "retry_parse"
// {"unique_id", "url"} starts a known note's task again; "cancel_parse"
// {"unique_id"} calls off a running one (a task not running is refused).
//
// Control route: POST /__control/parse {fail: [texts], hold, delay_ms}
// (each when given) and POST /__control/parse-finish {unique_id}.
class DevParse : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultDelayMs = 1500;

    explicit DevParse(DevServer& server, QObject* parent = nullptr);

    void setFailing(const QStringList& texts) { m_failing = texts; }
    // While held, tasks wait for finish().
    void setHold(bool hold) { m_hold = hold; }
    void setDelayMs(int ms) { m_delayMs = ms; }
    // Pushes the running task's result now; false when none runs.
    bool finish(const QString& uniqueId);
    bool isRunning(const QString& uniqueId) const { return m_running.contains(uniqueId); }

    // Told after a finished task's result was stored in its note (before
    // its push): a test tracing every stored value to what wrote it.
    void setResultListener(std::function<void(const QString& userId, const QString& uniqueId)> listener) {
        m_onResult = std::move(listener);
    }

    // The result the task of `link` gets; `fileBase` prefixes its file's link.
    QJsonObject resultFor(const QString& uniqueId, const QString& link, const QString& fileBase) const;

private:
    struct Task {
        QString userId;
        QString link;
        int run = 0;  // tells a restarted task from the one a timer was set for
    };
    QJsonObject onParseTask(const QString& userId, const QJsonObject& frame);
    QJsonObject onRetry(const QString& userId, const QJsonObject& frame);
    QJsonObject onCancel(const QString& userId, const QJsonObject& frame);
    void start(const QString& uniqueId, const QString& userId, const QString& link);
    void storeResult(const QString& userId, const QString& uniqueId, const QJsonObject& result);

    DevServer& m_server;
    QHash<QString, Task> m_running;
    QHash<QString, QString> m_links;  // every note's link, for its retries
    QStringList m_failing;
    bool m_hold = false;
    int m_delayMs = kDefaultDelayMs;
    int m_runs = 0;
    std::function<void(const QString&, const QString&)> m_onResult;
};
