// The note-detail dialog of a related note: its time and text, its close
// paths, and a tapped #tag that switches the notes page.
#include "bubbles_fixture.h"

#include "pages/content/widget/ai_helper/item_widgets/note_detail_widget.h"
#include "pages/content/widget/content_controller.h"
#include "utils/service_registry.h"
#include "widget/build_text/build_text.h"
#include "widget/image_widget.h"
#include "widget/overlay_host.h"

#include <QDateTime>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using test::settle;

TagList tag(qint64 id, const QString& name) {
    TagList t;
    t.id = id;
    t.name = name;
    return t;
}

// The text is split over three items because only an item of its own can carry the tag attribute;
// joined they read "周会记录 #work 明天继续" and a line break. The time has a one-digit day, hour and
// minute, so a label that pads them would not match "2025/12/5 9:3:0".
ContentBean taggedNote() {
    ContentBean note = test::relatedNote(1, QString(), QDateTime(QDate(2025, 12, 5), QTime(9, 3, 0)).toSecsSinceEpoch());
    ContentItem text;
    text.insert = QStringLiteral("周会记录 ");
    ContentItem tagged;
    tagged.insert = QStringLiteral("#work");
    tagged.attributes = Attributes::ofType(ElementType::tag);
    ContentItem end;
    end.insert = QStringLiteral(" 明天继续\n");
    note.content = {text, tagged, end};
    return note;
}

class NoteDetailTest : public test::BubblesTest {
protected:
    void SetUp() override {
        BubblesTest::SetUp();
        // The registry takes over the unique_ptr, so page is a borrowed pointer that the fixture
        // must not delete.
        page = ServiceRegistry::put(std::make_unique<ContentController>());
        // These are the names a tap can find; "gone" in the tag test is deliberately not among
        // them.
        page->tagList.setAndNotify({tag(1, "work"), tag(2, "home")});
        bubbles = std::make_unique<test::BubbleList>(900, 700);
    }
    void TearDown() override {
        // The widgets go before the base fixture takes down what they were built on, the reverse
        // of SetUp().
        bubbles.reset();
        BubblesTest::TearDown();
    }
    // The callback adds to closedCount, which the tests compare with the number of dialogs they
    // closed.
    NoteDetailWidget* open(const ContentBean& note) {
        NoteDetailWidget* dialog = showNoteDetailDialog(bubbles->column(), note, [this] { ++closedCount; });
        settle();
        return dialog;
    }
    // An entry that has been popped can still be listed, so those are passed over; null means that
    // no dialog is open.
    NoteDetailWidget* shown() const {
        for (QWidget* e : OverlayHost::of(bubbles->window())->entries())
            if (auto* d = qobject_cast<NoteDetailWidget*>(e); d && !d->isPopped()) return d;
        return nullptr;
    }

    ContentController* page = nullptr;
    std::unique_ptr<test::BubbleList> bubbles;
    int closedCount = 0;
};

TEST_F(NoteDetailTest, ItShowsTheTimeAndTextInABoxOfAtMostFiveHundred) {
    NoteDetailWidget* dialog = open(taggedNote());
    ASSERT_EQ(shown(), dialog);
    EXPECT_EQ(dialog->title()->text(), QStringLiteral("笔记详情"));
    EXPECT_EQ(dialog->timeLabel()->text(), QStringLiteral("2025/12/5 9:3:0"));
    ASSERT_NE(dialog->text(), nullptr);
    EXPECT_EQ(dialog->text()->document()->toPlainText().trimmed(), QStringLiteral("周会记录 #work 明天继续"));
    EXPECT_EQ(dialog->box()->width(), NoteDetailWidget::kMaxWidth);
    EXPECT_LE(dialog->box()->height(), NoteDetailWidget::kMaxHeight);
    // QRect::center() rounds down: a box 500 wide that starts at 200 has its center at 449, while
    // half of a 900 wide window is 450. The tolerance of 1 covers this.
    EXPECT_NEAR(dialog->box()->geometry().center().x(), bubbles->window()->width() / 2, 1);

    // A long text scrolls inside the limit.
    ContentBean longNote = taggedNote();
    longNote.content.first().insert = QString(3000, QChar(0x5B57));
    // The first dialog is still open here, so the new one is checked through the returned pointer
    // and not through shown().
    NoteDetailWidget* tall = open(longNote);
    EXPECT_EQ(tall->box()->height(), NoteDetailWidget::kMaxHeight);
}

TEST_F(NoteDetailTest, WithoutTimeOrContentItShowsTheHeaderAndAnEmptyLine) {
    ContentBean bare = test::relatedNote(2, QString(), std::nullopt);
    bare.content.clear();
    NoteDetailWidget* dialog = open(bare);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->timeLabel()->text(), QString());
    // A note without content gets no text widget at all, so callers of text() must check for null.
    EXPECT_EQ(dialog->text(), nullptr);
}

TEST_F(NoteDetailTest, AKnownTagSwitchesTheNotesPageAndClosesAnUnknownOneDoesNothing) {
    NoteDetailWidget* dialog = open(taggedNote());
    ASSERT_NE(dialog->text(), nullptr);
    // The handler takes the name without its "#", though the note's text holds "#work".
    dialog->text()->onTagTap(QStringLiteral("gone"));
    settle();
    EXPECT_EQ(shown(), dialog) << "a deleted tag leaves the dialog open";
    EXPECT_EQ(page->currentView.value(), ElementEvent::mainBtn);
    EXPECT_EQ(closedCount, 0);

    dialog->text()->onTagTap(QStringLiteral("work"));
    settle();
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(closedCount, 1);
    EXPECT_EQ(page->currentView.value(), ElementEvent::tagListBtn);
    EXPECT_EQ(page->currentTag, QStringLiteral("work"));
    EXPECT_TRUE(page->tagList.value().at(0).isSelected);
}

TEST_F(NoteDetailTest, TheCloseIconAndAClickOutsideCloseIt) {
    NoteDetailWidget* dialog = open(taggedNote());
    QTest::mouseClick(dialog->closeIcon(), Qt::LeftButton);
    settle();
    EXPECT_EQ(shown(), nullptr);

    dialog = open(taggedNote());
    // The click goes to the dialog widget itself, near its corner, because the box is centered and
    // does not reach there.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(closedCount, 2);
    EXPECT_EQ(page->currentView.value(), ElementEvent::mainBtn) << "closing switches nothing";
}

TEST_F(NoteDetailTest, AWindowWithoutOverlayOpensNothingAndCompletes) {
    QWidget alone;
    bool done = false;
    // The callback has run by the time the call returns, so no settle() is needed before the
    // check.
    EXPECT_EQ(showNoteDetailDialog(&alone, taggedNote(), [&] { done = true; }), nullptr);
    EXPECT_TRUE(done);
}

}  // namespace
