#pragma once

#include "dev_ai_chat.h"
#include "transport_fixture.h"

#include "ai_helper/ai_helper_controller.h"
#include "socket/socket_manager_util.h"

#include <QJsonObject>
#include <QList>
#include <memory>

namespace test {

// A note row of the user (status 1 live, 2 in the recycle bin).
void storeAiNote(const QString& uniqueId, const QString& userId, qint64 status = 1);
// The first value of the first row of a query; -1 when it has none.
qint64 countRows(const QString& sql, const QVariantList& values = {});

// The signed-in server user with a database of their own, a network and a
// manual clock: the AI tables can be read and written.
class AiTablesTest : public DataRootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static constexpr const char* kUser = "u1";
    static void storeNote(const QString& uniqueId, qint64 status = 1, const QString& userId = kUser) {
        storeAiNote(uniqueId, userId, status);
    }
    static qint64 count(const QString& sql, const QVariantList& values = {}) { return countRows(sql, values); }
    ScopedManualClock clock{1'711'000'000'000};
};

// The chat controller against the development server over a channel of its
// own. The heartbeat never ticks by itself (the tests run it), so the clock
// moves only for the server's pieces.
class AiChatTest : public TransportTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A started controller (onInit) on the test's channel.
    std::unique_ptr<AiHelperController> startController();
    // The requests of the event that the server received, in order.
    QList<QJsonObject> requests(const QString& event) const;
    // Waits until the server has seen n requests of the event.
    bool waitRequests(const QString& event, int n) const;
    // A round trip on the channel: every frame sent before it has arrived.
    void roundTrip();
    // Moves the clock by one piece interval and waits for the piece.
    void nextPiece(const std::function<bool()>& arrived);
    // Asks and waits for the reply that carries the answer.
    std::shared_ptr<AiMsgModel> askAndWaitForAnswer(const QString& question);
    // Streams the pending answer to its end.
    void streamToEnd();
    void setOnline(bool online);
    // The stored messages of the dialogue shown.
    QList<AiMsgModel> storedMessages() const;
    static QString storedText(const QList<AiMsgModel>& messages);

    std::unique_ptr<ScopedManualClock> clock;
    std::unique_ptr<SocketManagerUtil> channel;
    std::unique_ptr<DevAiChat> aiChat;
    std::unique_ptr<AiHelperController> controller;
};

}  // namespace test
