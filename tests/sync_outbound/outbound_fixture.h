#pragma once

#include "dev_note_upload.h"
#include "dev_object_store.h"
#include "transport_fixture.h"

#include "offline/offline_data.h"
#include "socket/socket_manager_util.h"

#include <QStringList>
#include <memory>

class ContentBean;

namespace test {

// The development server with its object store and note upload, a fresh
// database, the signed-in user and the client's private key in a settings
// file; the server knows the public half.
class OutboundTest : public TransportTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A file in the signed-in user's own folder (the only place the replay
    // takes files from unless the user picked them).
    QString writeAppFile(const QString& name, const QByteArray& bytes);

    // A manual clock and a channel of our own, connected to the server.
    void connectChannel();
    // Moves the clock on in heartbeat steps, letting the network work, until
    // the condition holds (false when maxMs passed first).
    bool advanceUntil(const std::function<bool()>& condition, qint64 maxMs = 60'000);

    // A note as the composer stores it while offline: row, tag link and,
    // when given, one local file with its file row.
    ContentBean writeOfflineNote(const QString& uniqueId, const QByteArray& fileBytes = {},
                                 const QString& type = QStringLiteral("textAndImage"));
    QVariantMap noteRow(const QString& uniqueId) const;
    QVariantMap fileRow(const QString& uniqueId) const;
    QVariantMap tagRow(const QString& name) const;

    // One offline replay run; answers once every sent note has its reply (or
    // the clock limit passed, which a test then notices in its checks).
    void replay(qint64 replyWithinMs = 45'000);
    // The frames of these events the server received, for one note when a
    // unique id is given.
    int frames(const QStringList& events, const QString& uniqueId = {}) const;

    std::unique_ptr<OfflineData> offline;

    std::unique_ptr<ScopedManualClock> clock;
    std::unique_ptr<SocketManagerUtil> channel;

    std::unique_ptr<DevObjectStore> objectStore;
    std::unique_ptr<DevNoteUpload> noteUpload;
};

}  // namespace test
