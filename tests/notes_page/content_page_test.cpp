#include "notes_server_fixture.h"

#include "beans/upload_block.h"
#include "pages/content/content_page.h"
#include "pages/content/widget/content_list/content_list.h"
#include "pages/content/widget/content_list/note_list_delegate.h"
#include "pages/content/widget/content_list/note_list_model.h"
#include "pages/content/widget/content_list_controller.h"
#include "socket/scoket_hepper.h"
#include "socket/socket_servers.h"
#include "support/manual_clock.h"
#include "utils/service_registry.h"

#include <QJsonArray>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

// The notes page as the program shows it at "/home", on the process's own
// channel, against the development server.
class ContentPageTest : public test::NotesServerTest {
protected:
    void TearDown() override {
        page.reset();
        SocketServers::closeSocket();
        NotesServerTest::TearDown();
    }
    ContentList* list() const { return page->list(); }
    NoteListModel* model() const { return list()->noteModel(); }
    QStringList rows() const {
        QStringList out;
        for (int r = 0; r < model()->rowCount(); ++r) out << model()->index(r).data(NoteListModel::KeyRole).toString();
        return out;
    }
    static QStringList serverKeys(int from, int to) {
        QStringList out;
        for (int i = from; i <= to; ++i) out << QString("n%1").arg(i, 4, 10, QChar('0'));
        return out;
    }
    QRect cardOf(const QString& key) const {
        const int row = model()->rowOf(key);
        return NoteListDelegate::cardRect(list()->visualRect(model()->index(row)), row);
    }

    test::ScopedManualClock clock;
    std::unique_ptr<ContentPage> page;
};

TEST_F(ContentPageTest, TheNotesPageListsTheServersNotesAndShowsAPushedNoteAtTheBottom) {
    putNotes(45);
    page = std::make_unique<ContentPage>();
    page->resize(800, 700);
    page->show();
    auto* controller = ServiceRegistry::find<ContentController>();
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(ServiceRegistry::find<ContentListController>(), nullptr);

    // The page opened the process's channel; its first answered ping marks it connected.
    SocketManagerUtil& channel = SocketManagerUtil::instance();
    ASSERT_TRUE(waitUntil([&] { return channel.isChannelOpen(); }));
    channel.heartbeat(false);
    ASSERT_TRUE(waitUntil([&] { return storedNotes() == 45 && controller->isSubscribed && !controller->isPulling; }));
    clock.clock.advance(200);  // the reload after the pull
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == 20; }));

    // Newest at the bottom, older notes above, the list at its newest end.
    EXPECT_EQ(rows(), serverKeys(25, 44));
    QScrollBar* bar = list()->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return list()->paintedFrames() > 0 && bar->value() == bar->maximum(); }));
    EXPECT_EQ(list()->visualRect(model()->index(19)).bottom(), list()->viewport()->height() - 1);

    // Older rows come above and the cards in view stay where they are.
    bar->setValue(300);
    const QModelIndex top = list()->indexAt(QPoint(10, 0));
    const QString topKey = top.data(NoteListModel::KeyRole).toString();
    const int topCard = cardOf(topKey).top();
    bar->setValue(bar->value() - 240);  // near the oldest listed note
    const int expected = topCard + 240;
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == 40; }));
    ASSERT_TRUE(waitUntil([&] { return cardOf(topKey).top() == expected; }, 1000)) << cardOf(topKey).top() << " vs " << expected;
    EXPECT_EQ(rows().mid(0, 20), serverKeys(5, 24));

    // A second client writes a note: it is pushed here and shows at the bottom.
    SocketManagerUtil other;
    connectClient(other, "device-0002");
    UploadBlock block;
    block.uniqueId = QStringLiteral("pushed-1");
    block.content = QJsonArray{QJsonObject{{"insert", "from the other device\n"}}};
    block.status = 1;
    block.createTime = 1711400000;
    std::optional<int> reply;
    other.sendMessage(ScoketHepper::getSendRequestModel(QStringLiteral("upload_block"), "edit", block.toJsonText()), &owner,
                      [&](const SendResponseModel& r) { reply = r.code; });
    ASSERT_TRUE(waitUntil([&] { return reply && model()->rowCount() == 41; }));
    EXPECT_EQ(*reply, 200);
    EXPECT_EQ(rows().last(), QStringLiteral("pushed-1"));
    ASSERT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }));
    EXPECT_EQ(list()->visualRect(model()->index(40)).bottom(), list()->viewport()->height() - 1);
    EXPECT_EQ(model()->index(40).data().toString(), QStringLiteral("from the other device"));

    // The page's end takes its controllers with it.
    page.reset();
    EXPECT_EQ(ServiceRegistry::find<ContentController>(), nullptr);
    EXPECT_EQ(ServiceRegistry::find<ContentListController>(), nullptr);
}

}  // namespace
