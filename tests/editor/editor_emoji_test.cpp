#include "support/test_env.h"
#include "utils/delta/delta.h"
#include "widget/build_text/build_text.h"
#include "widget/emoji/chat_bar_sticker_widget.h"
#include "widget/emoji/emoji_faces.h"
#include "widget/emoji/emoji_helper.h"
#include "widget/emoji/emoji_stack_widget.h"
#include "widget/quill_screen/custom_quill_controller.h"
#include "widget/quill_screen/my_quill_editor.h"

#include <QJsonArray>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The emoji panel wired to an editor as the editors wire it: a pick types
// the emoji at the caret through the editor's replace step.
class EditorEmojiTest : public test::DataRootTest {
protected:
    void SetUp() override {
        DataRootTest::SetUp();
        controller.onTextInserted = [this](const QString& text, int index) { inserted.append({text, index}); };
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        editor = new MyQuillEditor(&controller, true);
        button = new QPushButton(QStringLiteral("emoji"));
        layout->addWidget(editor);
        layout->addWidget(button);
        window->resize(700, 500);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        EmojiHelper::instance().hideHoverEmojiToast();
        window.reset();
        DataRootTest::TearDown();
    }

    CustomQuillController controller;
    std::unique_ptr<QWidget> window;
    MyQuillEditor* editor = nullptr;
    QPushButton* button = nullptr;
    QList<QPair<QString, int>> inserted;
};

TEST_F(EditorEmojiTest, APickFromThePanelIsTypedAtTheCaret) {
    editor->setFocus();
    QTest::keyClicks(editor, "abcd");
    QTextCursor caret = editor->textCursor();
    caret.setPosition(2);
    editor->setTextCursor(caret);

    EmojiHelper::instance().showEmojiToast(button, [this](const QString& emoji) { editor->insertTextAtCaret(emoji); });
    ASSERT_TRUE(EmojiHelper::instance().isOpen());
    auto* panel = EmojiHelper::instance().layer()->findChild<EmojiStackWidget*>();
    ASSERT_NE(panel, nullptr);
    ChatBarStickerWidget* grid = panel->grid();
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QTest::mouseClick(grid->grid(), Qt::LeftButton, {}, grid->cellRect(130).center().toPoint());

    const QString last = QString::fromUcs4(U"\U0001F195");
    EXPECT_EQ(controller.plainText(), QStringLiteral("ab") + last + QStringLiteral("cd\n"));
    EXPECT_EQ(editor->textCursor().position(), 4) << "the caret stands behind the emoji's two UTF-16 units";
    EXPECT_EQ(inserted.last(), (QPair<QString, int>{last, 2})) << "the pick went through the replace step";
    EXPECT_FALSE(EmojiHelper::instance().isOpen());
    EXPECT_EQ(QApplication::focusWidget(), editor) << "the panel never took the keyboard";
}

// Emoji typed in a note come out in colour wherever the note's text shows,
// as in the panel: in the editor and in a card's read-only text. One of
// each of the panel's runs, each alone (a monochrome face of the system has
// glyphs for all of these).
TEST_F(EditorEmojiTest, EmojiInTheEditorAndInACardAreDrawnInColour) {
    const auto coloured = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y).hsvSaturation() > 80 ? 1 : 0;
        return n;
    };
    for (char32_t code : {U'\U0001F601', U'\U00002764', U'\U0001F621', U'\U0001F170', U'\U000024C2', U'\U0001F195'}) {
        const QString emoji = QString::fromUcs4(&code, 1);
        SCOPED_TRACE(QString::number(code, 16).toStdString());
        controller.setDelta(QJsonArray{Delta::textOp(emoji + QStringLiteral("\n"))});
        editor->clearFocus();
        EXPECT_GT(coloured(editor->viewport()->grab().toImage()), 10) << "the editor";

        BuildText card;
        ContentItem text;
        text.insert = emoji + QStringLiteral("\n");
        card.setContent({text});
        card.resize(100, 40);
        EXPECT_GT(coloured(card.grab().toImage()), 10) << "a card";
    }
}

// The runs that get the emoji faces: pictographs, dingbats and enclosed
// letters with their selectors and joiners; never letters, digits or CJK.
TEST(EmojiFacesTest, RunsAreTheEmojiWithTheirSelectorsAndNothingElse) {
    const struct {
        QString text;
        QList<QPair<int, int>> runs;
    } cases[] = {
        {QStringLiteral("abc 123 中文 #tag"), {}},
        {QString::fromUcs4(U"a\U0001F601b"), {{1, 2}}},
        {QString::fromUcs4(U"\u2764\uFE0F!"), {{0, 2}}},
        {QString::fromUcs4(U"\U0001F468\u200D\U0001F469 x"), {{0, 5}}},
        {QString::fromUcs4(U"\u24C2\U0001F195\U0001F68C"), {{0, 5}}},
        {QString::fromUcs4(U"1\uFE0F\u20E3"), {}},
        {QString::fromUcs4(U"\u2702 \u2708"), {{0, 1}, {2, 1}}},
    };
    for (const auto& c : cases) EXPECT_EQ(EmojiFaces::runs(c.text), c.runs) << c.text.toStdString();
}

}  // namespace
