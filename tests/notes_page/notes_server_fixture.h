#pragma once

#include "../transport/transport_fixture.h"

#include "beans/content_bean.h"
#include "beans/tag_list.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "pages/content/widget/content_controller.h"
#include "socket/socket_manager_util.h"

#include <QMap>
#include <QStringList>

namespace test {

// The notes page against the development server: the server's user signed
// in here, a database of their own, a network, and the note pull times the
// controller stores collected instead of written.
class NotesServerTest : public TransportTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A local tag row with its pending state (action 2 unless in step).
    void localTag(const QString& name, qint64 updateTime, UploadStatusType state);
    // Server notes n0000.. created and updated at 1711334300 + i.
    void putNotes(int count);
    // Runs one tag pull to its end: the pane reload that closes it.
    void pullTags(ContentController& c);
    void pullNotes(ContentController& c, qint64 since);
    // Opens the client's channel as `device` and waits for its first
    // answered ping, which marks it connected.
    void connectClient(SocketManagerUtil& client, const char* device);

    qint64 storedNotes() const;
    // The pull_align_time of every note pull request the server saw, as page@time.
    QStringList alignTimes() const;
    // Local tag rows: name -> update time.
    QMap<QString, qint64> storedTags() const;
    // How many "subscribe" frames the server received.
    int subscribes() const;

    QStringList storedNoteTimes;
};

}  // namespace test
