#include "sync_fixture.h"

#include "offline/note_sync_state.h"
#include "sync_manager/content_data_utils.h"

#include <QJsonDocument>

namespace {

using test::SyncTest;

// The service's newer form of a note, pulled or pushed, over a note of ours
// with a change of its own not yet in step: the newer form wins everywhere.
// A change that only waited is dropped (never replayed); one whose send was
// on its way reaches the service after that form, so the row holds the form
// and goes out again, with its tag changes turned round.
class ServiceFormTest : public SyncTest {
public:
    enum class Way { pull, pushedUpdate, pushedInsert };

    // A held note edited here: its text ours, tag "kept" in step, "gone"
    // removed and "added" added by our change.
    void pendingNote(int upload, int pending, qint64 updateTime, QVariantMap fields = {}) {
        fields.insert({{"update_time", updateTime}, {"isUploadSuccess", upload}, {"noteStatus", pending},
                       {"content", text("ours")}});
        insertNote("n1", fields);
        insertRow("TABLE_BLOCK_TAG", {{"unique_id", "n1"}, {"userId", "u1"}, {"name", "kept"}, {"action", 0}});
        insertRow("TABLE_BLOCK_TAG", {{"unique_id", "n1"}, {"userId", "u1"}, {"name", "gone"}, {"action", 2}});
        insertRow("TABLE_BLOCK_TAG", {{"unique_id", "n1"}, {"userId", "u1"}, {"name", "added"}, {"action", 1}});
    }

    // The other device's form: its text, moved to the bin and starred, with
    // the tags the service held before our change (unless told otherwise),
    // each also an item of the text, as a device writes them.
    // `changes`: the tag changes a pushed update names (its sender's send).
    void serviceForm(Way way, qint64 time, const QStringList& tags = {"kept", "gone"},
                     const QJsonArray& changes = {}) {
        const QJsonArray content = formText(tags);
        QJsonArray tagNames, blockTags;
        for (const QString& t : tags) {
            tagNames.append(t);
            blockTags.append(QJsonObject{{"name", t}, {"action", 1}});
        }
        switch (way) {
        case Way::pull: {
            const QJsonObject note{{"unique_id", "n1"},
                                   {"content", QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact))},
                                   {"tags", tagNames},
                                   {"status", 2},
                                   {"is_collect", 1},
                                   {"create_time", "1690000000"},
                                   {"update_time", QString::number(time)},
                                   {"type", "1"}};
            ASSERT_TRUE(ContentDataUtils::saveBDNoteList(QList<QJsonObject>{note}).committed);
            return;
        }
        case Way::pushedUpdate: {
            QJsonObject update{{"unique_id", "n1"}, {"type", 1}, {"content", content}, {"status", 2},
                               {"is_collect", 1}, {"is_todo", 0}, {"attachment", QJsonArray{}}};
            if (!changes.isEmpty()) update.insert("block_tags", changes);
            return push("sync_update_block", update, QString::number(time));
        }
        case Way::pushedInsert:
            return push("sync_insert_block",
                        QJsonObject{{"unique_id", "n1"},
                                    {"type", 1},
                                    {"content", content},
                                    {"status", 2},
                                    {"is_collect", 1},
                                    {"create_time", "1690000000"},
                                    {"update_time", time},
                                    {"block_tags", blockTags}},
                        QString::number(time));
        }
    }

    // "theirs #a #b": the other device's text carrying the form's tags.
    static QJsonArray formText(const QStringList& tags) {
        QJsonArray content = textContent("theirs ");
        for (const QString& t : tags) content.append(tagContent(" ", t).at(1));
        return content;
    }
    static QString text(const QString& t) {
        return QString::fromUtf8(QJsonDocument(textContent(t)).toJson(QJsonDocument::Compact));
    }
    // name=action of each tag link, sorted.
    QStringList links() {
        QStringList out;
        for (const db::Row& r : rows("SELECT name, action FROM TABLE_BLOCK_TAG WHERE unique_id = 'n1' ORDER BY name"))
            out << r.value("name").toString() + "=" + r.value("action").toString();
        return out;
    }
};

TEST_F(ServiceFormTest, ANewerFormOvertakesAPendingChangeWhetherPulledOrPushed) {
    struct Case {
        const char* name;
        Way way;
        int upload, pending;            // the row's state before
        int uploadAfter, pendingAfter;  // and after
        QStringList linksAfter;
    };
    // Waiting: the service's tags as they were (kept, gone). Being sent: our
    // send removes "gone" and adds "added" after the form, so the next send
    // adds "gone" back and removes "added" again.
    const QStringList dropped{"gone=0", "kept=0"};
    const QStringList turned{"added=2", "gone=1", "kept=0"};
    const Case cases[] = {
        {"pulled over a waiting edit", Way::pull, 3, 2, 2, 0, {"gone=0", "kept=0"}},
        {"pushed update over a waiting edit", Way::pushedUpdate, 3, 2, 2, 0, dropped},
        {"pushed insert over a waiting edit", Way::pushedInsert, 0, 2, 2, 0, dropped},
        {"pulled over an edit being sent", Way::pull, 1, 2, 3, 2, turned},
        {"pushed update over an edit being sent", Way::pushedUpdate, 1, 2, 3, 2, turned},
        {"pushed insert over an edit being sent", Way::pushedInsert, 1, 2, 3, 2, turned},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        pendingNote(c.upload, c.pending, 100);
        serviceForm(c.way, 150);
        const db::Row row = noteRow("n1");
        EXPECT_TRUE(row.value("content").toString().contains("theirs"));
        // A whole note's update brings no flags: each comes by its own push.
        const bool flagsTaken = c.way != Way::pushedUpdate;
        EXPECT_EQ(row.value("status").toInt(), flagsTaken ? 2 : 1);
        EXPECT_EQ(row.value("is_collect").toInt(), flagsTaken ? 1 : 0);
        EXPECT_EQ(row.value("update_time").toLongLong(), 150);
        EXPECT_EQ(row.value("isUploadSuccess").toInt(), c.uploadAfter);
        EXPECT_EQ(row.value("noteStatus").toInt(), c.pendingAfter);
        EXPECT_EQ(links(), c.linksAfter);
    }
}

// A to-do still waiting for its own request when the service's form arrives
// (say the form of our own edit, whose answer was lost: an edit carries no
// flags): the form lacks the to-do. The row keeps it, still marked, and the
// note stays out of step so that the replay sends it.
TEST_F(ServiceFormTest, AFormKeepsTheFlagsStillWaitingForTheirOwnRequest) {
    struct Case {
        const char* name;
        Way way;
        int upload;
    };
    const Case cases[] = {{"pulled over a waiting edit", Way::pull, 3},
                          {"pushed update over a waiting edit", Way::pushedUpdate, 3},
                          {"pushed insert over a waiting edit", Way::pushedInsert, 3},
                          {"pulled over an edit being sent", Way::pull, 1},
                          {"pushed update over an edit being sent", Way::pushedUpdate, 1},
                          {"pushed insert over an edit being sent", Way::pushedInsert, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        pendingNote(c.upload, 2, 100, {{"is_todo", 1}, {"pendingFlags", int(NoteSyncState::todoFlag)}});
        serviceForm(c.way, 150);
        const db::Row row = noteRow("n1");
        EXPECT_TRUE(row.value("content").toString().contains("theirs"));
        EXPECT_EQ(row.value("is_todo").toInt(), 1);
        EXPECT_EQ(row.value("pendingFlags").toInt(), int(NoteSyncState::todoFlag));
        EXPECT_EQ(row.value("isUploadSuccess").toInt(), 3);
        EXPECT_EQ(row.value("noteStatus").toInt(), 2);
    }
}

// A waiting change the service took while its answer said otherwise (a lost
// reply, a 500 after the change): the other device's newer form was made on
// it, so its text carries the tag we added and not the one we removed. A push
// names only the tag changes of its own send (none here: that device's links
// were in step), so the links are the form's as its text carries them; put
// back as they were before our change, the next edit here computed its tag
// changes from them and the service kept "added" for good.
TEST_F(ServiceFormTest, AWaitingChangeTheNewerFormWasMadeOnKeepsItsTagsInStep) {
    struct Case {
        const char* name;
        Way way;  // Way::pull: the pull's tag list says so as well
        const char* event;
    };
    const Case cases[] = {
        {"pulled", Way::pull, ""},
        {"pushed update", Way::pushedUpdate, ""},
        {"pushed insert", Way::pushedInsert, ""},
        {"pushed text", Way::pushedUpdate, "sync_update_content"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        pendingNote(3, 2, 100);
        if (QString(c.event).isEmpty())
            serviceForm(c.way, 150, {"kept", "added"});
        else
            push(c.event, QJsonObject{{"unique_id", "n1"}, {"type", 1}, {"content", formText({"kept", "added"})}}, "150");
        const db::Row row = noteRow("n1");
        EXPECT_TRUE(row.value("content").toString().contains("theirs"));
        EXPECT_EQ(row.value("isUploadSuccess").toInt(), 2);
        EXPECT_EQ(row.value("noteStatus").toInt(), 0);
        EXPECT_EQ(links(), (QStringList{"added=0", "kept=0"}));
    }
}

// A send on its way when the newer form arrives lands on the service after
// it (or landed before, and the form was made on it): either way the service
// ends with the send's tag changes applied to the form. The next send gives
// the service the form's tags back, so only what the form and the send
// disagree on goes out again: a tag the send adds that the form lacks as
// removed, one it removes that the form holds as added. A change the form
// already holds is in step. Turned round as well, the next send took off the
// service a tag the form held and put back one it had lost (the other
// device's edit of a note whose rename of ours the service had taken, its
// answer lost: the note went back to the old name everywhere).
TEST_F(ServiceFormTest, ASendOnItsWayGoesAgainOnlyWithWhatTheNewerFormLacks) {
    struct Case {
        const char* name;
        Way way;
        QStringList formTags;
        QJsonArray formChanges;  // a pushed update's own tag changes
        QStringList linksAfter;
    };
    const QJsonArray keptRemoved{QJsonObject{{"name", "kept"}, {"action", 2}}};
    const Case cases[] = {
        {"pulled, made on our change", Way::pull, {"kept", "added"}, {}, {"added=0", "kept=0"}},
        {"pushed update, made on our change", Way::pushedUpdate, {"kept", "added"}, {}, {"added=0", "kept=0"}},
        {"pushed insert, made on our change", Way::pushedInsert, {"kept", "added"}, {}, {"added=0", "kept=0"}},
        {"pushed update, our change and the other device's removal", Way::pushedUpdate, {"added"}, keptRemoved,
         {"added=0"}},
        {"pulled, holding both", Way::pull, {"kept", "gone", "added"}, {}, {"added=0", "gone=1", "kept=0"}},
        {"pushed update, holding both", Way::pushedUpdate, {"kept", "gone", "added"}, {},
         {"added=0", "gone=1", "kept=0"}},
        {"pushed insert, holding both", Way::pushedInsert, {"kept", "gone", "added"}, {},
         {"added=0", "gone=1", "kept=0"}},
        {"pulled, holding neither", Way::pull, {"kept"}, {}, {"added=2", "kept=0"}},
        {"pushed update, holding neither", Way::pushedUpdate, {"kept"}, {}, {"added=2", "kept=0"}},
        {"pushed insert, holding neither", Way::pushedInsert, {"kept"}, {}, {"added=2", "kept=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        pendingNote(1, 2, 100);
        serviceForm(c.way, 150, c.formTags, c.formChanges);
        const db::Row row = noteRow("n1");
        EXPECT_TRUE(row.value("content").toString().contains("theirs"));
        EXPECT_EQ(row.value("isUploadSuccess").toInt(), 3);
        EXPECT_EQ(row.value("noteStatus").toInt(), 2);
        EXPECT_EQ(links(), c.linksAfter);
    }
}

// The service stamps a send when it takes it, so its copy stamped as a
// pending row is at best that row's own older send (the row was overtaken
// while it was out, and kept at least the stamp the service gave it): it
// does not replace the row, which goes out as it is. A row in step takes it.
TEST_F(ServiceFormTest, AFormAsNewAsAPendingRowLeavesItPending) {
    struct Case {
        const char* name;
        Way way;
        int upload, pending;
        bool replaced;
    };
    const Case cases[] = {
        {"pulled, edit waiting", Way::pull, 3, 2, false},
        {"pushed, edit waiting", Way::pushedUpdate, 3, 2, false},
        {"pulled, edit being sent", Way::pull, 1, 2, false},
        {"pulled, in step", Way::pull, 5, 0, true},
        {"pushed, in step", Way::pushedUpdate, 5, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        insertNote("n1", {{"update_time", 150}, {"isUploadSuccess", c.upload}, {"noteStatus", c.pending},
                          {"content", text("ours")}});
        serviceForm(c.way, 150);
        const db::Row row = noteRow("n1");
        EXPECT_EQ(row.value("content").toString().contains("theirs"), c.replaced);
        EXPECT_EQ(row.value("isUploadSuccess").toInt(), c.replaced ? 2 : c.upload);
    }
}

// A create time never changes by an edit, so the service's form gives it
// even where our newer row keeps everything else. The two differ where the
// service made the note itself (a link's waiting note, whose task carries no
// create time); kept apart, the devices would list the note at different
// places for good.
TEST_F(ServiceFormTest, AWholeFormGivesItsCreateTimeEvenWhereOurRowStays) {
    struct Case {
        const char* name;
        Way way;
        qint64 rowTime;
        bool replaced;
    };
    const Case cases[] = {
        {"pulled, our edit newer", Way::pull, 200, false},
        {"pulled, the form newer", Way::pull, 100, true},
        {"pushed insert, our edit newer", Way::pushedInsert, 200, false},
        {"pushed insert, the form newer", Way::pushedInsert, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        pendingNote(3, 2, c.rowTime, {{"create_time", 1690000042}});
        serviceForm(c.way, 150);
        const db::Row row = noteRow("n1");
        EXPECT_EQ(row.value("content").toString().contains("theirs"), c.replaced);
        EXPECT_EQ(row.value("update_time").toLongLong(), c.replaced ? 150 : c.rowTime);
        EXPECT_EQ(row.value("create_time").toLongLong(), 1690000000);
    }
}

// A change whose send the service took while its answer said otherwise (a
// 500 after the change, a lost reply) waits here as a pending change the
// service already holds. Sent again, it lands as a new change, and when the
// other device's replay of the same note crosses it, each device ends up
// sending the other's form. A pulled form that is that change itself puts
// the row in step; one that differs in anything the change carries leaves
// it pending, and a row being sent waits for its own answer.
TEST_F(ServiceFormTest, APulledFormThatIsTheWaitingChangeItselfPutsTheRowInStep) {
    struct Case {
        const char* name;
        int upload;          // the row's state: 3 waiting, 1 being sent
        QString text;        // the service's text
        int collect;         // and star
        QJsonArray tags;     // and tags
        bool inStep;
    };
    const Case cases[] = {
        {"the same form", 3, "ours", 1, QJsonArray{"kept", "added"}, true},
        {"another text", 3, "theirs", 1, QJsonArray{"kept", "added"}, false},
        {"another star", 3, "ours", 0, QJsonArray{"kept", "added"}, false},
        {"without the tag the change adds", 3, "ours", 1, QJsonArray{"kept"}, false},
        {"still with the tag the change removes", 3, "ours", 1, QJsonArray{"kept", "added", "gone"}, false},
        {"the same form, the row being sent", 1, "ours", 1, QJsonArray{"kept", "added"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        pendingNote(c.upload, 2, 150, {{"is_collect", 1}});
        const QJsonObject note{{"unique_id", "n1"},
                               {"content", text(c.text)},
                               {"tags", c.tags},
                               {"status", 1},
                               {"is_collect", c.collect},
                               {"create_time", "1690000000"},
                               {"update_time", "150"},
                               {"type", "1"}};
        ASSERT_TRUE(ContentDataUtils::saveBDNoteList(QList<QJsonObject>{note}).committed);
        const db::Row row = noteRow("n1");
        EXPECT_TRUE(row.value("content").toString().contains("ours"));
        EXPECT_EQ(row.value("isUploadSuccess").toInt(), c.inStep ? 2 : c.upload);
        EXPECT_EQ(row.value("noteStatus").toInt(), c.inStep ? 0 : 2);
        if (c.inStep) { EXPECT_EQ(links(), (QStringList{"added=0", "kept=0"})); }
    }
}

// A pushed star, to-do or status follows the pushed forms' rule: older than,
// or as old as, a row holding a change of its own, it leaves the row (the
// later change wins; a pushed value taking back the user's later one would
// go out again with the replay as if the user had chosen it). A newer
// value is written; a change of ours that waits keeps waiting with the value
// in it, and a send on its way, which lands after it, leaves the row to go
// out again. A row whose own change leaves that flag alone (an edit, waiting
// or being sent) takes the pushed flag whatever its time, and keeps its own
// time: that time is the edit's, and the edit's whole form would carry the
// older flag back to the service.
TEST_F(ServiceFormTest, APushedFieldFollowsThePushedFormsRule) {
    struct Case {
        const char* name;
        const char* event;
        const char* key;
        int upload, pending;  // the row's state
        int ownFlags;         // the flag changes of ours still to send
        qint64 rowTime;
        int pushed;
        qint64 pushTime;
        bool written;
        int uploadAfter, pendingAfter;
        qint64 timeAfter;
    };
    const int star = NoteSyncState::collectFlag, todo = NoteSyncState::todoFlag;
    const Case cases[] = {
        {"a star older than our pending unstar", "sync_update_collect", "is_collect", 3, 2, star, 200, 1, 150, false, 3, 2, 200},
        {"a to-do as old as our pending one", "sync_update_todo", "is_todo", 3, 2, todo, 150, 1, 150, false, 3, 2, 150},
        // A push's time is the service's time now: a row in step stamped
        // beyond it got that stamp here, while this clock ran ahead, and
        // takes the push (pushes come in the order the service took them).
        {"a move to the bin stamped before the row in step", "sync_update_status", "status", 2, 0, 0, 200, 2, 150, true, 2,
         0, 150},
        {"a newer star, the row in step", "sync_update_collect", "is_collect", 5, 0, 0, 100, 1, 150, true, 5, 0, 150},
        {"a newer to-do over a waiting edit", "sync_update_todo", "is_todo", 3, 2, 0, 100, 1, 150, true, 3, 2, 150},
        {"a newer star over an edit being sent", "sync_update_collect", "is_collect", 1, 2, 0, 100, 1, 150, true, 3, 2, 150},
        {"a newer move to the bin over a first upload being sent", "sync_update_status", "status", 1, 1, 0, 100, 2, 150,
         true, 3, 2, 150},
        {"an older star over a waiting edit of the text", "sync_update_collect", "is_collect", 3, 2, todo, 200, 1, 150, true, 3, 2, 200},
        {"an older move to the bin over an edit being sent", "sync_update_status", "status", 1, 2, 0, 200, 2, 150, true, 3, 2, 200},
        {"an older star over a first upload waiting", "sync_update_collect", "is_collect", 3, 1, 0, 200, 1, 150, false, 3, 1, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        insertNote("n1", {{"update_time", c.rowTime}, {"isUploadSuccess", c.upload}, {"noteStatus", c.pending},
                          {"content", text("ours")}, {"is_collect", 0}, {"is_todo", 0}, {"status", 1},
                          {"pendingFlags", c.ownFlags}});
        push(c.event, QJsonObject{{"unique_id", "n1"}, {c.key, c.pushed}}, QString::number(c.pushTime));
        const db::Row row = noteRow("n1");
        const int before = QLatin1String(c.key) == QLatin1String("status") ? 1 : 0;
        EXPECT_EQ(row.value(c.key).toInt(), c.written ? c.pushed : before);
        EXPECT_EQ(row.value("update_time").toLongLong(), c.timeAfter);
        EXPECT_EQ(row.value("isUploadSuccess").toInt(), c.uploadAfter);
        EXPECT_EQ(row.value("noteStatus").toInt(), c.pendingAfter);
        EXPECT_EQ(row.value("pendingFlags").toInt(), c.ownFlags) << "a pushed flag is no change of ours";
        EXPECT_TRUE(row.value("content").toString().contains("ours"));
        EXPECT_EQ(announced.size(), c.written ? 1 : 0);
    }
}

// The pushed text of a note ("sync_update_content") is the service's newer
// form of it too: over a waiting change it drops the change, over a send on
// its way it leaves the row to go out again once answered (it stayed marked
// as being sent for good: the answer found the row changed under it), with
// that send's tag changes as they are (it may have reached the service
// before the text: a tag removal answered late), and one older than a
// pending row leaves the row.
TEST_F(ServiceFormTest, APushedTextFollowsThePushedFormsRule) {
    struct Case {
        const char* name;
        int upload, pending;
        qint64 pushTime;
        bool replaced;
        int uploadAfter, pendingAfter;
        QStringList linksAfter;
    };
    const Case cases[] = {
        {"newer, over a waiting edit", 3, 2, 150, true, 2, 0, {"gone=0", "kept=0"}},
        {"newer, over an edit being sent", 1, 2, 150, true, 3, 2, {"added=1", "gone=2", "kept=0"}},
        {"older than a waiting edit", 3, 2, 50, false, 3, 2, {"added=1", "gone=2", "kept=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        pendingNote(c.upload, c.pending, 100);
        push("sync_update_content", QJsonObject{{"unique_id", "n1"}, {"type", 1}, {"content", formText({"kept", "gone"})}},
             QString::number(c.pushTime));
        const db::Row row = noteRow("n1");
        EXPECT_EQ(row.value("content").toString().contains("theirs"), c.replaced);
        EXPECT_EQ(row.value("update_time").toLongLong(), c.replaced ? c.pushTime : 100);
        EXPECT_EQ(row.value("isUploadSuccess").toInt(), c.uploadAfter);
        EXPECT_EQ(row.value("noteStatus").toInt(), c.pendingAfter);
        EXPECT_EQ(links(), c.linksAfter);
    }
}

}  // namespace

// A note the service deleted for good takes no change any more: whatever
// waits here (a newer edit, a first upload, a send on its way) could only
// be sent for ever or bring it back. Pulled or pushed, the deletion takes
// the note here too, with its follow-up records, whatever the stamps; and a
// tombstone of a note never stored here is not kept.
TEST_F(ServiceFormTest, ANoteDeletedForGoodOnTheServiceGoesHereWhateverWaits) {
    struct Row {
        const char* name;
        int upload, pending;
    };
    const Row states[] = {{"in step", 5, 0}, {"a waiting edit", 3, 2}, {"an edit being sent", 1, 2},
                          {"a first upload waiting", 3, 1}, {"a first upload being sent", 1, 1}};
    for (const Way way : {Way::pull, Way::pushedInsert, Way::pushedUpdate}) {
        for (const Row& s : states) {
            SCOPED_TRACE(std::string(s.name) + (way == Way::pull ? ", pulled" : way == Way::pushedInsert ? ", pushed whole" : ", pushed status"));
            TearDown();
            SetUp();
            // Our row stamped after the service's deletion (time 100).
            pendingNote(s.upload, s.pending, 500, {{"status", 2}});
            insertNote("n1-r", {{"parent_id", "n1"}, {"update_time", 500}});
            const QJsonObject tombstone{{"unique_id", "n1"}, {"status", -1}, {"content", text("theirs")},
                                        {"create_time", "1690000000"}, {"update_time", "100"}, {"type", "1"}};
            if (way == Way::pull)
                ASSERT_TRUE(ContentDataUtils::saveBDNoteList(QList<QJsonObject>{tombstone}).committed);
            else if (way == Way::pushedInsert)
                push("sync_insert_block", tombstone, QStringLiteral("100"));
            else
                push("sync_update_status", QJsonObject{{"unique_id", "n1"}, {"status", -1}}, QStringLiteral("100"));
            EXPECT_TRUE(rows("SELECT id FROM TABLE_NOTE_LIST").isEmpty());
            EXPECT_TRUE(links().isEmpty());
        }
    }
    QJsonObject unknown{{"unique_id", "n9"}, {"status", -1}, {"create_time", "1690000000"}, {"update_time", "100"},
                        {"type", "1"}, {"content", text("theirs")}};
    ASSERT_TRUE(ContentDataUtils::saveBDNoteList(QList<QJsonObject>{unknown}).committed);
    push("sync_insert_block", unknown, QStringLiteral("100"));
    EXPECT_TRUE(rows("SELECT id FROM TABLE_NOTE_LIST WHERE unique_id = 'n9'").isEmpty());
}
