/*
 * Checks that a list model over the notes controller stays in step with the controller's list and
 * announces each change no wider than needed. The tests store notes in the database, let the
 * controller read or change its list, and then compare the model's rows, the signals recorded as
 * text and the list itself. The controller lists the newest note first and the model the oldest
 * first, so a row counts from the other end of the list. Insertions and removals are expected at
 * once, changes of a row only after the event loop has turned, so each test has to keep the order
 * of change, processEvents() and take().
 */
#include "support/test_env.h"
#include "older_pages.h"
#include "notes_list_fixture.h"

#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list_controller.h"
#include "pages/content/widget/content_list/note_list_model.h"
#include "utils/service_registry.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The model's signals as text: "reset", "insert 0-19", "remove 3-3", "changed 5".
class ModelLog {
public:
    explicit ModelLog(NoteListModel& model) {
        QObject::connect(&model, &QAbstractItemModel::modelReset, &m_owner, [this] { lines << "reset"; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_owner,
                         [this](const QModelIndex&, int a, int b) { lines << QString("insert %1-%2").arg(a).arg(b); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &m_owner,
                         [this](const QModelIndex&, int a, int b) { lines << QString("remove %1-%2").arg(a).arg(b); });
        // A single row is written "changed 5" and a run "changed 3-5", so a test can tell one
        // merged notice from several separate ones.
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &m_owner, [this](const QModelIndex& a, const QModelIndex& b) {
            lines << (a == b ? QString("changed %1").arg(a.row()) : QString("changed %1-%2").arg(a.row()).arg(b.row()));
        });
    }
    // Hands over the lines so far and leaves the log empty, so each take() shows only what came
    // after the one before.
    QStringList take() { return std::exchange(lines, {}); }
    QStringList lines;

private:
    // Context object of the connections: when it goes they are cut, so a model that outlives the
    // log no longer writes to lines. It is declared after lines and therefore destroyed first.
    QObject m_owner;
};

class NoteListModelTest : public test::NotesListTest {
protected:
    // The model's keys from row 0 (the oldest listed) down.
    static QStringList rows(const NoteListModel& model) {
        QStringList out;
        // Reads through index() and data() as a view does, so the role lookup is tested along with
        // the order.
        for (int r = 0; r < model.rowCount(); ++r) out << model.index(r).data(NoteListModel::KeyRole).toString();
        return out;
    }
    static QStringList keys(int from, int to) {  // from the oldest to the newest
        QStringList out;
        for (int n = from; n <= to; ++n) out << key(n);
        return out;
    }
};

// Each change of the list reaches the model as its narrowest signal; the
// model's rows are always the listed notes, oldest at row 0.
TEST_F(NoteListModelTest, EveryListChangeArrivesAsItsNarrowestSignal) {
    // 45 notes are more than two pages of 20: the first read lists 26 to 45, the older page adds 6
    // to 25, and 1 to 5 stay unlisted.
    storeNotes(1, 45);
    NoteListModel model(page);
    // Checks the model's own consistency at each signal and ends the run on a breach, so an
    // insertion or removal announced wrongly fails even when the final rows look right.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ModelLog log(model);

    page->refreshPage();
    EXPECT_EQ(rows(model), keys(26, 45)) << "the newest note is the last row";
    // Compares only the last entry, so the first read may signal other things before its reset.
    EXPECT_TRUE(log.take().endsWith("reset"));

    ASSERT_EQ(test::loadOlder(*page), ContentController::LoadResult::loaded);
    // The twenty older notes take rows 0 to 19, and the notes that stood there move to 20 to 39.
    EXPECT_EQ(log.take(), QStringList{"insert 0-19"}) << "an older page is one insertion above the rows";
    EXPECT_EQ(rows(model), keys(6, 45));

    page->updateContentList(note(46));  // a pushed new note
    EXPECT_EQ(log.take(), QStringList{"insert 40-40"}) << "a new note is one row at the newest end";

    ContentBean edited = note(30, QStringLiteral("edited"));
    page->updateContentListItem(edited);
    page->updateContentListItem(edited);  // twice in one turn: one notice
    EXPECT_TRUE(log.take().isEmpty()) << "row changes wait for the end of the turn";
    QCoreApplication::processEvents();
    // Row 0 is note 6 by now, so note 30 stands at row 24 and the two calls give a single "changed
    // 24".
    EXPECT_EQ(log.take(), QStringList{QString("changed %1").arg(model.rowOf(key(30)))});
    EXPECT_EQ(model.index(model.rowOf(key(30))).data().toString(), QStringLiteral("edited"));

    // Neighbours changed in one turn are one notice of their run; a row apart, its own.
    for (int n : {20, 21, 22, 25}) page->updateContentListItem(note(n, QStringLiteral("edited")));
    QCoreApplication::processEvents();
    // With note 6 at row 0, notes 20 to 22 are rows 14 to 16 and note 25 is row 19: one notice
    // "changed 14-16" and one "changed 19".
    EXPECT_EQ(log.take(), (QStringList{QString("changed %1-%2").arg(model.rowOf(key(20))).arg(model.rowOf(key(22))),
                                       QString("changed %1").arg(model.rowOf(key(25)))}));

    ContentBean binned = note(10);
    // Status 2 takes the note out of this list, so an update of a listed note has to arrive as a
    // removal. Note 10 stands at row 4, and 41 rows become 40.
    binned.status = 2;
    page->updateContentList(binned);
    EXPECT_EQ(log.take(), QStringList{"remove 4-4"});
    EXPECT_EQ(model.rowOf(key(10)), -1);
    EXPECT_EQ(model.rowCount(), 40);

    page->itemCallBack(ElementEvent::textBtn);
    // The view's page is read off the UI thread, so the log is complete only when no query is
    // pending.
    ASSERT_TRUE(test::waitUntil([&] { return !page->isQueryPending(); }));
    const QStringList afterSwitch = log.take();
    EXPECT_FALSE(afterSwitch.isEmpty());
    for (const QString& line : afterSwitch) EXPECT_EQ(line, "reset") << "a view switch resets the model";
    // Note 46 was handed to the controller but not put in the database by storeNotes(), so the
    // fresh read ends at note 45 again. All stored notes are of type "text", which is why the text
    // view lists the same newest twenty.
    EXPECT_EQ(rows(model), keys(26, 45));
}

// The row change waits for the end of the turn while the removal goes out at once, so the waiting
// notice finds its note gone. Note 3 of five is row 2, and after the removal row 2 belongs to note
// 4: a late "changed 2" would name the wrong note.
TEST_F(NoteListModelTest, ARowChangeOfANoteRemovedInTheSameTurnIsDropped) {
    storeNotes(1, 5);
    page->refreshPage();
    // Made after the read, the model starts with its five rows, so no reset stands in the log
    // before the removal.
    NoteListModel model(page);
    ModelLog log(model);
    page->updateContentListItem(note(3, QStringLiteral("changed")));
    ContentBean binned = note(3);
    binned.status = 2;
    page->updateContentList(binned);
    QCoreApplication::processEvents();
    EXPECT_EQ(log.take(), QStringList{"remove 2-2"});
}

// A change of one listed note (an edit, a pushed or saved note, a star)
// changes that note where it stands: the other notes are neither copied
// nor moved, the row shows the change, and only its row is announced.
TEST_F(NoteListModelTest, AChangeOfOneListedNoteCopiesNoOtherNote) {
    storeNotes(1, 45);
    page->refreshPage();
    test::loadOlder(*page);
    ASSERT_EQ(page->noteList.value().size(), 40);
    NoteListModel model(page);
    ModelLog log(model);
    auto* listVm = ServiceRegistry::find<ContentListController>();
    ASSERT_NE(listVm, nullptr);
    // Gives a reference into the controller's own list, so looking at a note copies nothing. A key
    // that is not listed gives an empty note, on which the checks of the cases fail.
    const auto listedNote = [&](int n) -> const ContentBean& {
        for (const ContentBean& listed : page->noteList.value())
            if (listed.uniqueId == key(n)) return listed;
        // Static, because the reference returned has to outlive the call.
        static const ContentBean none;
        return none;
    };
    struct Case {
        const char* what;
        int n;
        std::function<void()> change;
        std::function<bool(const ContentBean&)> shows;
    };
    // Each case takes its own route into the controller, and all of them must end in the same way:
    // the note changed in place and one notice of one row.
    const QList<Case> cases{
        {"an edit or a push", 30, [&] { page->updateContentListItem(note(30, QStringLiteral("edited"))); },
         [](const ContentBean& n) { return getCopyValue(n.content) == QLatin1String("edited"); }},
        {"an in-place edit saved", 20,
         [&] {
             // The edit is made on a copy that keeps the other fields, so the listed note and the
             // saved one differ only in their content.
             ContentBean edited = listedNote(20);
             edited.content = note(20, QStringLiteral("saved")).content;
             listVm->editContentSave(listedNote(20), edited);
         },
         [](const ContentBean& n) { return getCopyValue(n.content) == QLatin1String("saved"); }},
        {"a star", 10, [&] { listVm->noteOperation(listedNote(10), nullptr, QStringLiteral("favor"), 1, -1, -1, {}); },
         [](const ContentBean& n) { return n.isCollect.value_or(0) == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The address of the list's storage. A change that made the list detach would leave
        // constData() pointing elsewhere afterwards.
        const ContentBean* before = page->noteList.value().constData();
        // Index 0 is note 45, which no case touches. Sharing the string data shows more than equal
        // text would: a note rebuilt with the same words fails the check.
        const QString otherText = page->noteList.value().at(0).content.first().insert;
        c.change();
        QCoreApplication::processEvents();
        EXPECT_EQ(page->noteList.value().constData(), before) << "the list was copied";
        EXPECT_TRUE(page->noteList.value().at(0).content.first().insert.isSharedWith(otherText))
            << "another note was copied";
        EXPECT_TRUE(c.shows(listedNote(c.n)));
        // Notes 6 to 45 are listed, so notes 30, 20 and 10 are rows 24, 14 and 4.
        const int row = model.rowOf(key(c.n));
        EXPECT_EQ(log.take(), QStringList{QStringLiteral("changed %1").arg(row)});
    }
}

// The revision names what the row shows: it changes with the body only.
TEST_F(NoteListModelTest, TheRevisionFollowsTheBodyAndNotTheFlags) {
    const ContentBean base = note(1);
    struct Case {
        const char* what;
        std::function<void(ContentBean&)> change;
        bool changes;
    };
    // Each case changes one thing in a fresh copy of the base, so a failure names its cause.
    // Update time and type count as well as the content; star, playing and upload state do not, so
    // changing them must leave the revision as it is.
    const QList<Case> cases{
        {"text", [](ContentBean& n) { n.content.first().insert = "other\n"; }, true},
        {"formatting", [](ContentBean& n) { n.content.first().attributes.bold = true; }, true},
        {"underline", [](ContentBean& n) { n.content.first().attributes.underline = true; }, true},
        {"header", [](ContentBean& n) { n.content.first().attributes.header = 1; }, true},
        {"size", [](ContentBean& n) { n.content.first().attributes.size = 20.0; }, true},
        {"indent", [](ContentBean& n) { n.content.first().attributes.indent = 1; }, true},
        {"font", [](ContentBean& n) { n.content.first().attributes.font = "serif"; }, true},
        {"colour", [](ContentBean& n) { n.content.first().attributes.color = "#ff0000"; }, true},
        {"background", [](ContentBean& n) { n.content.first().attributes.background = "#00ff00"; }, true},
        {"link", [](ContentBean& n) { n.content.first().attributes.link = "https://example.com"; }, true},
        {"list", [](ContentBean& n) { n.content.first().attributes.list = "bullet"; }, true},
        {"element type", [](ContentBean& n) { n.content.first().attributes.type = ElementType::quote; }, true},
        {"the same text in two operations",
         [](ContentBean& n) {
             const QString text = n.content.first().insert;
             // Splits "note 1\n" into "no" and "te 1\n" with equal attributes. The joined text
             // stays the same, so the revision has to take in where one operation ends and the
             // next begins.
             n.content.first().insert = text.left(2);
             n.content.append(ContentItem{text.mid(2), n.content.first().attributes});
         },
         true},
        {"extraction state", [](ContentBean& n) { n.attr = QJsonObject{{"state", 1}}; }, true},
        {"an attachment", [](ContentBean& n) { n.attachment.append(Media{.path = "a.png"}); }, true},
        {"a follow-up record", [](ContentBean& n) { n.appendRecords.append(note(2)); }, true},
        {"star", [](ContentBean& n) { n.isCollect = 1; }, false},
        {"update time", [](ContentBean& n) { n.updateTime = 5000; }, true},
        {"type", [](ContentBean& n) { n.type = "voice"; }, true},
        {"playing", [](ContentBean& n) { n.isPlaying = true; }, false},
        {"upload state", [](ContentBean& n) { n.isUploadSuccess = UploadStatusType::uploadFail; }, false},
    };
    for (const Case& k : cases) {
        ContentBean changed = base;
        k.change(changed);
        // Checks both directions: a revision that misses a change of the body fails, and so does
        // one that moves with a star.
        EXPECT_EQ(NoteListModel::revisionOf(changed) != NoteListModel::revisionOf(base), k.changes) << k.what;
    }
}

// A change made without its notice is met with a reset, never with rows
// that disagree with the list.
TEST_F(NoteListModelTest, ANoticeThatDoesNotFitTheListResets) {
    storeNotes(1, 5);
    page->refreshPage();
    NoteListModel model(page);
    ModelLog log(model);
    QList<ContentBean> list = page->noteList.value();
    // The last entry is the oldest note, so the list now holds notes 5 to 2 while the model still
    // counts five rows.
    list.removeLast();
    page->noteList.setAndNotify(list);   // no notice
    page->updateContentList(note(9));    // says one row more than the model holds
    // Note 9 brings the list back to five, but an insertion would bring the model to six. The
    // counts disagree, so the model must start over instead of inserting.
    EXPECT_EQ(log.take(), QStringList{"reset"});
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.index(4).data(NoteListModel::KeyRole).toString(), key(9));
}

// The model reads the controller's notes and holds no copy of the list: one
// held would make the controller's next change copy every listed note, and
// free the old list inside the model's notice. Each row still reads its own
// note after each kind of change.
TEST_F(NoteListModelTest, TheModelSharesNoCopyOfTheListedNotes) {
    storeNotes(1, 45);
    page->refreshPage();
    NoteListModel model(page);
    // Returns an AssertionResult so that a failure names the first row whose note and key differ.
    const auto rowsReadTheirNotes = [&]() -> testing::AssertionResult {
        for (int row = 0; row < model.rowCount(); ++row) {
            const ContentBean* listed = model.noteAt(row);
            if (!listed || ContentController::rowKey(*listed) != model.index(row).data(NoteListModel::KeyRole).toString())
                return testing::AssertionFailure() << "row " << row << " reads another note";
        }
        return testing::AssertionSuccess();
    };
    // The changes build on each other: 20 rows become 40, then 41, stay 41 after the edit and end
    // at 40. Note 20 is listed only because the older page was loaded first, so the order matters.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"an older page", [&] { test::loadOlder(*page); }},
        {"a new note", [&] { page->updateContentList(note(46)); }},
        {"a note changed", [&] { page->updateContentListItem(note(30, QStringLiteral("edited"))); }},
        {"a note removed", [&] {
             ContentBean binned = note(20);
             binned.status = 2;
             page->updateContentList(binned);
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        QCoreApplication::processEvents();
        // True only while nobody else refers to the list's data. It is asked after the loop has
        // turned, when the waiting row notices have been handled too.
        EXPECT_TRUE(page->noteList.value().isDetached()) << "the model shares the controller's list";
        EXPECT_EQ(model.rowCount(), page->noteList.value().size());
        EXPECT_TRUE(rowsReadTheirNotes());
    }
}

// The model may outlive the controller it reads from. Once the registry has deleted the
// controller, the model must report no rows and a null note instead of reaching into the freed
// list.
TEST_F(NoteListModelTest, TheModelEmptiesWhenThePagesControllerIsDeleted) {
    storeNotes(1, 5);
    page->refreshPage();
    NoteListModel model(page);
    ASSERT_EQ(model.rowCount(), 5);
    ServiceRegistry::remove<ContentController>();
    page = nullptr;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.noteAt(0), nullptr);
}

}  // namespace
