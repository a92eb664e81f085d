/*
 * Runs the AI table helper on a real SQLite database: dialogues, messages, the links from answers
 * to notes, and their removal. Tests build records with small factories, write them through
 * tables() and read them back through its queries or a plain count. User "u1" is signed in, and
 * rows of "u2" show that queries and deletions stay within one user. Two tests go further, one
 * opening a file with an older table layout and one looking up the chat controller in the service
 * registry.
 */
#include "ai_fixture.h"

#include "ai_helper/ai_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "db/sqlite_db.h"
#include "utils/service_registry.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

const AiActionHelper& tables() { return AiActionHelper::instance(); }

// The factories only build records; answer() also stores what it builds.
class AiTablesTest : public test::AiTablesTest {
protected:
    // By default there is no title and no update time, which makes the dialogue an untitled one
    // that the history leaves out.
    static AiChatModel dialogue(const QString& id, const QString& title = {}, std::optional<qint64> updatedAt = {},
                                qint64 createdAt = 100) {
        AiChatModel d;
        d.uniqueId = id;
        d.userId = kUser;
        d.title = title;
        d.createdAt = createdAt;
        d.updatedAt = updatedAt;
        return d;
    }
    // sendMsg makes up an id of its own; the fixed one replaces it in both fields, so a question
    // still names itself as its exchange.
    static AiMsgModel message(const QString& id, const QString& dialogueId, const QString& text = "x") {
        AiMsgModel m = AiMsgModel::sendMsg(dialogueId, text);
        m.uniqueId = m.aiChatId = id;
        return m;
    }
    // An answer in the dialogue that relates the notes.
    static void answer(const QString& id, const QString& dialogueId, const QStringList& notes) {
        // Goes through responseMsg as a server reply does, so the answer and its note links are
        // stored by the helper itself.
        SyncAiChatModel reply;
        AiMsgModel a = message(id, dialogueId, "answer " + id);
        a.sendId = "0";
        reply.chat = a;
        reply.relates = notes;
        ASSERT_TRUE(tables().responseMsg(reply));
    }
    static QStringList ids(const QList<AiChatModel>& list) {
        QStringList out;
        for (const AiChatModel& d : list) out << d.uniqueId;
        return out;
    }
    static QStringList noteIds(const std::optional<QList<ContentBean>>& notes) {
        QStringList out;
        if (notes)
            for (const ContentBean& n : *notes) out << n.uniqueId;
        return out;
    }
    // The database file the manager opens by itself once it is closed.
    static bool defaultFileExists() { return QFile::exists(DBManager::databasePath()); }
};

TEST_F(AiTablesTest, EmptyListsRunNoStatement) {
    DBManager::instance().close();
    ASSERT_FALSE(defaultFileExists());
    EXPECT_FALSE(tables().insertList({}));
    EXPECT_FALSE(tables().deleteMsg({}));
    EXPECT_TRUE(tables().queryNoteList({}).isEmpty());
    EXPECT_FALSE(defaultFileExists()) << "any statement would have opened the database";
}

TEST_F(AiTablesTest, ADialogueIsStoredOnceAndTheUntitledOneIsFound) {
    ASSERT_TRUE(tables().insertList({dialogue("d1", "有标题").toDBJson()}));
    // The only stored dialogue has a title, so there is no current one.
    EXPECT_FALSE(tables().queryCurDialogue());
    ASSERT_TRUE(tables().insertList({dialogue("d2").toDBJson(), dialogue("d3", "").toDBJson()}));
    // A null title and an empty one both count as untitled; of d2 and d3 the one stored first is
    // returned.
    EXPECT_EQ(tables().queryCurDialogue()->uniqueId, "d2");

    AiChatModel again = dialogue("d2", "changed");
    // d4 is valid and comes first in the list, so its absence afterwards shows that the clash on
    // d2 undid the whole call.
    EXPECT_FALSE(tables().insertList({dialogue("d4").toDBJson(), again.toDBJson()})) << "d2 is stored already";
    EXPECT_EQ(count("SELECT COUNT(*) FROM TABLE_AI_CHAT_DIALOGUE WHERE unique_id = 'd4'"), 0) << "all or nothing";
    // The refused row must not have overwritten the stored one with its title "changed".
    EXPECT_TRUE(tables().queryCurDialogue()->title.isEmpty());

    // Another user's untitled dialogue is not this user's.
    AiChatModel other = dialogue("o1");
    other.userId = "u2";
    ASSERT_TRUE(tables().insertList({other.toDBJson()}));
    EXPECT_EQ(tables().queryCurDialogue()->uniqueId, "d2");
}

TEST_F(AiTablesTest, RowsNamingAnyOtherColumnAreRefused) {
    QVariantMap row = dialogue("d1").toDBJson();
    // Column names become part of the statement and cannot be bound like values, so a key that is
    // not a known column has to refuse the row.
    row.insert("title = 'x', user_id", "u2");
    EXPECT_FALSE(tables().insertList({row}));
    row = dialogue("d1").toDBJson();
    row.insert("real_tokens", 5);  // a column of the table, but not of the row form
    EXPECT_FALSE(tables().insertList({row}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM TABLE_AI_CHAT_DIALOGUE"), 0);

    ASSERT_TRUE(tables().sendMsg(message("m1", "d1")));
    // One unknown column refuses the whole update, the valid "message" included.
    EXPECT_FALSE(tables().updateData({{"message", "y"}, {"1=1; DROP TABLE TABLE_AI_CHAT; --", 1}}, {{"unique_id", "m1"}}));
    EXPECT_FALSE(tables().updateData({{"message", "y"}}, {})) << "never every message";
    // Holds both kinds of quotes and the end of a statement, and has to come back unchanged.
    const QString quoted = "it's \"quoted\"); DELETE FROM TABLE_AI_CHAT; --";
    EXPECT_TRUE(tables().updateData({{"message", quoted}}, {{"unique_id", "m1"}}));
    EXPECT_EQ(tables().queryChatList("d1").first().message, quoted) << "values are bound, never spliced";
}

TEST_F(AiTablesTest, AcceptingADialogueChangesOnlyTheStateOfItsStoredRow) {
    AiChatModel d = dialogue("d1");
    ASSERT_TRUE(tables().insertList({d.toDBJson()}));
    // Changed in memory only, to show that marking the dialogue writes the state and not the rest
    // of the record.
    d.title = "memory only";
    ASSERT_TRUE(tables().markDialogueSynced(d));
    EXPECT_EQ(tables().queryCurDialogue()->syncNetworkState, 1);
    EXPECT_TRUE(tables().queryCurDialogue()->title.isEmpty()) << "the reply of an older request keeps the row's title";

    // A late acceptance of a dialogue deleted meanwhile brings nothing back.
    ASSERT_TRUE(tables().markDialogueSynced(dialogue("d2", "missing")));
    EXPECT_FALSE(tables().isDialogueSynced(dialogue("d2", "missing")));
    EXPECT_TRUE(tables().queryDialogueList().isEmpty()) << "only the untitled d1 is stored";
    EXPECT_TRUE(tables().isDialogueSynced(d));
}

TEST_F(AiTablesTest, HistoryListsTitledDialoguesNewestFirst) {
    // The order is update time, then creation time, then later stored, each descending. "new" (80)
    // leads; of the three at 50, "tieNewer" was created at 6 and the others at 5, where "tieB" was
    // stored after "tieA". "old" (10) follows, and "nodate" is last despite its creation time of
    // 900. "untitled" has the latest update, 99, but is left out.
    const QList<AiChatModel> rows{dialogue("nodate", "t", std::nullopt, 900), dialogue("old", "t", 10, 1),
                                  dialogue("tieA", "t", 50, 5),            dialogue("tieB", "t", 50, 5),
                                  dialogue("tieNewer", "t", 50, 6),        dialogue("untitled", "", 99, 99),
                                  dialogue("new", "t", 80, 1)};
    for (const AiChatModel& d : rows) ASSERT_TRUE(tables().insertList({d.toDBJson()}));
    EXPECT_EQ(ids(tables().queryDialogueList()), (QStringList{"new", "tieNewer", "tieB", "tieA", "old", "nodate"}));
}

TEST_F(AiTablesTest, AQuestionUpdatesItsDialogueInTheSameTransaction) {
    ASSERT_TRUE(tables().insertList({dialogue("d1").toDBJson()}));
    AiChatModel d = *tables().queryCurDialogue();
    d.setTitle("第一个问题");
    ASSERT_TRUE(tables().sendMsg(message("m1", "d1"), d));
    // d1 was stored without a title, so its place in the history proves that the new title was
    // written along with the message.
    EXPECT_EQ(ids(tables().queryDialogueList()), QStringList{"d1"});
    EXPECT_TRUE(tables().sendMsg(message("m2", "gone"), dialogue("gone", "x"))) << "a missing dialogue is no error";
    EXPECT_EQ(tables().queryChatList("gone").size(), 1);
}

// An answer's notes: all of them right after the reply, the live ones when
// the dialogue is read again; every answer that relates a note gets it.
TEST_F(AiTablesTest, RelatedNotesLeaveOutTheRecycleBinOnlyWhenADialogueIsRead) {
    storeNote("live");
    storeNote("binned", 2);
    storeNote("shared");
    storeNote("foreign", 1, "u2");
    ASSERT_TRUE(tables().sendMsg(message("q1", "d1")));
    // The notes are named in another order than they were stored in, so the results below can only
    // follow the table.
    answer("a1", "d1", {"binned", "live", "shared", "foreign"});
    answer("a2", "d1", {"shared"});
    answer("other", "d2", {"live"});

    EXPECT_EQ(noteIds(tables().queryNoteList({"shared", "binned", "live", "missing"})),
              (QStringList{"live", "binned", "shared"}))
        << "the table's order; the recycle bin included";
    // The note exists but belongs to "u2", so even the query that includes the recycle bin leaves
    // it out.
    EXPECT_TRUE(tables().queryNoteList({"foreign"}).isEmpty());

    const QList<AiMsgModel> chat = tables().queryChatList("d1");
    ASSERT_EQ(chat.size(), 3);
    EXPECT_EQ(chat[0].uniqueId, "q1");
    // A message without links has no list at all, rather than an empty one.
    EXPECT_FALSE(chat[0].aiMsgNoteList);
    // Of the four linked notes, "binned" is in the recycle bin and "foreign" is another user's,
    // which leaves two.
    EXPECT_EQ(noteIds(chat[1].aiMsgNoteList), (QStringList{"live", "shared"}));
    EXPECT_EQ(noteIds(chat[2].aiMsgNoteList), QStringList{"shared"});
    EXPECT_FALSE(chat[0].progress) << "a message read from the table has no progress";
    EXPECT_TRUE(tables().queryChatList("nothing").isEmpty());
}

TEST_F(AiTablesTest, ManyRelatedNotesAreReadInRunsInTableOrder) {
    QStringList notes;
    db::Rows rows;
    for (int i = 0; i < 1200; ++i) {
        ContentBean n;
        // Padding to four digits makes the name order match the stored order: 7 becomes n0007.
        n.id = n.uniqueId = QString("n%1").arg(i, 4, 10, QChar('0'));
        n.userId = kUser;
        n.type = "text";
        rows << n.toDBJson();
        // Prepending asks for the notes in reverse, so a result in the order of the request would
        // fail the checks on first and last.
        notes.prepend(n.uniqueId);
    }
    ASSERT_TRUE(DBManager::instance().outsideSql(
        [&](db::Connection& c) { DBManager::instance().insertRows(c, DbTables::noteList, rows); }));
    // Makes 2,400 ids in which each note appears twice, far apart. SQLite limits the bound values
    // of one statement, so the ids are split into runs, and a note named in two runs must still
    // come back once and in its place.
    const QList<ContentBean> found = tables().queryNoteList(notes + notes);
    ASSERT_EQ(found.size(), 1200) << "each note once";
    EXPECT_EQ(found.first().uniqueId, "n0000");
    EXPECT_EQ(found.last().uniqueId, "n1199");
}

TEST_F(AiTablesTest, DeletingMessagesTakesTheAnswersLinksWithThem) {
    storeNote("n1");
    ASSERT_TRUE(tables().sendMsg(message("q1", "d1")));
    answer("a1", "d1", {"n1"});
    answer("a2", "d1", {"n1"});
    // Takes a question without links and an answer with one. The answer a2 relates the same note,
    // so its link must stay: links go by answer, not by note.
    ASSERT_TRUE(tables().deleteMsg({"q1", "a1"}));
    const QList<AiMsgModel> chat = tables().queryChatList("d1");
    ASSERT_EQ(chat.size(), 1);
    EXPECT_EQ(chat[0].uniqueId, "a2");
    EXPECT_EQ(count("SELECT COUNT(*) FROM TABLE_AI_CHAT_RELATION_NOTE WHERE ai_chat_id = 'a1'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TABLE_AI_CHAT_RELATION_NOTE WHERE ai_chat_id = 'a2'"), 1);
}

TEST_F(AiTablesTest, DeletingADialogueRemovesOnlyItsRowsOfThisUser) {
    storeNote("n1");
    // Two dialogues of the same shape, each with a question, an answer and one link to the same
    // note, so that deleting too much shows up in d2.
    for (const char* id : {"d1", "d2"}) {
        ASSERT_TRUE(tables().insertList({dialogue(id, "t").toDBJson()}));
        ASSERT_TRUE(tables().sendMsg(message(QString("q-") + id, id)));
        answer(QString("a-") + id, id, {"n1"});
    }
    // The same dialogue id stored for another user.
    ASSERT_TRUE(DBManager::instance().executeSql(
        "INSERT INTO TABLE_AI_CHAT_DIALOGUE (user_id, unique_id, title) VALUES ('u2', 'd1', 't')"));
    ASSERT_TRUE(DBManager::instance().executeSql(
        "INSERT INTO TABLE_AI_CHAT (user_id, unique_id, dialogue_id) VALUES ('u2', 'm', 'd1')"));
    // In this table unique_id holds the dialogue's id, so the row matches d1 in everything but the
    // user.
    ASSERT_TRUE(DBManager::instance().executeSql(
        "INSERT INTO TABLE_AI_CHAT_RELATION_NOTE (user_id, note_id, ai_chat_id, unique_id) VALUES ('u2', 'n1', 'm', 'd1')"));

    AiChatModel target = dialogue("d1");
    target.userId = "u2";  // whatever the record says, only the signed-in user's rows go
    ASSERT_TRUE(tables().deleteDialogue(target));
    EXPECT_EQ(ids(tables().queryDialogueList()), QStringList{"d2"});
    EXPECT_TRUE(tables().queryChatList("d1").isEmpty());
    // The question and the answer of d2.
    EXPECT_EQ(tables().queryChatList("d2").size(), 2);
    // Two links were stored for this user, one for each dialogue; the one of d2 remains.
    EXPECT_EQ(count("SELECT COUNT(*) FROM TABLE_AI_CHAT_RELATION_NOTE WHERE user_id = 'u1'"), 1);
    for (const char* table : {"TABLE_AI_CHAT_DIALOGUE", "TABLE_AI_CHAT", "TABLE_AI_CHAT_RELATION_NOTE"})
        EXPECT_EQ(count(QString("SELECT COUNT(*) FROM %1 WHERE user_id = 'u2'").arg(table)), 1) << table;
}

// A file from before the registration state: its stored untitled dialogue
// reads as not registered.
TEST_F(AiTablesTest, AnOlderFileGainsTheRegistrationStateAndItsDialogueReadsUnregistered) {
    const QString path = root() + "/old.db";
    // The manager has the test's own database open and must let go of it before it is pointed at
    // another file.
    DBManager::instance().close();
    {
        // This connection is used only within the block to write the older file; afterwards the
        // manager opens it.
        auto c = db::Connection::open(path);
        // This layout has no column for the registration state, so opening the file has to add one
        // before the queries below can read it.
        c->execute("CREATE TABLE TABLE_AI_CHAT_DIALOGUE (id INTEGER PRIMARY KEY AUTOINCREMENT, llm_id INTEGER, "
                   "user_id TEXT, unique_id TEXT, title TEXT, tokens INTEGER, real_tokens INTEGER, "
                   "embedding_tokens INTEGER, is_deleted INTEGER, created_at INTEGER, updated_at INTEGER, "
                   "UNIQUE(user_id, unique_id))");
        // The title stays NULL, which is why queryCurDialogue finds this row as the untitled
        // dialogue.
        c->execute("INSERT INTO TABLE_AI_CHAT_DIALOGUE (user_id, unique_id) VALUES ('u1', 'legacy')");
        // SQLite keeps user_version in the file for the application's own use; here it marks the
        // older layout.
        c->execute("PRAGMA user_version = 19");
    }
    ASSERT_TRUE(DBManager::instance().openAt(path));
    const std::optional<AiChatModel> found = tables().queryCurDialogue();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->uniqueId, "legacy");
    EXPECT_FALSE(found->isSynced());
    // Shows that the added column can be written as well as read on a row that was there before
    // it.
    ASSERT_TRUE(tables().markDialogueSynced(*found));
    EXPECT_TRUE(tables().queryCurDialogue()->isSynced());
}

}  // namespace

namespace {

// The pane's lookup makes the controller once, with the pane's scroll step;
// disposing it takes it out of the registry.
TEST_F(AiTablesTest, ThePanesLookupMakesOneControllerAndDisposingRemovesIt) {
    int scrolled = 0;
    AiHelperController* made = AiHelperController::registerInstance([&] { ++scrolled; });
    ASSERT_TRUE(made);
    EXPECT_EQ(made->messages().size(), 1) << "started: the greeting of a new dialogue";
    // Starting the controller has also stored its new dialogue, so the one on screen and the one
    // in the table share an id.
    ASSERT_TRUE(tables().queryCurDialogue());
    EXPECT_EQ(tables().queryCurDialogue()->uniqueId, made->chatModel().uniqueId);
    int scrolledAgain = 0;
    // The second lookup returns the same controller but swaps its scroll step for the one passed
    // here.
    EXPECT_EQ(AiHelperController::registerInstance([&] { ++scrolledAgain; }), made);

    made->sendMsg("问题");  // no channel here: it fails at once
    // Checked without a wait, since the failure is set before sendMsg returns.
    EXPECT_EQ(made->inquiryType.value(), AiInquiryType::aiTypeStop);
    // The scroll comes a fixed delay after sending, on the manual clock, so moving the clock by
    // exactly that delay sets it off.
    clock.clock.advance(AiHelperController::kSendScrollDelayMs);
    EXPECT_EQ(scrolled, 0);
    EXPECT_EQ(scrolledAgain, 1) << "the newest pane's step";

    // The scroll steps refer to local counters, so the controller has to be gone before the test
    // returns.
    made->disposeResources();
    EXPECT_FALSE(ServiceRegistry::isRegistered<AiHelperController>());
}

}  // namespace
