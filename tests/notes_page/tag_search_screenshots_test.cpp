/*
 * Draws a small left pane and saves a picture of its search history, its add-tag popup and its
 * rename dialog into the folder named by PARVOK_SCREENSHOT_DIR. The fixture builds the pane in a
 * 560 x 400 window, each test opens one overlay over it, and save grabs the whole window. Little
 * is asserted beyond the overlay being there and the file being written, so the pictures have to
 * be looked at. Without the variable the tests are skipped.
 */
#include "notes_list_fixture.h"

#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/search_input/search_input.h"
#include "pages/content/widget/tag_dialogs/tag_add_widget.h"
#include "pages/content/widget/tag_dialogs/tag_name_editor.h"
#include "pages/content/widget/tag_dialogs/tag_rename_widget.h"
#include "widget/image_widget.h"
#include "widget/menu/expand_popup_menu.h"
#include "widget/overlay_host.h"
#include "widget/show_menu_widget.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace {

// Outside a running event loop processEvents leaves objects marked with deleteLater alive, so
// their deletion events are sent explicitly first.
void flush() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// A stand-in for the left pane: the search box, the tag heading with the
// add button and a few tag rows, each row named by its key.
class PaneScreenshotTest : public test::NotesListTest {
protected:
    void SetUp() override {
        NotesListTest::SetUp();
        dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR");
        // The skip leaves SetUp here, but TearDown still runs; window is then null, which reset()
        // accepts.
        if (dir.isEmpty()) GTEST_SKIP() << "PARVOK_SCREENSHOT_DIR is not set";
        window = std::make_unique<QWidget>();
        window->resize(560, 400);
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, Qt::white);
        window->setPalette(palette);
        window->setAutoFillBackground(true);
        OverlayHost::attach(window.get());
        auto* pane = new QWidget(window.get());
        pane->setObjectName(QStringLiteral("pane"));
        pane->setAttribute(Qt::WA_StyledBackground);
        // The id selector keeps the grey on the pane itself; a bare background rule would pass to
        // its children as well.
        pane->setStyleSheet(QStringLiteral("#pane { background: #F3F3F3; }"));
        // The pane takes 200 of the 560 px, which leaves 360 px at its right for overlays wider
        // than the pane.
        pane->setGeometry(0, 0, 200, 400);
        auto* column = new QVBoxLayout(pane);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        input = new SearchInput(pane);
        column->addWidget(input);

        auto* heading = new QWidget(pane);
        auto* headingRow = new QHBoxLayout(heading);
        headingRow->setContentsMargins(16, 8, 12, 8);
        auto* title = new QLabel(QStringLiteral("全部标签"), heading);
        title->setStyleSheet(QStringLiteral("color: #081131; font-size: 14px;"));
        headingRow->addWidget(title, 1);
        adder = new TagAddWidget([](const TagList&) {}, heading);
        headingRow->addWidget(adder);
        column->addWidget(heading);
        for (const char* name : {"工作", "读书", "旅行"}) {
            auto* row = new QWidget(pane);
            // The rename test hands "row-读书" to the dialog, so this prefix and that string must
            // change together.
            row->setObjectName(QStringLiteral("row-") + QString::fromUtf8(name));
            row->setFixedHeight(36);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(16, 0, 12, 0);
            auto* label = new QLabel(QString::fromUtf8(name), row);
            label->setStyleSheet(QStringLiteral("color: #081131; font-size: 14px;"));
            line->addWidget(label, 1);
            column->addWidget(row);
        }
        // Takes up the spare height, so the rows stay packed at the top.
        column->addStretch(1);
        window->show();
        QApplication::setActiveWindow(window.get());
        flush();
    }
    // The window owns the pane and with it input and adder, so neither pointer may be used after
    // the reset. The flush finishes deferred deletions while the base fixture is still up.
    void TearDown() override {
        window.reset();
        flush();
        NotesListTest::TearDown();
    }
    // Pending events run first, so the grab shows a settled layout.
    void save(const QString& name) {
        flush();
        ASSERT_TRUE(window->grab().save(QDir(dir).filePath(name)));
    }

    QString dir;
    std::unique_ptr<QWidget> window;
    SearchInput* input = nullptr;
    TagAddWidget* adder = nullptr;
};

TEST_F(PaneScreenshotTest, SearchBoxWithItsHistoryOpen) {
    for (const char* text : {"周会纪要", "发布计划", "读书笔记 第三章"}) {
        input->field()->setFocus();
        input->field()->setText(QString::fromUtf8(text));
        QTest::keyClick(input->field(), Qt::Key_Return);
        // Moves the test clock on, so no two searches are entered at the same time.
        clock.clock.advance(1000);
    }
    input->field()->setFocus();
    // The beginning of one of the three searches, "发布计划".
    input->field()->setText(QStringLiteral("发布"));
    ShowMenuWidget* list = input->historyOverlay();
    ASSERT_NE(list, nullptr);
    // Jumps to the end of the entry animation, so the picture does not catch a half-open list.
    list->entryAnimation()->setCurrentTime(ShowMenuWidget::kEntryMs);
    save(QStringLiteral("search-history.png"));
}

TEST_F(PaneScreenshotTest, TagAddPopup) {
    adder->openPopup();
    PopupMenuRoute* route = adder->popup();
    ASSERT_NE(route, nullptr);
    // The popup's opening is skipped in the same way, here by the animation's own duration.
    route->openAnimation()->setCurrentTime(route->openAnimation()->duration());
    adder->editor()->setText(QStringLiteral("家庭"));
    save(QStringLiteral("tag-add-popup.png"));
}

TEST_F(PaneScreenshotTest, TagRenameDialog) {
    TagList tag;
    tag.name = QStringLiteral("读书");
    tag.userId = QStringLiteral("u1");
    showTagRenameDialog(tag, window.get(), {}, QStringLiteral("row-读书"));
    save(QStringLiteral("tag-rename-dialog.png"));
}

}  // namespace
