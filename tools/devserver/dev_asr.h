#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

class DevObjectStore;
class DevServer;

// Speech to text on the development server. "audio_asr" {"unique_id" (the
// file id), "category", "path" (the object's key)} is answered 200 at once;
// after delayMs on the installed clock (unless held) the user's connections
// get "sync_audio_asr" with the file id as request id: code 100 and a
// transcript made up from the stored WAV ("语音时长约 N 秒"), or, when
// failing, the failure code with its message (which may be empty). A file
// that is not in the store, or not a WAV file, fails with 404.
//
// Control route: POST /__control/asr {refuse, fail, code, message, hold,
// delay_ms} (each when given) and POST /__control/asr-finish {unique_id}.
class DevAsr : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultDelayMs = 1000;
    static constexpr int kFailCode = 500;

    // `store` null: every file counts as missing.
    DevAsr(DevServer& server, DevObjectStore* store, QObject* parent = nullptr);

    // Refused tasks are answered with code 500 and never pushed.
    void setRefuse(bool refuse) { m_refuse = refuse; }
    void setFail(bool fail, const QString& message = QString(), int code = kFailCode);
    void setHold(bool hold) { m_hold = hold; }
    void setDelayMs(int ms) { m_delayMs = ms; }
    // Pushes the result of a held (or waiting) task now; false when none.
    bool finish(const QString& fileId);
    bool isRunning(const QString& fileId) const { return m_running.contains(fileId); }
    int requests() const { return m_requests; }

    // The made-up transcript of a stored recording; empty when it is not a WAV file.
    static QString transcriptFor(const QByteArray& wav);

private:
    struct Task {
        QString userId;
        QString path;
        int run = 0;
    };
    QJsonObject onAudioAsr(const QString& userId, const QJsonObject& frame);

    DevServer& m_server;
    DevObjectStore* m_store;
    QHash<QString, Task> m_running;
    bool m_refuse = false;
    bool m_fail = false;
    int m_failCode = kFailCode;
    QString m_failMessage;
    bool m_hold = false;
    int m_delayMs = kDefaultDelayMs;
    int m_runs = 0;
    int m_requests = 0;
};
