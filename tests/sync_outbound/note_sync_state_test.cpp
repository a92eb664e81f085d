#include "beans/content_bean.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "offline/note_sync_state.h"
#include "utils/event_bus.h"
#include "support/test_env.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

using S = NoteSyncState;
using P = NoteSyncState::Phase;
using E = NoteSyncState::Event;
using C = NoteSyncState::Columns;
using U = UploadStatusType;
using A = BlockActiveType;

const char* name(P p) {
    switch (p) {
    case P::waitingNew: return "waitingNew";
    case P::sendingNew: return "sendingNew";
    case P::inStep: return "inStep";
    case P::waitingEdit: return "waitingEdit";
    case P::sendingEdit: return "sendingEdit";
    }
    return "?";
}

const std::vector<E> kEvents{E::created,  E::edited,  E::flagChanged,    E::tagsChanged, E::sendStarted, E::accepted,
                             E::refused,  E::foundUploading, E::pulledNewer, E::deleted, E::restored, E::untouched};

// Every (state, event) pair: the state a representative row of each phase
// is in, and where each event takes it.
struct Row {
    P phase;
    C from;
    std::vector<C> to;  // in the order of kEvents
};

TEST(NoteSyncStateTable, EveryStateAndEventLeadsWhereNoChangeIsLost) {
    const C newWaiting{U::notUpload, A::add}, newFailed{U::uploadFail, A::add}, newSending{U::uploading, A::add};
    const C uploaded{U::uploadSuccess, A::unthing}, synced{U::syncSuccess, A::unthing};
    const C changed{U::notUpload, A::edit}, editFailed{U::uploadFail, A::edit}, editSending{U::uploading, A::edit};
    const std::vector<Row> table{
        // created edited flag tags sendStarted accepted refused foundUploading pulledNewer deleted restored untouched
        {P::waitingNew, newWaiting,
         {newWaiting, newWaiting, newWaiting, newWaiting, newSending, editFailed, newFailed, newWaiting, uploaded,
          newWaiting, newWaiting, newWaiting}},
        {P::waitingNew, newFailed,
         {newWaiting, newFailed, newFailed, newFailed, newSending, editFailed, newFailed, newFailed, uploaded, newFailed,
          newFailed, newFailed}},
        // Cut off, or changed while it is out, a first upload may have
        // landed: failed, not waiting (so that a delete reaches the service
        // and the whole form waits for a pull); one the service answered it
        // left untouched is as if never sent.
        {P::sendingNew, newSending,
         {newWaiting, newFailed, newFailed, newFailed, newSending, uploaded, newFailed, newFailed, editFailed,
          newFailed, newFailed, newWaiting}},
        // A star, to-do or bin change goes as its own request and claims
        // the note until answered.
        {P::inStep, uploaded,
         {newWaiting, changed, editSending, editSending, editSending, uploaded, editFailed, uploaded, uploaded,
          editSending, editSending, uploaded}},
        {P::inStep, synced,
         {newWaiting, changed, editSending, editSending, editSending, synced, editFailed, synced, uploaded, editSending,
          editSending, synced}},
        {P::waitingEdit, changed,
         {newWaiting, changed, changed, changed, editSending, editFailed, editFailed, changed, uploaded, changed,
          changed, changed}},
        {P::waitingEdit, editFailed,
         {newWaiting, editFailed, editFailed, editFailed, editSending, editFailed, editFailed, editFailed, uploaded,
          editFailed, editFailed, editFailed}},
        {P::sendingEdit, editSending,
         {newWaiting, changed, changed, changed, editSending, synced, editFailed, editFailed, editFailed, changed,
          changed, editFailed}},
    };
    QSet<P> phases;
    for (const Row& row : table) {
        ASSERT_EQ(S::phaseOf(row.from), row.phase) << name(row.phase);
        phases.insert(row.phase);
        ASSERT_EQ(row.to.size(), kEvents.size());
        for (size_t i = 0; i < kEvents.size(); ++i) {
            const C got = S::next(row.from, kEvents[i]);
            EXPECT_EQ(got, row.to[i]) << name(row.phase) << " (" << int(row.from.upload) << "," << int(row.from.pending)
                                      << ") event " << i << " -> (" << int(got.upload) << "," << int(got.pending)
                                      << ")";
        }
    }
    EXPECT_EQ(phases.size(), 5);
}

// The service's newer star, to-do or status alone is not its whole form: a
// change waiting here keeps waiting (it goes out with the field), a send on
// its way lands after the field and leaves the row to go out again, and a
// row in step stays in step.
TEST(NoteSyncStateTable, AFieldPulledKeepsAWaitingChangeAndSendsAgainWhatWasOnItsWay) {
    const std::vector<std::pair<C, C>> table{
        {{U::notUpload, A::add}, {U::notUpload, A::add}},       {{U::uploadFail, A::add}, {U::uploadFail, A::add}},
        {{U::uploading, A::add}, {U::uploadFail, A::edit}},     {{U::uploadSuccess, A::unthing}, {U::uploadSuccess, A::unthing}},
        {{U::syncSuccess, A::unthing}, {U::syncSuccess, A::unthing}}, {{U::notUpload, A::edit}, {U::notUpload, A::edit}},
        {{U::uploadFail, A::edit}, {U::uploadFail, A::edit}},   {{U::uploading, A::edit}, {U::uploadFail, A::edit}},
    };
    for (const auto& [from, to] : table) {
        const C got = S::next(from, E::fieldPulled);
        EXPECT_EQ(got, to) << name(S::phaseOf(from)) << " (" << int(from.upload) << "," << int(from.pending) << ")";
    }
}

// Whatever a stored row holds, no event leaves a change where no replay and
// no sender will pick it up: after a refusal or an interrupted send the note
// is selected by one of the replays.
TEST(NoteSyncStateTable, AfterAnyFailureEveryRowIsReplayable) {
    for (int u = 0; u <= int(U::syncSuccess); ++u) {
        for (int a = 0; a <= int(A::conflict); ++a) {
            const C from{U(u), A(a)};
            for (E e : {E::refused, E::foundUploading, E::untouched}) {
                C c = S::next(from, e);
                if (e != E::refused && S::phaseOf(from) == P::inStep) continue;
                const P p = S::phaseOf(c);
                EXPECT_TRUE(p == P::waitingNew || p == P::waitingEdit) << u << "," << a << " event " << int(e);
            }
            // A change made during a send is never marked in step by that send's reply.
            const C sending = S::next(from, E::sendStarted);
            const C changedMeanwhile = S::next(sending, E::edited);
            EXPECT_NE(S::phaseOf(S::next(changedMeanwhile, E::accepted)), P::inStep) << u << "," << a;
        }
    }
}

// The conflict rule for the service's form of a note, pulled or pushed: a
// newer form replaces the row, an older one never does, and one stamped as
// the row replaces it only while the row holds no change of its own. A row
// stamped beyond the service's time now (this clock jumped ahead since the
// service last told its time) counts as stamped now.
TEST(NoteSyncStateTable, TheServicesFormReplacesARowWhenNewerOrAsNewAndInStep) {
    const C newWaiting{U::notUpload, A::add}, newSending{U::uploading, A::add}, uploaded{U::uploadSuccess, A::unthing},
        synced{U::syncSuccess, A::unthing}, changed{U::notUpload, A::edit}, editFailed{U::uploadFail, A::edit},
        editSending{U::uploading, A::edit};
    struct Case {
        C stored;
        bool asNewReplaces;
    };
    const Case cases[] = {{newWaiting, false}, {newSending, false}, {uploaded, true},     {synced, true},
                          {changed, false},    {editFailed, false}, {editSending, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(name(S::phaseOf(c.stored)));
        EXPECT_TRUE(S::serviceFormReplaces(c.stored, 100, 101, 101));
        EXPECT_FALSE(S::serviceFormReplaces(c.stored, 100, 99, 101));
        EXPECT_EQ(S::serviceFormReplaces(c.stored, 100, 100, 101), c.asNewReplaces);
        // Stamped 300 while the service's time is 150 at most.
        EXPECT_TRUE(S::serviceFormReplaces(c.stored, 300, 151, 150));
        EXPECT_EQ(S::serviceFormReplaces(c.stored, 300, 150, 150), c.asNewReplaces);
        EXPECT_FALSE(S::serviceFormReplaces(c.stored, 300, 149, 150));
    }
}

class NoteSyncStateRows : public test::DataRootTest {
protected:
    void SetUp() override {
        DataRootTest::SetUp();
        ASSERT_TRUE(DBManager::instance().openAt(root() + QStringLiteral("/state.db")));
    }
    void TearDown() override {
        DBManager::instance().close();
        DataRootTest::TearDown();
    }
};

// The replays' SQL selects exactly the rows the table calls waiting, for
// every stored combination (empty columns of older rows included).
TEST_F(NoteSyncStateRows, ReplaySelectionsAgreeWithTheTable) {
    DBManager& db = DBManager::instance();
    QList<QVariantMap> rows;
    QList<QVariant> uploads{QVariant()}, pendings{QVariant()};
    for (int u = 0; u <= int(U::syncSuccess); ++u) uploads << u;
    for (int a = 0; a <= int(A::conflict); ++a) pendings << a;
    int n = 0;
    QSet<QString> wantNew, wantEdit;
    for (const QVariant& u : uploads) {
        for (const QVariant& a : pendings) {
            const QString uid = QStringLiteral("n%1").arg(n++);
            ASSERT_TRUE(db.executeSql(
                QStringLiteral("INSERT INTO TABLE_NOTE_LIST (unique_id, userId, isUploadSuccess, noteStatus) "
                               "VALUES (?, ?, ?, ?)"),
                {uid, QStringLiteral("u1"), u, a}));
            ContentBean note = ContentBean::fromJson(QVariantMap{{"isUploadSuccess", u}, {"noteStatus", a}});
            if (S::awaitsUpload(note)) wantNew << uid;
            if (S::awaitsEdit(note)) wantEdit << uid;
        }
    }
    auto select = [&](const QString& condition) {
        QSet<QString> got;
        for (const auto& r : db.selectSql(QStringLiteral("SELECT unique_id FROM TABLE_NOTE_LIST WHERE ") + condition))
            got << r.value("unique_id").toString();
        return got;
    };
    EXPECT_FALSE(wantNew.isEmpty());
    EXPECT_FALSE(wantEdit.isEmpty());
    EXPECT_EQ(select(S::awaitsUploadSql()), wantNew);
    EXPECT_EQ(select(S::awaitsEditSql()), wantEdit);
}

}  // namespace

// A row left failed by a send's answer, or by the service's newer form over a
// send on its way, holds a change the service lacks; the notes page replays it
// on the same connection only when told.
TEST_F(NoteSyncStateRows, ARowLeftFailedIsAnnouncedForAReplay) {
    const C changed{U::notUpload, A::edit}, editSending{U::uploading, A::edit}, uploaded{U::uploadSuccess, A::unthing};
    const C newSending{U::uploading, A::add};
    struct Case {
        const char* name;
        C from;
        E event;
        bool throughApply;  // the in-memory form a pulled or pushed note is written with
        bool announced;
    };
    const Case cases[] = {
        {"an answer to a send the user changed meanwhile", changed, E::accepted, false, true},
        {"a refused edit", editSending, E::refused, false, true},
        {"a first upload the service left untouched while it was edited", editSending, E::untouched, false, true},
        {"an accepted edit", editSending, E::accepted, false, false},
        {"an accepted star of a note in step", uploaded, E::accepted, false, false},
        {"the service's newer form over an edit on its way", editSending, E::pulledNewer, true, true},
        {"the service's newer form over a first upload on its way", newSending, E::pulledNewer, true, true},
        {"the service's newer form over a waiting edit", changed, E::pulledNewer, true, false},
        {"an edit here", uploaded, E::edited, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(DBManager::instance().executeSql(QStringLiteral("DELETE FROM TABLE_NOTE_LIST")));
        ASSERT_TRUE(DBManager::instance().executeSql(
            QStringLiteral("INSERT INTO TABLE_NOTE_LIST (unique_id, userId, isUploadSuccess, noteStatus) VALUES "
                           "('n1', 'u1', ?, ?)"),
            {int(c.from.upload), int(c.from.pending)}));
        QObject owner;
        QStringList told;
        EventBus::instance().on(S::sendRefusedEvent(), &owner, [&](const QVariant& v) { told << v.toString(); });
        if (c.throughApply) {
            ContentBean form;
            form.uniqueId = QStringLiteral("n1");
            S::apply(form, c.from, c.event);
        } else {
            ASSERT_TRUE(S::record(QStringLiteral("n1"), QStringLiteral("u1"), c.event));
        }
        EXPECT_EQ(told, c.announced ? QStringList{QStringLiteral("n1")} : QStringList{});
        EventBus::instance().offOwner(S::sendRefusedEvent(), &owner);
    }
}
