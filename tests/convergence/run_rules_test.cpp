// Rules of the convergence run itself: when a client's clock step may end,
// and which values of a note count as chosen by a user.
#include "convergence_facts.h"

#include <gtest/gtest.h>

namespace {

TEST(ClientClockStep, EndsOnceEveryRequestItSentIsAnswered) {
    struct Case {
        const char* name;
        QStringList before, now;
        bool ends;
    };
    const Case cases[] = {
        {"nothing sent", {}, {}, true},
        {"the tick's ping still out", {}, {"ping-1"}, false},
        {"the ping answered", {}, {}, true},
        {"an older request still out", {"subscribe-1"}, {"subscribe-1"}, true},
        // The older request's answer came in the same step as the tick's
        // ping went out: as many wait as before, but the ping is the step's.
        {"an older request answered, the ping still out", {"subscribe-1"}, {"ping-2"}, false},
        {"both answered", {"subscribe-1"}, {}, true},
        {"an older one timed out, the ping answered", {"edit-1", "ping-1"}, {"edit-1"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convergence::stepAnswered(c.before, c.now), c.ends);
    }
}

// A transcript, polish or extraction applied to a note is a change of its
// content alone: a star, to-do or bin move that a push brought meanwhile
// is another device's change, and taking it for the result's would let an
// older flag pass as the latest change.
TEST(AppliedResult, ChangesOnlyTheContentFieldsItMoved) {
    convergence::NoteFacts waiting;
    waiting.text = QStringLiteral("看 https://v.example.com/1");
    waiting.delta = QStringLiteral("[1]");
    waiting.type = QStringLiteral("1");
    convergence::NoteFacts applied = waiting;
    applied.text = QStringLiteral("文字稿 #链接提取");
    applied.delta = QStringLiteral("[2]");
    applied.type = QStringLiteral("31");
    applied.tags = QStringList{QStringLiteral("链接提取")};
    applied.files = QStringList{QStringLiteral("f1|a.avi")};
    applied.collect = 1;
    applied.todo = 1;
    applied.status = 2;
    applied.created = waiting.created + 60;
    const QMap<QString, QString> changed = convergence::resultChanges(waiting, applied);
    EXPECT_EQ(changed.keys(), (QStringList{"delta", "files", "tags", "text", "type"}));
    EXPECT_EQ(changed.value("files"), "f1|a.avi");
    EXPECT_TRUE(convergence::resultChanges(applied, applied).isEmpty()) << "a result that changed nothing";
}

}  // namespace

namespace {

using convergence::ServiceWrite;
using convergence::UserChange;
using convergence::Verdict;

// The check by history: a field ends as the latest change that reached the
// service; an older change wins only as a conflict no client could settle
// (both devices' changes unsent at once), and a change the user saw saved
// that is missing is a loss.
TEST(RunCheck, AFieldEndsAsTheLatestChangeThatReachedTheService) {
    struct Case {
        const char* name;
        QList<UserChange> changes;     // of the field judged ("text")
        QList<ServiceWrite> writes;    // the field's value after each accepted request
        QList<UserChange> otherFields; // the note's changes of other fields
        QString end;
        Verdict::Kind kind;
        QString conflictClass;
        QString field = QStringLiteral("text");
    };
    const Case cases[] = {
        {"the latest change wins", {{3, 0, "a", true}, {7, 1, "b", true}},
         {{3, 0, "upload_block", "a"}, {7, 1, "update_content", "b"}}, {}, "b", Verdict::agreed, {}},
        // Traced under load: device 0's edit (op 104) reached the service;
        // device 1, pushed it while its own send was out, sent that form
        // again. The end is the latest change, whoever carried it last.
        {"the latest change carried again by the other device", {{58, 1, "58", true}, {104, 0, "104", true}},
         {{58, 1, "update_content", "58"}, {104, 0, "update_content", "104"}, {106, 1, "update_block", "104"}}, {},
         "104", Verdict::agreed, {}},
        {"an older offline edit arrives after a later one: both unsent at once",
         {{10, 0, "old", true}, {12, 1, "new", true}},
         {{12, 1, "update_content", "new"}, {15, 0, "update_block", "old"}}, {}, "old", Verdict::conflict,
         "content by update_block"},
        {"a star lost to a whole form carrying the old flag, the edit unsent at once",
         {{1, 0, "0", true}, {12, 1, "1", true}},
         {{1, 0, "upload_block", "0"}, {12, 1, "update_collect", "1"}, {15, 0, "update_block", "0"}},
         {{10, 0, "edited", true}}, "0", Verdict::conflict, "flag by update_block", "collect"},
        {"an old form sent again after the later change was sent", {{10, 0, "old", true}, {12, 1, "new", true}},
         {{10, 0, "update_content", "old"}, {12, 1, "update_content", "new"}, {20, 0, "update_block", "old"}}, {},
         "old", Verdict::loss, {}},
        {"a device's own older form over its later change", {{10, 0, "old", true}, {12, 0, "new", true}},
         {{12, 0, "update_content", "new"}, {13, 0, "update_block", "old"}}, {}, "old", Verdict::loss, {}},
        {"the latest change, saved as the user saw, never sent", {{3, 0, "a", true}, {9, 1, "b", true}},
         {{3, 0, "upload_block", "a"}}, {}, "a", Verdict::loss, {}},
        {"the latest change failed before the user's eyes", {{3, 0, "a", true}, {9, 1, "b", false}},
         {{3, 0, "upload_block", "a"}}, {}, "a", Verdict::agreed, {}},
        {"an older change lost with the failure shown", {{3, 0, "a", true}, {9, 1, "b", false}},
         {{3, 0, "upload_block", "a"}, {9, 1, "update_content", "b"}, {11, 0, "update_block", "a"}}, {}, "a",
         Verdict::divergence, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<UserChange> noteChanges = c.changes + c.otherFields;
        const Verdict v = convergence::judge(c.field, c.changes, c.writes, noteChanges, c.writes, c.end);
        EXPECT_EQ(v.kind, c.kind) << qPrintable(v.why);
        EXPECT_EQ(v.conflictClass.toStdString(), c.conflictClass.toStdString());
    }
}

TEST(RunCheck, AttachmentsAreComparedByNameAndOrderInTheHistory) {
    EXPECT_EQ(convergence::historyValue("files", "f1|a.png,f2|b.pdf"), "a.png,b.pdf");
    EXPECT_EQ(convergence::historyValue("files", "|a.png"), "a.png");
    EXPECT_EQ(convergence::historyValue("text", "f1|a"), "f1|a");
}

}  // namespace
