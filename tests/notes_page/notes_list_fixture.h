#pragma once

#include "beans/content_bean.h"
#include "support/manual_clock.h"
#include "support/test_env.h"

#include <QStringList>
#include <memory>

class ContentController;
class ContentList;
class ContentListController;
class QWidget;

namespace test {

// The notes page's list over local notes: a signed-in user, a database of
// their own, a manual clock, and the page's two controllers registered as
// the page registers them.
class NotesListTest : public DataRootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Note n is created at second 1000 + n (higher numbers list first); its
    // text is "note n" unless given.
    static ContentBean note(int n, const QString& text = {}, const QString& type = QStringLiteral("text"));
    // Stores notes first..last in one transaction.
    static void storeNotes(int first, int last, const QString& text = {});
    static QString key(int n);
    // The keys of the listed notes, newest first.
    QStringList listedKeys() const;
    // A few rounds of posted events and deferred deletions, so that views
    // have laid out and dropped what they let go.
    static void settle();
    // Makes `window` a shown window of the given size whose only child is
    // the page's list, with an overlay host for the list's pop-ups; settled.
    ContentList* showListIn(std::unique_ptr<QWidget>& window, int width, int height);

    ContentController* page = nullptr;
    ContentListController* listVm = nullptr;
    ScopedManualClock clock{1'700'000'000'000};
};

}  // namespace test
