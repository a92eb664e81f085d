// Saving the picture into a picked folder: the picker, the name, the
// overwrite question and a write that fails.
#include "share_fixture.h"

#include "pages/content/widget/share_helper.h"
#include "widget/common/text_button.h"

#include <QFile>
#include <gtest/gtest.h>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

namespace test {
namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void save(SharePage* page) {
    bool done = false;
    ShareHelper::saveImageToLocal(page->sheet(), page, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
}

TEST_F(ShareTest, SavingWritesTheSecondStampedPngIntoThePickedFolder) {
    clock.clock.setNow(1'765'800'123'456);
    open(textNote(QStringLiteral("保存这条")));
    save(page);
    EXPECT_EQ(ShareHelper::fileName(), QStringLiteral("1765800123_parvok.png"));
    ASSERT_EQ(savedFiles(), QStringList{QStringLiteral("1765800123_parvok.png")}) << "no temporary file is left";
    EXPECT_EQ(decode(readAll(pickedFolder + "/1765800123_parvok.png")).width(), 1125);
    EXPECT_EQ(toasts, QStringList{ShareHelper::kSaved});
    EXPECT_EQ(countPoints(PointActionType::imageSave), 1);
    EXPECT_EQ(countPoints(PointActionType::shareSavePic), 1);
}

TEST_F(ShareTest, CancellingThePickerWritesNothingAndSaysNothing) {
    pickedFolder.clear();
    open(textNote(QStringLiteral("x")));
    save(page);
    EXPECT_EQ(pickerCalls, 1);
    EXPECT_TRUE(QDir(folder->path() + "/out").entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(countPoints(PointActionType::imageSave), 0);
    EXPECT_EQ(countPoints(PointActionType::shareSavePic), 1) << "reported in every case";
}

// A second save within the same second meets the first file: only "替换"
// replaces it; "取消" and closing the question keep it untouched.
TEST_F(ShareTest, AnExistingFileIsReplacedOnlyAfterAskingAndOnReplace) {
    struct Case {
        std::optional<bool> answer;
        bool replaced;
    };
    const Case cases[] = {{true, true}, {false, false}, {std::nullopt, false}};
    open(textNote(QStringLiteral("x")));
    const QString target = pickedFolder + QLatin1Char('/') + ShareHelper::fileName();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.has_value() ? int(*c.answer) : -1);
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("the user's own file");
        old.close();
        toasts.clear();
        existQuestions.clear();
        existAnswer = c.answer;
        save(page);
        EXPECT_EQ(existQuestions, QStringList{ShareHelper::fileName()});
        if (c.replaced) {
            EXPECT_EQ(decode(readAll(target)).width(), 1125);
            EXPECT_EQ(toasts, QStringList{ShareHelper::kSaved});
        } else {
            EXPECT_EQ(readAll(target), QByteArray("the user's own file"));
            EXPECT_TRUE(toasts.isEmpty());
        }
        EXPECT_EQ(savedFiles().size(), 1);
    }
}

#ifdef Q_OS_LINUX
// The file size limit makes the real write fail half-way (root ignores a
// read-only folder, not this): the file the user agreed to replace stays
// as it was, and no partial file is left beside it.
TEST_F(ShareTest, AFailedWriteAfterReplaceKeepsTheExistingFile) {
    open(textNote(QStringLiteral("x")));
    const QString target = pickedFolder + QLatin1Char('/') + ShareHelper::fileName();
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the user's own file");
    old.close();
    existAnswer = true;

    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 2048;
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    save(page);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(readAll(target), QByteArray("the user's own file"));
    EXPECT_EQ(savedFiles(), QStringList{ShareHelper::fileName()}) << "no temporary file is left";
    EXPECT_EQ(toasts, QStringList{ShareHelper::kSaveFailed});
}
#endif

TEST_F(ShareTest, ADoubleClickOnDownloadAsksForOneFolder) {
    pickedFolder.clear();
    open(textNote(QStringLiteral("x")));
    page->saveButton()->click();
    page->saveButton()->click();
    EXPECT_EQ(pickerCalls, 1);
    clock.clock.advance(1000);
    page->saveButton()->click();
    EXPECT_EQ(pickerCalls, 2) << "the lock ends after a second";
}

}  // namespace
}  // namespace test
