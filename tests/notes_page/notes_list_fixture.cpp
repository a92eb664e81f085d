/*
 * Builds the surroundings that tests of the notes list run in, and the notes they use. SetUp signs
 * a user in and registers both controllers; stored notes go straight into the database, so a test
 * has the controller read them before it looks at the list. TearDown goes the other way,
 * controllers first and the user last. A note's key, text and times follow from its number, so a
 * test can name it by that number alone.
 */
#include "support/test_env.h"
#include "notes_list_fixture.h"

#include "config/user_info_manager.h"
#include "connectivity/connectivity_manager.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list/content_list.h"
#include "pages/content/widget/content_list_controller.h"
#include "pages/page_controllers.h"
#include "support/stored_notes.h"
#include "utils/app_storage_util.h"
#include "utils/service_registry.h"
#include "widget/overlay_host.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>

namespace test {

namespace {
const QString kUser = QStringLiteral("u1");
}

void NotesListTest::SetUp() {
    DataRootTest::SetUp();
    // A failed sign-in ends SetUp here: the test body is skipped, but TearDown still runs, with
    // both controller pointers null.
    ASSERT_TRUE(test::signInWithNotes(root(), kUser));
    // The flag is static and would carry over from one test to the next, so it is cleared at both
    // ends.
    ContentController::isInPlaceEditing = false;
    // Editing in place needs the network.
    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    page = ServiceRegistry::put(std::make_unique<ContentController>());
    listVm = ContentListController::registerInstance();
}

void NotesListTest::TearDown() {
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    PageControllers::removeAll();
    // Carries out pending deleteLater() calls before the registry is cleared and the user signed
    // out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ServiceRegistry::clear();
    signOutOfNotes();
    ContentController::isInPlaceEditing = false;
    DataRootTest::TearDown();
}

// key(7) is "n00007": the padding makes keys sort as text in the order of their numbers.
QString NotesListTest::key(int n) { return QStringLiteral("n%1").arg(n, 5, 10, QLatin1Char('0')); }

ContentBean NotesListTest::note(int n, const QString& text, const QString& type) {
    ContentBean b;
    b.id = b.uniqueId = key(n);
    b.userId = kUser;
    ContentItem item;
    item.insert = (text.isEmpty() ? QStringLiteral("note %1").arg(n) : text) + QLatin1Char('\n');
    b.content = {item};
    b.type = type;
    b.createTime = b.updateTime = 1000 + n;
    return b;
}

void NotesListTest::storeNotes(int first, int last, const QString& text) {
    db::Rows rows;
    for (int n = first; n <= last; ++n) rows.append(note(n, text).toDBJson());
    // A failure here ends only this function; the calling test goes on.
    ASSERT_TRUE(DBManager::instance().outsideSql(
        [&](db::Connection& c) { DBManager::instance().insertRows(c, DbTables::noteList, rows); }));
}

QStringList NotesListTest::listedKeys() const {
    // A view, tag or search change reads its page off the UI thread.
    test::waitUntil([&] { return !page->isQueryPending(); });
    QStringList out;
    for (const ContentBean& n : page->noteList.value()) out << n.uniqueId;
    return out;
}

void NotesListTest::settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        // processEvents() alone can leave deferred deletions waiting, so they are sent explicitly.
        // Either step may post new events, hence the rounds.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

ContentList* NotesListTest::showListIn(std::unique_ptr<QWidget>& window, int width, int height) {
    window = std::make_unique<QWidget>();
    OverlayHost::attach(window.get());
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    // The window owns the list, so the pointer returned is valid only as long as `window` is.
    auto* list = new ContentList(page, listVm, {}, window.get());
    column->addWidget(list);
    window->resize(width, height);
    window->show();
    settle();
    return list;
}

}  // namespace test
