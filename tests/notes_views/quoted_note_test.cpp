/*
 * Stores notes in a notes database under the test root, opens them by id through QuotedNoteOpener,
 * and checks what the user gets: a viewer page in the window's overlay or a toast. The fixture
 * signs in one user, opens the database and replaces the HTTP and toast hooks with recorders, so
 * each test can also check that nothing was sent or said. The cases turn on who owns the note,
 * whether anyone is signed in, and the note's status.
 */
#include "views/views_fixture.h"

#include "beans/content_bean.h"
#include "config/global.h"
#include "config/user_info_manager.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "pages/content/widget/card/quote_list_toast.h"
#include "pages/content/widget/card/show_note_info.h"
#include "point/send_point_manager.h"
#include "utils/app_storage_util.h"
#include "utils/toast_util.h"
#include "widget/common/show_base_page.h"

#include "widget/build_text/build_text.h"

#include <QLabel>

namespace {

const QString kUser = QStringLiteral("u1");
const QString kOther = QStringLiteral("u2");

class QuotedNoteTest : public test::ViewsTest {
protected:
    // The base SetUp runs first, before root() is used for the database path and before any test
    // reaches for the window.
    void SetUp() override {
        test::ViewsTest::SetUp();
        UserInfo user;
        user.userId = kUser;
        ASSERT_TRUE(UserInfoManager::saveUserInfo(user));
        ASSERT_TRUE(DBManager::instance().openAt(root() + QStringLiteral("/notes.db")));
        SendPointManager::setHttpGet([this](const QString& path) { gets << path; });
        ToastExt::setPresenter([this](const QString& text, QObject*, Completion<QString> done) {
            toasts << text;
            // Completes the toast at once, since no real toast is on screen to finish later; code
            // waiting for it can then go on.
            if (done) done(QString());
        });
    }
    void TearDown() override {
        // The hook captures this fixture, so it is removed before the fixture goes away.
        SendPointManager::setHttpGet(nullptr);
        DBManager::instance().close();
        UserInfoManager::forgetCache();
        test::ViewsTest::TearDown();
    }
    // A failed ASSERT in here marks the test as failed but returns only from this helper; the
    // calling test runs on.
    static void store(const QString& owner, const QString& uniqueId, const QString& text, qint64 status = 1) {
        ContentBean note;
        // Both ids get the same value, so the tests hold whichever of the two a lookup uses.
        note.id = note.uniqueId = uniqueId;
        note.userId = owner;
        ContentItem item;
        item.insert = text;
        note.content = {item};
        note.type = QStringLiteral("text");
        note.createTime = note.updateTime = 1700000000;
        note.status = status;
        ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, note.toDBJson()));
    }
    // The viewer on screen, or nullptr.
    ShowNoteInfo* shownViewer() {
        // Exactly one page must be open: none, two, or a page with other content all give nullptr.
        const auto pages = test::entriesOf<ShowBasePage>(m_host);
        return pages.size() == 1 ? qobject_cast<ShowNoteInfo*>(pages.first()->content()) : nullptr;
    }
    QStringList gets;
    QStringList toasts;
};

TEST_F(QuotedNoteTest, StoredNoteOpensInTheViewer) {
    // The stored text ends in a newline, which the text read back from the viewer must not have.
    store(kUser, QStringLiteral("q1"), QStringLiteral("被引用的<b>笔记</b>\n"));
    QuotedNoteOpener::open(QStringLiteral("q1"), m_window.get());

    ShowNoteInfo* viewer = shownViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->note().uniqueId, QStringLiteral("q1"));
    ASSERT_NE(viewer->textView(), nullptr);
    // The note's text is shown as it stands, never read as markup.
    EXPECT_EQ(viewer->textView()->document()->toPlainText(), QStringLiteral("被引用的<b>笔记</b>"));
    EXPECT_TRUE(isDetailViewOpen);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(gets.isEmpty()) << "the quote's tap reports the usage event, the opener does not";

    // A tap on the card is not a tap beside it.
    test::click(viewer);
    flush();
    EXPECT_EQ(shownViewer(), viewer);
    // The viewer listens for this event on the shared bus; closing it must also put the global
    // isDetailViewOpen flag back to false.
    eventBus().emit(QStringLiteral("closeDialog"));
    flush();
    EXPECT_EQ(shownViewer(), nullptr);
    EXPECT_FALSE(isDetailViewOpen);
}

TEST_F(QuotedNoteTest, MissingNoteSaysTheQuoteIsGone) {
    const struct {
        const char* name;
        const char* otherOwnerId;  // a note of that id stored for another user
        const char* quoted;
    } cases[] = {
        {"deleted", nullptr, "gone"},
        {"another user's note", "shared", "shared"},
        {"empty id", nullptr, ""},
    };
    // All rows share one database and one pair of recorders. The lists are emptied each round
    // because exactly one toast is expected per row, not a growing list.
    for (const auto& c : cases) {
        toasts.clear();
        gets.clear();
        if (c.otherOwnerId) store(kOther, QString::fromLatin1(c.otherOwnerId), QStringLiteral("别人的笔记"));
        QuotedNoteOpener::open(QString::fromLatin1(c.quoted), m_window.get());
        EXPECT_EQ(shownViewer(), nullptr) << c.name;
        EXPECT_EQ(toasts, QStringList{QStringLiteral("引用内容已删除，无法查看")}) << c.name;
        EXPECT_TRUE(gets.isEmpty()) << c.name;
    }
}

TEST_F(QuotedNoteTest, SameIdOfTwoUsersShowsTheSignedInUsersNote) {
    // The other user's note goes in first for both ids, so a lookup by id that took the earliest
    // row would return the wrong owner. The second store must succeed too: an id is unique per
    // user, not across the table.
    store(kOther, QStringLiteral("shared"), QStringLiteral("别人的笔记"));
    store(kUser, QStringLiteral("shared"), QStringLiteral("我的笔记"));
    store(kOther, QStringLiteral("shared2"), QStringLiteral("别人的笔记"));
    store(kUser, QStringLiteral("shared2"), QStringLiteral("我的另一条"));
    for (const char* id : {"shared", "shared2"}) {
        const auto note = QuotedNoteOpener::findQuoted(QString::fromLatin1(id));
        ASSERT_TRUE(note) << id;
        EXPECT_EQ(note->userId, kUser) << id;
    }
    QuotedNoteOpener::open(QStringLiteral("shared"), m_window.get());
    ASSERT_NE(shownViewer(), nullptr);
    EXPECT_EQ(shownViewer()->textView()->document()->toPlainText(), QStringLiteral("我的笔记"));
}

TEST_F(QuotedNoteTest, NobodySignedInFindsNothing) {
    store(kUser, QStringLiteral("q1"), QStringLiteral("我的笔记"));
    // Signing out comes after the store, so the row is there and a match on id alone would still
    // find it.
    UserInfoManager::clear();
    ASSERT_TRUE(UserInfoManager::getUserId().isEmpty());
    QuotedNoteOpener::open(QStringLiteral("q1"), m_window.get());
    EXPECT_EQ(shownViewer(), nullptr);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("引用内容已删除，无法查看")});
}

TEST_F(QuotedNoteTest, NoteInTheRecycleBinShowsTheEmptyFrame) {
    // Status 2 marks the note as binned. Unlike a missing note it is still found, so the viewer
    // opens without a text view and no toast is shown.
    store(kUser, QStringLiteral("binned"), QStringLiteral("回收站里的笔记"), 2);
    QuotedNoteOpener::open(QStringLiteral("binned"), m_window.get());
    ShowNoteInfo* viewer = shownViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->textView(), nullptr);
    EXPECT_TRUE(toasts.isEmpty());
}

}  // namespace
