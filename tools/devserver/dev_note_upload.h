#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

class DevServer;

// "upload_block" of the development server, one note per unique id: the
// first upload of a note stores it with the server's update time; a repeated
// upload of the same note (a client that never saw the reply, and may have
// edited the note since) replaces the stored form and is answered like the
// first, with code 200 and the note's "unique_id" and new "update_time".
class DevNoteUpload : public QObject {
    Q_OBJECT
public:
    explicit DevNoteUpload(DevServer& server, QObject* parent = nullptr);

    // The connection of the next upload is dropped once the note is stored,
    // before its reply can leave (together with a garbled reply fault).
    void dropConnectionAfterNextStore() { m_dropAfterStore = true; }

    // How often a note was stored as new (at most once) and how often it was sent.
    int stored(const QString& uniqueId) const { return m_stored.value(uniqueId); }
    int received(const QString& uniqueId) const { return m_received.value(uniqueId); }
    // The stored note, in the form the note pull serves.
    QJsonObject note(const QString& userId, const QString& uniqueId) const;

private:
    QJsonObject handle(const QString& userId, const QJsonObject& frame);

    DevServer& m_server;
    QHash<QString, int> m_stored;
    QHash<QString, int> m_received;
    bool m_dropAfterStore = false;
};
