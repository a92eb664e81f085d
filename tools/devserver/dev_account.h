#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class DevServer;

// The account routes of the development server. "/v1/user/logout" (POST)
// ends the token it was sent with; "/v1/user/unregister" (POST) ends it too
// and marks the account removed. The WebSocket request "update_user_info"
// {"unique_id", "name"?, "avatar"?} stores the name and the avatar that are
// present in the user's record and answers 200.
//
// Control route: POST /__control/account {"logout", "unregister",
// "update_user_info"}, each a code (when given): a non-zero code makes every
// later request of that kind fail with it (the HTTP ones in their envelope,
// the WebSocket one as the reply's code) and changes nothing; 0 lets them
// succeed again.
class DevAccount : public QObject {
    Q_OBJECT
public:
    explicit DevAccount(DevServer& server, QObject* parent = nullptr);

    // kind: "logout", "unregister" or "update_user_info"; 0: succeed.
    void setFailure(const QString& kind, int code);
    bool isRemoved(const QString& userId) const { return m_removed.contains(userId); }
    int logouts() const { return m_logouts; }

private:
    DevServer& m_server;
    QHash<QString, int> m_failures;
    QSet<QString> m_removed;
    int m_logouts = 0;
};
