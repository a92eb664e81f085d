/*
 * Runs the tag, link, file and pull-time writers against a database and reads the tables back with
 * plain SQL, so the stored rows are judged as well as the return value. Most tests start from the
 * same seeded state: user "u1" is written to, while a second user "u2" holds a tag of the same
 * name that has to survive. A tag lives in three places, its own row, the link rows and the tag
 * text inside the notes, and the writers must change these together or not at all. Later steps
 * within a test build on what earlier ones stored, so their order matters.
 */
#include "db_fixture.h"

#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "config/user_info_manager.h"
#include "db/utils_db.h"

using namespace test;

namespace {

// The defaults describe a synced-looking, undeleted tag of "u1"; a test passes just the columns it
// cares about in `fields`.
db::Row tagRow(const QString& name, const QVariantMap& fields = {}, const QString& user = QStringLiteral("u1")) {
    db::Row row{{"name", name}, {"userId", user}, {"action", 0}, {"is_pinned", 0}, {"is_deleted", 0},
                {"status", "0"}, {"create_time", "100"}, {"update_time", "100"}};
    // Inserting replaces a default of the same key, so {"action", 4} ends as 4 and not 0.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) row.insert(it.key(), it.value());
    return row;
}

// A link refers to its note by unique_id and to its tag by name, which is why renaming a tag means
// rewriting its links too.
db::Row linkRow(const QString& uniqueId, const QString& name) {
    return {{"unique_id", uniqueId}, {"name", name}, {"userId", "u1"}, {"action", 0}, {"status", "0"}};
}

class WritersTest : public DbTest {
protected:
    // Tag "work" on notes a and b; "home" on a; a second user's "work".
    void seed() {
        // The tags column holds a JSON array as text. It has to agree with the link rows inserted
        // below, since both describe the same tagging.
        insertNotes({note("a", {{"tags", "[\"work\",\"home\"]"}}), note("b", {{"tags", "[\"work\"]"}})});
        ASSERT_TRUE(DBActionHelper::insertList(DbTables::tagList, {tagRow("work"), tagRow("home")}));
        // The same name is allowed here because uniqueness covers name and user together.
        ASSERT_TRUE(DBActionHelper::insert(DbTables::tagList, tagRow("work", {}, "u2")));
        // The rename test reads the links back by id and expects this order, the two of "work"
        // ahead of "home".
        ASSERT_TRUE(DBActionHelper::insertList(DbTables::blockTag,
                                               {linkRow("a", "work"), linkRow("b", "work"), linkRow("a", "home")}));
    }
    // Flattens the three tables into one string of key=value pairs, so a single comparison notices
    // an added, lost or altered row in whichever column it happens. Sorting by the first column
    // keeps the text comparable between two calls.
    QString snapshot() {
        QString out;
        for (const QString& table : {DbTables::tagList, DbTables::blockTag, DbTables::noteList})
            for (const db::Row& row : rows("SELECT * FROM " + table + " ORDER BY 1"))
                for (auto it = row.cbegin(); it != row.cend(); ++it) out += it.key() + "=" + it.value().toString() + ";";
        return out;
    }
    // Takes the first value of a row, so the queries given to it select one column.
    QStringList names(const QString& sql) {
        QStringList out;
        for (const db::Row& row : rows(sql)) out.append(row.first().toString());
        return out;
    }
};

}  // namespace

TEST_F(WritersTest, RenameStoresTagNotesAndLinksTogether) {
    seed();
    // The caller works out the new tag text of a note; note b is left out here and so gets no new
    // text.
    db::Row a = note("a", {{"tags", "[\"job\",\"home\"]"}});
    db::Rows links{linkRow("a", "job"), linkRow("b", "job")};
    ASSERT_TRUE(DBActionHelper::tagRename("work", tagRow("job", {{"action", 4}, {"original_name", "work"}}), "u1",
                                          {a}, links));
    EXPECT_EQ(names("SELECT name FROM TABLE_TAG_LIST WHERE userId = 'u1' ORDER BY name"), (QStringList{"home", "job"}));
    // The other user's tag has the very name being renamed, so a rename that matched by name alone
    // would show here.
    EXPECT_EQ(names("SELECT name FROM TABLE_TAG_LIST WHERE userId = 'u2'"), QStringList{"work"});
    // Order by id shows the links were changed in place: rows deleted and inserted anew would come
    // after "home".
    EXPECT_EQ(names("SELECT name FROM TABLE_BLOCK_TAG ORDER BY id"), (QStringList{"job", "job", "home"}));
    EXPECT_EQ(names("SELECT tags FROM TABLE_NOTE_LIST WHERE unique_id = 'a'"), QStringList{"[\"job\",\"home\"]"});
}

TEST_F(WritersTest, AFailingTagTransactionKeepsNothingAndAnswersFalse) {
    seed();
    // One snapshot serves the three failing calls below, because none of them may leave a trace
    // for the next.
    const QString before = snapshot();
    // A new tag of a name the user already has breaks UNIQUE(name, userId).
    EXPECT_FALSE(DBActionHelper::tagRename("x", tagRow("home"), "u1", {note("a", {{"tags", "[]"}})}, {}, true));
    // A rename whose link update fails (a column the link table lacks).
    db::Row badLink = linkRow("a", "job");
    badLink.insert("no_such_column", 1);
    // The good link stands ahead of the bad one, so the transaction may already hold finished work
    // that has to be rolled back.
    EXPECT_FALSE(DBActionHelper::tagRename("work", tagRow("job"), "u1", {note("a", {{"tags", "[\"job\"]"}})},
                                           {linkRow("b", "job"), badLink}));
    // The second "p" collides with the first after the user's old tags were deleted, so the
    // rollback must bring those back as well.
    EXPECT_FALSE(DBActionHelper::tagPullDelAndInsert("u1", {tagRow("p"), tagRow("p")}));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(WritersTest, DeleteVariants) {
    seed();
    // Without shift-delete: links go, the tag row stays, rewritten.
    ASSERT_TRUE(DBActionHelper::tagDelete(tagRow("work", {{"is_deleted", 1}, {"action", 1}}), "u1",
                                          {note("a", {{"tags", "[\"home\"]"}}), note("b", {{"tags", "[]"}})},
                                          {linkRow("a", "work")}));
    // Only a's link was passed, yet b's link to "work" is gone too. A given link makes the call
    // drop the tag's links by name, while the empty list further down drops none.
    EXPECT_EQ(names("SELECT name FROM TABLE_BLOCK_TAG"), QStringList{"home"});
    EXPECT_EQ(scalar("SELECT is_deleted FROM TABLE_TAG_LIST WHERE name = 'work' AND userId = 'u1'"), 1);
    EXPECT_EQ(names("SELECT tags FROM TABLE_NOTE_LIST WHERE unique_id = 'b'"), QStringList{"[]"});
    // Shift-delete with no links given: the tag row goes, its links stay.
    ASSERT_TRUE(DBActionHelper::tagDelete(tagRow("home"), "u1", {}, {}, true));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_TAG_LIST WHERE name = 'home'"), 0);
    EXPECT_EQ(names("SELECT name FROM TABLE_BLOCK_TAG"), QStringList{"home"});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_TAG_LIST WHERE userId = 'u2'"), 1);
}

TEST_F(WritersTest, PullReplacesOnlyThatUsersTags) {
    seed();
    ASSERT_TRUE(DBActionHelper::tagPullDelAndInsert("u1", {tagRow("p1"), tagRow("p2")}));
    EXPECT_EQ(names("SELECT name FROM TABLE_TAG_LIST WHERE userId = 'u1' ORDER BY name"), (QStringList{"p1", "p2"}));
    EXPECT_EQ(names("SELECT name FROM TABLE_TAG_LIST WHERE userId = 'u2'"), QStringList{"work"});
    // An empty pull is a valid answer meaning the user has no tags, so it clears them and still
    // returns true.
    ASSERT_TRUE(DBActionHelper::tagPullDelAndInsert("u1", {}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_TAG_LIST WHERE userId = 'u1'"), 0);
}

TEST_F(WritersTest, NoteLinksAreReplacedInOneTransaction) {
    seed();
    ASSERT_TRUE(Utils::setTagTableList("a", "u1", {{{"name", "x"}, {"action", 1}}, {{"name", "y"}, {"action", 0}}}));
    EXPECT_EQ(names("SELECT name FROM TABLE_BLOCK_TAG WHERE unique_id = 'a' ORDER BY name"), (QStringList{"x", "y"}));
    // The maps passed in carry no status and x even has action 1; the writer sets status "0"
    // itself.
    EXPECT_EQ(names("SELECT status FROM TABLE_BLOCK_TAG WHERE unique_id = 'a'"), (QStringList{"0", "0"}));
    // A failing insert keeps the old links instead of leaving none.
    EXPECT_FALSE(Utils::setTagTableList("a", "u1", {{{"name", QVariantMap{}}, {"action", 1}}}));
    EXPECT_EQ(names("SELECT name FROM TABLE_BLOCK_TAG WHERE unique_id = 'a' ORDER BY name"), (QStringList{"x", "y"}));
    ASSERT_TRUE(Utils::setTagTableList("a", "u1", {}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_BLOCK_TAG WHERE unique_id = 'a'"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_BLOCK_TAG WHERE unique_id = 'b'"), 1);
}

TEST_F(WritersTest, FileRowsAreStoredOnceAndFollowTheUpload) {
    Media picture;
    picture.id = "f1";
    picture.path = picture.url = "/tmp/a.png";
    picture.name = "a.png";
    picture.action = 1;
    picture.type = "image";
    Media noId;
    noId.name = "b.mp4";
    noId.type = "video";
    noId.action = 1;
    noId.duration = 12;
    Utils::updataFileNoteList("a", {picture, noId});
    // The repeated call must recognise both rows, including the one that has no id to be matched
    // by.
    Utils::updataFileNoteList("a", {picture, noId});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_NOTE_FILE"), 2);  // also the one without a file id
    // The media type is stored as a code: "image" becomes 2 and "video" becomes 4.
    EXPECT_EQ(names("SELECT type FROM TABLE_NOTE_FILE ORDER BY id"), (QStringList{"2", "4"}));
    EXPECT_EQ(scalar("SELECT duration FROM TABLE_NOTE_FILE WHERE file_id IS NULL"), 12);

    Media uploaded = picture;
    uploaded.path = "oss/a.png";
    uploaded.url = "https://cdn/a.png";
    uploaded.name = "renamed.png";
    // Only the listed fields are written, so the new name is ignored, and an unknown field name
    // does not make the call fail.
    Utils::updataFileNoteStatus("a", {uploaded}, {"path", "url", "not_a_field"});
    EXPECT_EQ(names("SELECT url FROM TABLE_NOTE_FILE WHERE file_id = 'f1'"), QStringList{"https://cdn/a.png"});
    EXPECT_EQ(names("SELECT name FROM TABLE_NOTE_FILE WHERE file_id = 'f1'"), QStringList{"a.png"});

    Media removed = noId;
    removed.action = 2;
    // With the last argument true, action 2 deletes the row, again without a file id, and the
    // pending action 1 of the uploaded file is settled to 0.
    Utils::updataFileNoteStatus("a", {uploaded, removed}, {"action"}, true);
    EXPECT_EQ(scalar("SELECT action FROM TABLE_NOTE_FILE WHERE file_id = 'f1'"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_NOTE_FILE"), 1);

    // A later list call only updates the action of the existing row.
    uploaded.action = 0;
    uploaded.path = "elsewhere";
    Utils::updataFileNoteList("a", {uploaded});
    EXPECT_EQ(names("SELECT path FROM TABLE_NOTE_FILE"), QStringList{"oss/a.png"});
}

TEST_F(WritersTest, PullTimesAndNoteCount) {
    Utils::setNoteUpdateTime(QStringLiteral("1711334300"));
    EXPECT_EQ(names("SELECT tagLastUpdataTime FROM TABLE_USERINFO_CATCH WHERE userId = 'u1'"), QStringList{""});
    // The first argument is the note time and the second the tag time; nullopt leaves the stored
    // one as it was, so both end up in one row.
    Utils::setNoteUpdateTime(std::nullopt, QStringLiteral("1711334400"));
    const db::Rows row = rows("SELECT * FROM TABLE_USERINFO_CATCH");
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row.first().value("blckLastUpdataTime").toString(), "1711334300");
    EXPECT_EQ(row.first().value("tagLastUpdataTime").toString(), "1711334400");
    // Once the row exists, a note pull time reaches the cached user and a
    // tag pull leaves it alone; a time that is no number gives the floor.
    Utils::setNoteUpdateTime(QStringLiteral("1711334500"));
    Utils::setNoteUpdateTime(std::nullopt, QStringLiteral("1711334600"));
    EXPECT_EQ(UserInfoManager::getUserInfo()->lastUpdataTime.value_or(0), 1711334500);
    Utils::setNoteUpdateTime(QStringLiteral("soon"));
    EXPECT_EQ(UserInfoManager::getUserInfo()->lastUpdataTime.value_or(0), 1711334255);

    EXPECT_FALSE(Utils::hasStoredNotes());
    insertNotes({note("c", {{"userId", "u2"}})});
    EXPECT_FALSE(Utils::hasStoredNotes()) << "another user's note";
    // Three notes are stored after this, but c belongs to u2, which leaves a and its child b for
    // the count of 2.
    insertNotes({note("a"), note("b", {{"parent_id", "a"}})});
    EXPECT_TRUE(Utils::hasStoredNotes());
    EXPECT_EQ(Utils::getMaxlength(), 2);
}

TEST_F(WritersTest, RecordFormsGoThroughTheSameWriters) {
    seed();
    TagList job;
    job.name = "job";
    job.userId = "u1";
    job.action = 4;
    job.originalName = "work";
    BlockTagModel link;
    link.uniqueId = "b";
    link.name = "job";
    link.userId = "u1";
    link.status = "0";
    link.action = 0;
    // Starting from the stored row keeps the note's other columns, so the rename writes back a
    // complete record with just its tags changed.
    ContentBean b = ContentBean::fromJson(rows("SELECT * FROM TABLE_NOTE_LIST WHERE unique_id = 'b'").first());
    b.tags = QStringList{"job"};
    ASSERT_TRUE(DBActionHelper::tagRename("work", job, "u1", {b}, {link}));
    EXPECT_EQ(names("SELECT original_name FROM TABLE_TAG_LIST WHERE name = 'job'"), QStringList{"work"});
    EXPECT_EQ(names("SELECT name FROM TABLE_BLOCK_TAG WHERE unique_id = 'b'"), QStringList{"job"});
    EXPECT_EQ(names("SELECT tags FROM TABLE_NOTE_LIST WHERE unique_id = 'b'"), QStringList{"[\"job\"]"});
    EXPECT_EQ(scalar("SELECT status FROM TABLE_NOTE_LIST WHERE unique_id = 'b'"), 1);
}
