/*
 * Checks that storing a note's quotes replaces the earlier set as one step, against a database
 * file opened under the test's data root. Each test signs a user in, calls updateNoteQuote and
 * reads the rows back through quotedBy. The call takes no user argument, so the signed-in user
 * held by UserInfoManager decides whose rows change, and signIn has to come before the call it is
 * meant for.
 */
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "db/quote_helper.h"
#include "records_fixture.h"

#include <QCoreApplication>

namespace {

class QuoteHelperTest : public test::RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        signIn("u1");
        ASSERT_TRUE(DBManager::instance().openAt(root() + "/quotes.db"));
    }
    void TearDown() override {
        // Events still queued run here, while the database is open; after close() they would find
        // it gone.
        QCoreApplication::processEvents();
        DBManager::instance().close();
        RecordsTest::TearDown();
    }
    static void signIn(const QString& userId) {
        UserInfo user;
        user.userId = userId;
        UserInfoManager::saveUserInfo(user);
    }
    // Turns each matching row into "quote id|title|action", with an empty part for a missing
    // value: quote b without a title gives "b||0". Sorting makes the comparison independent of the
    // order in which rows come back.
    static QStringList quotedBy(const QString& uniqueId, const QString& userId) {
        QStringList out;
        for (const auto& row : DBActionHelper::findOne(DbTables::noteQuote,
                                                       {{"unique_id", uniqueId}, {"userId", userId}}))
            out << row.value("quote_unique_id").toString() + "|" + row.value("title").toString() + "|" +
                       row.value("action").toString();
        out.sort();
        return out;
    }
};

TEST_F(QuoteHelperTest, ReplacesOnlyTheSignedInUsersQuotesOfTheNote) {
    QuoteHelper::updateNoteQuote("n1", {QJsonObject{{"quote_unique_id", "a"}, {"title", "ta"}},
                                        QJsonObject{{"quote_unique_id", "b"}}});
    QuoteHelper::updateNoteQuote("n2", {QJsonObject{{"quote_unique_id", "c"}, {"title", "tc"}}});
    signIn("u2");
    QuoteHelper::updateNoteQuote("n1", {QJsonObject{{"quote_unique_id", "z"}, {"title", "tz"}}});
    signIn("u1");
    EXPECT_EQ(quotedBy("n1", "u1"), (QStringList{"a|ta|0", "b||0"}));

    // An entry without quote_unique_id is still stored, with an empty id, and it replaces both a
    // and b.
    QuoteHelper::updateNoteQuote("n1", {QJsonObject{{"title", "only a title"}}});
    EXPECT_EQ(quotedBy("n1", "u1"), QStringList{"|only a title|0"});

    QuoteHelper::updateNoteQuote("n1", {});
    EXPECT_TRUE(quotedBy("n1", "u1").isEmpty()) << "an empty list only deletes";
    EXPECT_EQ(quotedBy("n2", "u1"), QStringList{"c|tc|0"});
    EXPECT_EQ(quotedBy("n1", "u2"), QStringList{"z|tz|0"});
}

TEST_F(QuoteHelperTest, AMalformedEntryOrAFailedInsertLeavesTheOldQuotes) {
    ASSERT_TRUE(QuoteHelper::updateNoteQuote("n1", {QJsonObject{{"quote_unique_id", "a"}, {"title", "ta"}}}));
    const QStringList old{"a|ta|0"};

    // The first entry is well formed, so this also shows that b is not stored before the number 5
    // is refused.
    EXPECT_FALSE(QuoteHelper::updateNoteQuote("n1", {QJsonObject{{"quote_unique_id", "b"}}, QJsonValue(5)}));
    EXPECT_EQ(quotedBy("n1", "u1"), old) << "an entry that is not a map";

    // The delete runs, then the insert fails: both are undone.
    DBManager::instance().myDB()->execute("CREATE TRIGGER full_disk BEFORE INSERT ON TABLE_NOTE_QUOTE "
                                          "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_FALSE(QuoteHelper::updateNoteQuote("n1", {QJsonObject{{"quote_unique_id", "b"}}}));
    EXPECT_EQ(quotedBy("n1", "u1"), old) << "a failed insert";

    DBManager::instance().myDB()->execute("DROP TRIGGER full_disk");
    // The same call now succeeds, so the failed one left nothing behind that blocks a later write.
    EXPECT_TRUE(QuoteHelper::updateNoteQuote("n1", {QJsonObject{{"quote_unique_id", "b"}}}));
    EXPECT_EQ(quotedBy("n1", "u1"), QStringList{"b||0"});
}

}  // namespace
