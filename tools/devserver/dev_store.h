#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

struct sqlite3;

// The development server's state: users, tokens, notes, tags and a journal of
// what it received. One SQLite database, in memory unless a file is given.
class DevStore {
public:
    DevStore();
    ~DevStore();
    DevStore(const DevStore&) = delete;
    DevStore& operator=(const DevStore&) = delete;

    // ":memory:" or a file path. Returns false with the SQLite message logged.
    bool open(const QString& path);

    // A user account. Its SMS codes are not part of it: they live in memory
    // (DevSignIn), never in the file.
    struct User {
        QString userId;
        QString phone;
        QString nameSpace;
        QString userName;
        QString avatar;
        qint64 registerTime = 0;
    };
    bool putUser(const User& user);
    std::optional<User> user(const QString& userId) const;
    // The account of a phone number (the oldest when several share it).
    std::optional<QString> userIdByPhone(const QString& phone) const;

    enum class TokenState { unknown, valid, expired };
    bool putToken(const QString& token, const QString& userId, bool expired = false);
    TokenState tokenState(const QString& token, QString* userId = nullptr) const;

    // A note or tag as its JSON object; keyed by "unique_id" or "name".
    bool putNote(const QString& userId, const QJsonObject& note);
    bool putTag(const QString& userId, const QJsonObject& tag);
    bool removeTag(const QString& userId, const QString& name);
    // The object store's files, kept with the rest so that a restarted
    // server still serves every address it handed out.
    bool putObject(const QString& key, const QByteArray& bytes);
    std::optional<QByteArray> object(const QString& key) const;
    int objectCount() const;
    // Rows updated at or after `since`, oldest first, at most `limit`, after
    // skipping `offset`.
    QJsonArray notes(const QString& userId, qint64 since, int offset, int limit) const;
    QJsonArray tags(const QString& userId, qint64 since, int offset, int limit) const;

    struct Received {
        QString channel;  // "api", "store" or "ws"
        QString method;
        QString path;     // path and query, or the frame's event
        QJsonObject headers;
        QByteArray body;
    };
    void record(const Received& r);
    QList<Received> received(const QString& channel = QString()) const;
    void clearReceived();

private:
    bool exec(const char* sql);
    bool hasColumn(const char* table, const char* column) const;
    bool putPayload(const char* table, const QString& userId, const QString& key, const QJsonObject& payload);
    QJsonArray payloads(const char* table, const QString& userId, qint64 since, int offset, int limit) const;
    sqlite3* m_db = nullptr;
};
