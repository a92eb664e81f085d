#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class DevServer;

// Related notes on the development server. "get_relates" {"unique_id",
// "message"} is taken at once (code 200, the request id as content); after
// delayMs on the installed clock the result is pushed as "sync_relates"
// under the request's id: the unique ids of the user's other notes whose
// text shares a word of the message, most shared words first, at most 10.
// A result without any id is not pushed (the client then waits in vain).
//
// Control route: POST /__control/relates {delay_ms, code, push, ids} (each
// when given): the delay, the reply code of the next requests (200 takes
// them; any other refuses them without a push), whether results are
// pushed at all, and a fixed list of ids to push instead of the search
// (an empty list goes back to the search).
class DevRelates : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultDelayMs = 1000;
    static constexpr int kMaxResults = 10;

    explicit DevRelates(DevServer& server, QObject* parent = nullptr);

    void setDelayMs(int ms) { m_delayMs = ms; }
    void setReplyCode(int code) { m_code = code; }
    void setPush(bool push) { m_push = push; }
    void setFixedIds(const QStringList& ids) { m_fixed = ids; }

    // The ids the search finds for a message of the user, the source left out.
    QStringList relatedIds(const QString& userId, const QString& sourceId, const QString& message) const;

private:
    DevServer& m_server;
    int m_delayMs = kDefaultDelayMs;
    int m_code = 200;
    bool m_push = true;
    QStringList m_fixed;
};
