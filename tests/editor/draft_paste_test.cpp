/*
 * Checks how the unsent draft is kept in storage and how pictures on the clipboard become files. A
 * CacheDocument built with true loads the stored draft, one built with false removes it; a change
 * waits until the event loop runs or the document is destroyed, so the order of those steps
 * decides what each draft test sees. The picture tests replace the clipboard file answer, the user
 * id and the clock, which are process-wide, and put them back afterwards.
 */
#include "editor_fixture.h"
#include "platform/native_utils.h"
#include "support/manual_clock.h"
#include "support/test_env.h"
#include "utils/app_storage_util.h"
#include "utils/path_helper.h"
#include "widget/quill_screen/cache_document.h"
#include "widget/quill_screen/clipboard_pictures.h"
#include "widget/quill_screen/custom_keyboard_listener.h"
#include "widget/quill_screen/custom_quill_controller.h"
#include "widget/quill_screen/my_quill_editor.h"
#include "widget/quill_screen/quill_helper.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

using test::delta;

namespace {

class DraftTest : public test::DataRootTest {
protected:
    // Reads the storage and not the document, so a test can tell a change that is still pending
    // from one that is stored.
    QJsonValue stored() const { return AppStorageUtil::get(CacheDocument::kKey); }
};

TEST_F(DraftTest, SurvivesARestartWithItsStylesAndTags) {
    QJsonArray typed;
    {
        auto* doc = new CacheDocument(true);
        CustomQuillController controller(doc);
        // From here the controller owns the document and deletes it at the end of the block, so
        // the test has no delete of its own.
        doc->setParent(&controller);
        controller.replaceText(0, 0, QStringLiteral("note "));
        QuillHelper::pasteTextWithTags("#plan", controller);
        controller.formatText(0, 4, "bold", true);
        typed = controller.toDelta();
        QCoreApplication::processEvents();  // the turn ends: the draft is stored
        EXPECT_EQ(stored(), QJsonValue(typed));
    }
    // The first document is gone by now, so the restored one can only get the text from storage.
    restartStorage();
    CacheDocument restored(true);
    EXPECT_EQ(DeltaCodec::read(restored), typed);
    EXPECT_EQ(typed, delta(R"([{"attributes":{"bold":true},"insert":"note"},{"insert":" "},
                               {"attributes":{"type":"tag"},"insert":"#plan"},{"insert":"\n"}])"));
}

TEST_F(DraftTest, APendingChangeIsStoredWhenTheDocumentGoes) {
    {
        // No events are processed inside this block, so it is the document's destruction that
        // stores the text.
        CacheDocument doc(true);
        QTextCursor cursor(&doc);
        DeltaCodec::insertText(cursor, "last words", {}, DeltaLook());
    }
    EXPECT_EQ(stored(), QJsonValue(delta(R"([{"insert":"last words\n"}])")));
}

TEST_F(DraftTest, AResetRemovesItAndTheNextChangeStoresAgain) {
    // An old draft is put there first; without it the check that the key is gone would prove
    // nothing.
    AppStorageUtil::put(CacheDocument::kKey, delta(R"([{"insert":"old\n"}])"));
    CacheDocument fresh(false);
    EXPECT_FALSE(AppStorageUtil::contains(CacheDocument::kKey));
    EXPECT_EQ(DeltaCodec::read(fresh), delta(R"([{"insert":"\n"}])"));
    QTextCursor cursor(&fresh);
    DeltaCodec::insertText(cursor, "x", {}, DeltaLook());
    QCoreApplication::processEvents();
    EXPECT_EQ(stored(), QJsonValue(delta(R"([{"insert":"x\n"}])")));
}

TEST_F(DraftTest, TheDocumentBeforeASendNeverWritesTheDraftAgain) {
    auto sent = std::make_unique<CacheDocument>(true);
    QTextCursor cursor(sent.get());
    DeltaCodec::insertText(cursor, "sent text", {}, DeltaLook());  // still pending: the send came in the same turn
    // The order matters: the new document is built while the old one still holds an unstored
    // change, and only then does the old one go. Its destruction must not store that change,
    // unlike in the test of a pending change above.
    CacheDocument fresh(false);
    sent.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(AppStorageUtil::contains(CacheDocument::kKey)) << "the sent text must not come back at the next start";
}

TEST_F(DraftTest, AnUnreadableDraftStartsEmpty) {
    // The cases are a value that is no array, an array whose items are no objects, an insert that
    // is a number, and an empty array. Each one has to give the single line end of an empty
    // document.
    const QJsonValue bad[] = {QJsonValue("not a list"), QJsonArray{1, 2}, QJsonArray{QJsonObject{{"insert", 3}}},
                              QJsonArray()};
    for (const QJsonValue& value : bad) {
        AppStorageUtil::put(CacheDocument::kKey, value);
        CacheDocument doc(true);
        EXPECT_EQ(DeltaCodec::read(doc), delta(R"([{"insert":"\n"}])"));
    }
}

// Ctrl+V of pictures into the signed-in user's "image" folder, on a clock
// that does not move: two pictures of one paste share a millisecond.
class PicturePasteTest : public test::DataRootTest {
protected:
    void SetUp() override {
        DataRootTest::SetUp();
        PathHelper::setUserIdProvider([] { return QStringLiteral("u1"); });
        clock = std::make_unique<test::ScopedManualClock>();
        QDir().mkpath(root() + "/src");
    }
    // The handler and the user id provider are global, so they are cleared here before a later
    // test could meet them.
    void TearDown() override {
        NativeUtils::setHandler("readFileFromClipboard", nullptr);
        clock.reset();
        PathHelper::setUserIdProvider(nullptr);
        DataRootTest::TearDown();
    }
    // Writes a source file outside the "image" folder and returns its full path. The check is an
    // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = root() + "/src/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The answer is captured by value, since the handler is called after this function has
    // returned. A null QVariant stands for a launcher that gives no answer.
    void clipboardFiles(const QVariant& answer) {
        NativeUtils::setHandler("readFileFromClipboard", [answer](const QVariant&) { return answer; });
    }
    // A file that cannot be opened reads as empty, so a comparison with the expected bytes fails.
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<test::ScopedManualClock> clock;
};

TEST_F(PicturePasteTest, TwoPicturesAndATextFileGiveTwoDistinctCopies) {
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    QApplication::clipboard()->setImage(red);  // must not be read when files are on the clipboard
    // The capital "PNG" checks that the suffix is matched without regard to case and that the copy
    // gets it in lower case.
    clipboardFiles(QStringList{file("a.PNG", "first"), file("notes.txt", "text"), file("b.jpg", "second")});

    QStringList handed;
    auto* column = new QWidget;
    auto* field = new QWidget(column);
    field->setFocusPolicy(Qt::StrongFocus);
    CustomKeyboardListener listener(column, [&](const QString& path) { handed << path; });
    listener.show();
    // QApplication::focusWidget() only reports a widget in the active window, so the window is
    // activated before the focus is set.
    QApplication::setActiveWindow(&listener);
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);

    ASSERT_EQ(handed.size(), 2);
    EXPECT_NE(handed[0], handed[1]);
    EXPECT_EQ(read(handed[0]), "first");
    EXPECT_EQ(read(handed[1]), "second");
    EXPECT_EQ(QFileInfo(handed[0]).suffix(), "png");
    EXPECT_EQ(QFileInfo(handed[1]).suffix(), "jpg");
    EXPECT_EQ(QFileInfo(handed[0]).absolutePath(), PathHelper::instance().getHomePath() + "/image");
    EXPECT_EQ(QDir(PathHelper::instance().getHomePath() + "/image").entryList(QDir::Files).size(), 2)
        << "no bitmap copy beside them";

    // A key that is not Ctrl+V, or Ctrl+V outside the column, pastes nothing.
    QTest::keyClick(field, Qt::Key_V);
    QWidget outside;
    QTest::keyClick(&outside, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(handed.size(), 2);
}

TEST_F(PicturePasteTest, ANameTakenMeanwhileMovesOnToTheNextOne) {
    const QString folder = PathHelper::instance().getHomePath() + "/image";
    QDir().mkpath(folder);
    // The clock stands still, so this is the very name createNewFile tries first. With the clock
    // at N, N.png is taken and the new file becomes N_1.png.
    const QString stem = QString::number(clock->clock.nowMs());
    QFile taken(folder + "/" + stem + ".png");
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("someone else's");
    taken.close();
    const QString made = ClipboardPictures::createNewFile(folder, "png");
    EXPECT_EQ(made, folder + "/" + stem + "_1.png");
    EXPECT_EQ(read(folder + "/" + stem + ".png"), "someone else's");
}

TEST_F(PicturePasteTest, OnlyATextFileHandsOverNothing) {
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The bitmap is there to be ignored: a file list rules it out even when none of the files is a
    // picture. Only a null answer, as in the next test, leads to the bitmap.
    QApplication::clipboard()->setImage(red);
    clipboardFiles(QStringList{file("notes.txt", "text")});
    EXPECT_TRUE(ClipboardPictures::take().isEmpty());
    EXPECT_TRUE(QDir(PathHelper::instance().getHomePath() + "/image").entryList(QDir::Files).isEmpty())
        << "the bitmap is not read";
}

TEST_F(PicturePasteTest, ABitmapBecomesOneNewPng) {
    clipboardFiles(QVariant());  // the launcher answers nothing
    // The sides differ, so a swapped width and height would show. PNG keeps pixels exactly, which
    // allows the colour to be compared for equality.
    QImage picture(6, 3, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QApplication::clipboard()->setImage(picture);
    const QStringList paths = ClipboardPictures::take();
    ASSERT_EQ(paths.size(), 1);
    EXPECT_TRUE(paths[0].endsWith(".png"));
    const QImage back(paths[0]);
    EXPECT_EQ(back.size(), QSize(6, 3));
    EXPECT_EQ(back.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_NE(ClipboardPictures::take().value(0), paths[0]) << "a second paste in the same millisecond";
}

}  // namespace
