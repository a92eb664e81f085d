// The related-notes dialog: opening through the registry, one dialog at a
// time, following changes made elsewhere, closing when its note is deleted,
// the right pane's header, and (with PARVOK_SCREENSHOT_DIR set) a picture.
#include "relates_fixture.h"

#include "config/global.h"
#include "pages/content/widget/content_controller.h"
#include "widget/common/status_views.h"
#include "pages/content/widget/content_services.h"
#include "pages/content/widget/content_list_controller.h"
#include "pages/content/widget/relate_helper.h"
#include "pages/content_type_page/related_page/relate_page.h"
#include "pages/content_type_page/related_page/widget/relate_content_left.h"
#include "pages/content_type_page/related_page/widget/relate_content_left_controller.h"
#include "pages/content_type_page/related_page/widget/relate_content_right.h"
#include "pages/content_type_page/related_page/widget/relate_note_card.h"
#include "utils/event_bus.h"
#include "utils/service_registry.h"
#include "widget/common/show_base_page.h"
#include "widget/overlay_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Adds a real top-level window and the installed helper to the related-notes fixture. The window
// has to be shown, because isVisible() on a child widget is true only when its ancestors are
// visible too, and several tests count on that.
class RelateDialogTest : public test::RelatesTest {
protected:
    // The base runs first because insertNote() at the end writes into the database it opens. The
    // overlay host is attached before a test can ask for a dialog in this window.
    void SetUp() override {
        RelatesTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        OverlayHost::attach(window.get());
        window->show();
        RelateHelper::install();
        source = insertNote("src", "项目计划", {"work"});
    }
    // Pops a dialog the test left open while its window and the database still exist, then lets
    // queued events run. The window goes before the base closes the database, so no widget
    // outlives the data it shows.
    void TearDown() override {
        if (ShowBasePage* frame = RelateHelper::currentFrame()) frame->pop();
        QCoreApplication::processEvents();
        window.reset();
        RelatesTest::TearDown();
    }
    // Goes through the registered helper, as the note's card does, then returns the page of the
    // frame now open. The result is null when no frame is open or its content is another type.
    // Called with a dialog already open, it returns that dialog's page, so callers can compare
    // pointers.
    RelatePage* open(const ContentBean& note) {
        ServiceRegistry::find<RelateHelper>()->showRelateNote(note, window.get());
        QCoreApplication::processEvents();
        ShowBasePage* frame = RelateHelper::currentFrame();
        return frame ? qobject_cast<RelatePage*>(frame->content()) : nullptr;
    }
    // The page's right controller sends on the process's channel, which is
    // not connected here: its reply (-1) leaves the list as it is. The test
    // loads the pushed ids itself.
    RelateContentRightController* right() const { return ServiceRegistry::find<RelateContentRightController>(); }
    // Emits the note as its JSON map, the form in which listeners receive a change. Nothing is
    // written to the database here.
    static void announce(const ContentBean& note) {
        eventBus().emit(ContentListController::kRelatePageUpdate, QVariant(note.toJson()));
    }

    std::unique_ptr<QWidget> window;
    ContentBean source;
};

TEST_F(RelateDialogTest, TheCardOperationOpensOneDialogAndASecondCallShowsTheNoteInIt) {
    RelatePage* page = open(source);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(isDetailViewOpen);
    ASSERT_NE(RelateHelper::currentState(), nullptr);
    ASSERT_NE(ServiceRegistry::find<RelateContentLeftController>(), nullptr);
    EXPECT_EQ(ServiceRegistry::find<RelateContentLeftController>()->note.uniqueId, "src");
    auto* card = qobject_cast<RelateNoteCard*>(page->left()->item());
    ASSERT_NE(card, nullptr) << "the source note as its card";
    EXPECT_EQ(card->note().uniqueId, "src");

    const ContentBean other = insertNote("other", "另一条");
    // The two panes part here: the left one moves on to "other", while the right one and the
    // shared state keep "src", the note the dialog was first opened with.
    EXPECT_EQ(open(other), page) << "no second dialog";
    EXPECT_EQ(ServiceRegistry::find<RelateContentLeftController>()->note.uniqueId, "other");
    EXPECT_EQ(right()->firstNoteId(), "src") << "the first note stays the one compared with";
    EXPECT_EQ(RelateHelper::currentState()->firstNote().uniqueId, "src");
}

TEST_F(RelateDialogTest, DeletingTheSourceNoteClosesTheDialogAndForgetsIt) {
    ASSERT_NE(open(source), nullptr);
    // The edit lives only in this copy and the event; the stored row keeps the old text. The new
    // text in the left controller can therefore only have come from the event's payload.
    ContentBean edited = source;
    edited.content.first().insert = QStringLiteral("改过的计划");
    announce(edited);
    EXPECT_EQ(ServiceRegistry::find<RelateContentLeftController>()->note.content.first().insert, "改过的计划");
    // A payload that is plain text instead of a note map has to be ignored: the dialog stays open.
    eventBus().emit(ContentListController::kRelatePageUpdate, QVariant(QStringLiteral("not a note")));
    ASSERT_NE(RelateHelper::currentFrame(), nullptr);

    ContentBean deleted = source;
    // Status 2 marks the note as deleted. The uniqueId is still "src", so the change concerns the
    // note the dialog was opened for.
    deleted.status = 2;
    announce(deleted);
    // Lets a close that was posted to the event loop finish before the checks look at the frame.
    QCoreApplication::processEvents();
    EXPECT_EQ(RelateHelper::currentFrame(), nullptr);
    EXPECT_EQ(RelateHelper::currentState(), nullptr);
    EXPECT_FALSE(isDetailViewOpen);
    // Both pane controllers must leave the registry along with the dialog, or a later lookup would
    // still find the ones of the closed dialog.
    EXPECT_EQ(ServiceRegistry::find<RelateContentLeftController>(), nullptr);
    EXPECT_EQ(ServiceRegistry::find<RelateContentRightController>(), nullptr);
    EXPECT_NE(open(source), nullptr) << "a new dialog opens afterwards";
}

TEST_F(RelateDialogTest, TheRightPaneCountsShownEntriesAndHidesSameTagNotesOnClick) {
    // The source carries the tag "work", so this note shares a tag with it and "home" does not.
    // The click on the button below tells them apart.
    insertNote("work", "项目", {"work"});
    insertNote("home", "项目", {"home"});
    RelatePage* page = open(source);
    ASSERT_NE(page, nullptr);
    RelateContentRight* pane = page->right();
    EXPECT_TRUE(pane->emptyView()->isVisible());
    EXPECT_EQ(pane->countLabel()->text(), "0条相关笔记");

    // Three ids are loaded but the count is 2: "src" gets an entry that stays hidden and is not
    // counted. Hiding same-tag notes takes "work" away, 2 - 1 = 1, and a second click brings it
    // back to 2.
    right()->fetchRelateContentRightById({"work", "src", "home"});
    EXPECT_FALSE(pane->emptyView()->isVisible());
    EXPECT_EQ(pane->countLabel()->text(), "2条相关笔记");
    ASSERT_NE(pane->entry("src"), nullptr);
    EXPECT_FALSE(pane->entry("src")->isVisible()) << "the source is not drawn on the right";
    EXPECT_TRUE(pane->entry("work")->isVisible());

    QTest::mouseClick(pane->hideSameTagButton(), Qt::LeftButton);
    EXPECT_EQ(pane->countLabel()->text(), "1条相关笔记");
    EXPECT_FALSE(pane->entry("work")->isVisible());
    EXPECT_TRUE(pane->entry("home")->isVisible());
    QTest::mouseClick(pane->hideSameTagButton(), Qt::LeftButton);
    EXPECT_EQ(pane->countLabel()->text(), "2条相关笔记");
    EXPECT_TRUE(pane->entry("work")->isVisible());
}

TEST_F(RelateDialogTest, ARelatedNoteEditedInPlaceAndSavedElsewhereKeepsTheDialogOpen) {
    insertNote("work", "项目", {"work"});
    RelatePage* page = open(source);
    ASSERT_NE(page, nullptr);
    right()->fetchRelateContentRightById({"work"});
    auto* card = page->right()->entry("work")->findChild<RelateNoteCard*>();
    ASSERT_NE(card, nullptr);
    // The double click turns the card into an editor in the same entry. The event passes after it
    // let the swap finish. findChild() also finds hidden children, so the null result below means
    // that the card has left the entry and is not just covered.
    QTest::mouseDClick(card, Qt::LeftButton, {}, card->rect().center());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(right()->relateList.first().isEditing);
    EXPECT_EQ(page->right()->entry("work")->findChild<RelateNoteCard*>(), nullptr) << "the editor stands in its place";

    // Starts from the listed note, whose isEditing is true at this point, and clears the flag as a
    // finished save would. The change concerns a related note and not the source, so the list
    // takes the new text and the frame stays.
    ContentBean saved = right()->relateList.first();
    saved.isEditing = false;
    saved.content.first().insert = QStringLiteral("保存后的文字");
    announce(saved);
    QCoreApplication::processEvents();
    ASSERT_NE(RelateHelper::currentFrame(), nullptr);
    EXPECT_EQ(right()->relateList.first().content.first().insert, "保存后的文字");
}

TEST_F(RelateDialogTest, ScreenshotOfTheDialog) {
    const QString dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR");
    // Without the variable the test is reported as skipped, so ordinary runs write no picture.
    if (dir.isEmpty()) GTEST_SKIP() << "PARVOK_SCREENSHOT_DIR is not set";
    insertNote("r1", "项目周会：整理下周的计划和分工", {"work"});
    insertNote("r2", "读书笔记：关于计划的三种方法", {"reading"});
    insertNote("r3", "旅行计划：杭州两日游，记得订票");
    RelatePage* page = open(source);
    ASSERT_NE(page, nullptr);
    right()->fetchRelateContentRightById({"r2", "r1", "r3"});
    // Several passes let layout and queued updates settle before the window is grabbed.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    // Saving a picture does not create missing folders, so the path is made first.
    QDir().mkpath(dir);
    ASSERT_TRUE(window->grab().save(QDir(dir).filePath("related-notes.png")));
}

}  // namespace
