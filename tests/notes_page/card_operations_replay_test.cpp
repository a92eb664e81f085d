#include "outbound_fixture.h"

#include "config/global.h"
#include "connectivity/connectivity_manager.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "offline/offline_data.h"
#include "offline/sending_notes.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list_controller.h"

#include <gtest/gtest.h>

namespace {

using test::waitUntil;

class CardOperationsReplayTest : public test::OutboundTest {
protected:
    void SetUp() override {
        OutboundTest::SetUp();
        ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    }
    void TearDown() override {
        vm.reset();
        offline.reset();
        ConnectivityManager::getInstance().update({QStringLiteral("none")});
        OutboundTest::TearDown();
    }
    std::unique_ptr<OfflineData> offline;
    std::unique_ptr<ContentListController> vm;
};

// A replay run has read its notes and waits on the first one's picture when
// the user deletes a later note: the run goes on without it.
TEST_F(CardOperationsReplayTest, ANoteDeletedWhileAReplayRunsIsNotSentByIt) {
    connectChannel();
    writeOfflineNote("with-picture", "picture bytes");
    const ContentBean doomed = writeOfflineNote("doomed");
    DevHttpFault slowToken;
    slowToken.pathPrefix = "/v1/getUploadToken";
    slowToken.remaining = 1;
    slowToken.delayMs = 1000;
    server->addHttpFault(slowToken);

    offline = std::make_unique<OfflineData>(*channel);
    bool sent = false;
    offline->uploadNewData(&owner, [&] { sent = true; });
    ASSERT_TRUE(waitUntil([&] { return SendingNotes::contains("with-picture"); }));

    vm = std::make_unique<ContentListController>(nullptr, nullptr, channel.get());
    vm->contentOperation(doomed, "delete", nullptr);
    EXPECT_TRUE(noteRow("doomed").isEmpty());
    EXPECT_TRUE(DBActionHelper::findOrcondition(DbTables::blockTag, {{"unique_id", "doomed"}}).isEmpty());

    // The token request is held by the server until the clock passes its delay.
    const auto tokenAsked = [&] {
        for (const auto& r : server->store().received("api"))
            if (r.path.startsWith("/v1/getUploadToken")) return true;
        return false;
    };
    ASSERT_TRUE(waitUntil(tokenAsked));
    clock->clock.advance(1000);
    // The held reply still travels over a real socket: the clock must not
    // move on before it arrives, or the client's own time-out fires first.
    EXPECT_TRUE(waitUntil([&] { return noteUpload->stored("with-picture") == 1; }));
    ASSERT_TRUE(advanceUntil([&] { return sent && SendingNotes::count() == 0; }));
    EXPECT_EQ(noteUpload->stored("with-picture"), 1);
    EXPECT_EQ(noteUpload->stored("doomed"), 0) << "a deleted note never reaches the server";
}

}  // namespace
