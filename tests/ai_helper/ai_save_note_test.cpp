/*
 * Saves an AI answer as a note through the real notes page and checks the stored row, the page's
 * list and the toast. The set-up signs in, catches toasts, goes offline, then registers the page
 * and list controllers and installs the saver that links the AI controller to them. The test calls
 * insertNote and reads the result back from the database. Tear-down removes the controllers while
 * the database is still open.
 */
#include "ai_fixture.h"

#include "connectivity/connectivity_manager.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "pages/content/widget/ai_helper/ai_note_saver_adapter.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list_controller.h"
#include "pages/page_controllers.h"
#include "utils/service_registry.h"
#include "utils/toast_util.h"

#include <gtest/gtest.h>

namespace {

// "保存到笔记": the answer's text becomes a note of the notes page, through
// the page's own "save as" (stored, listed, sent when online).
class AiSaveNoteTest : public test::AiTablesTest {
protected:
    void SetUp() override {
        AiTablesTest::SetUp();
        // The presenter captures this fixture, so TearDown has to clear it before the fixture goes
        // away.
        ToastUtil::setPresenter([this](ToastUtil::Kind, const QString& text) { toasts << text; });
        ConnectivityManager::getInstance().update({QStringLiteral("none")});  // kept for the offline replay
        // The registry owns the controller; page only borrows it and is valid until
        // ServiceRegistry::clear().
        page = ServiceRegistry::put(std::make_unique<ContentController>());
        ContentListController::registerInstance();
        ContentListNoteSaver::install();
    }
    void TearDown() override {
        PageControllers::removeAll();
        ServiceRegistry::clear();
        ToastUtil::setPresenter({});
        AiTablesTest::TearDown();
    }
    // Gives nothing for two rows as well as for none, so an answer saved twice fails the test too.
    static std::optional<ContentBean> onlyNote() {
        const db::Rows rows = DBActionHelper::findOrcondition(DbTables::noteList, {{"userId", QString(kUser)}});
        if (rows.size() != 1) return std::nullopt;
        return ContentBean::fromJson(rows.first());
    }
    ContentController* page = nullptr;
    QStringList toasts;
};

TEST_F(AiSaveNoteTest, AnAnswerBecomesANewTextNoteOfTheNotesPage) {
    // Saving needs neither a channel nor a started controller.
    AiHelperController controller;
    AiMsgModel answer;
    answer.uniqueId = "a1";
    answer.sendId = "0";
    answer.message = "整理好的回答 https://example.com/a";
    bool done = false;
    controller.insertNote(answer, [&] { done = true; });
    // Checked without a wait: when offline, the callback runs before insertNote returns.
    EXPECT_TRUE(done);
    const std::optional<ContentBean> note = onlyNote();
    ASSERT_TRUE(note);
    EXPECT_EQ(getCopyValue(note->content), answer.message);
    // The address must be an item of its own, split off from the text before it; getCopyValue
    // above joins the items again.
    const bool linked = std::any_of(note->content.cbegin(), note->content.cend(), [](const ContentItem& i) {
        return i.attributes.typeOr() == ElementType::link && i.insert == "https://example.com/a";
    });
    EXPECT_TRUE(linked) << "the link rules apply as to any note";
    EXPECT_EQ(note->type, "text");
    EXPECT_EQ(note->isUploadSuccess, UploadStatusType::notUpload);
    EXPECT_EQ(toasts, QStringList{"已保存至【Parvok-全部】"});
    ASSERT_FALSE(page->noteList.value().isEmpty());
    EXPECT_EQ(page->noteList.value().first().uniqueId, note->uniqueId) << "listed at the top";

    // While a question runs the action is refused.
    controller.inquiryType.set(AiInquiryType::aiReply);
    toasts.clear();
    controller.insertNote(answer);
    EXPECT_EQ(toasts, QStringList{AiHelperController::kBusyText});
    // Still the one row from the first call, so the refusal came before anything was stored.
    EXPECT_EQ(DBActionHelper::findOrcondition(DbTables::noteList, {{"userId", QString(kUser)}}).size(), 1);
}

}  // namespace
