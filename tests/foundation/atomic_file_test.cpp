#include "support/test_env.h"
#include "utils/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class AtomicFileTest : public test::DataRootTest {
protected:
    void SetUp() override {
        DataRootTest::SetUp();
        AtomicFile::setStepObserver([this](const QString& step, const QString& path) {
            steps << step + QLatin1Char(' ') + QFileInfo(path).fileName();
        });
    }
    void TearDown() override {
        AtomicFile::setStepObserver(nullptr);
        DataRootTest::TearDown();
    }

    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    QStringList leftovers() const { return QDir(root()).entryList({"*.tmp-*", "*.part-*"}, QDir::Files); }

    // The order a power loss cannot undo: the new bytes are on the disk before
    // the name points at them, and the name change is on the disk after.
    void expectDurableOrder(const char* label) {
        ASSERT_EQ(steps.size(), 3) << label << ": " << steps.join(" | ").toStdString();
        EXPECT_TRUE(steps[0].startsWith("sync file box.json.")) << label << ": " << steps[0].toStdString();
        EXPECT_EQ(steps[1], "rename box.json") << label;
        EXPECT_EQ(steps[2], "sync folder " + QFileInfo(root()).fileName()) << label;
    }

    QStringList steps;
};

TEST_F(AtomicFileTest, NewBytesReachTheDiskBeforeTheRenameAndTheRenameAfterIt) {
    const QString target = root() + "/box.json";
    ASSERT_TRUE(AtomicFile::write(target, "old"));
    steps.clear();
    ASSERT_TRUE(AtomicFile::write(target, "new", AtomicFile::OwnerOnly));
    expectDurableOrder("write");
    EXPECT_EQ(read(target), "new");
    EXPECT_EQ(QFileInfo(target).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    // A copy made by someone else (never synced) is synced before it replaces the target.
    const QString copy = root() + "/box.json.part-1";
    {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("copied");
    }
    steps.clear();
    ASSERT_TRUE(AtomicFile::replace(copy, target));
    expectDurableOrder("replace");
    EXPECT_EQ(read(target), "copied");
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(",").toStdString();
}

TEST_F(AtomicFileTest, AFailedWriteOrReplaceKeepsTheOldFileAndLeavesNoTemporaryFile) {
    const QString target = root() + "/box.json";
    ASSERT_TRUE(AtomicFile::write(target, "old"));

    // A temporary file that vanished cannot be synced: nothing is renamed.
    steps.clear();
    EXPECT_FALSE(AtomicFile::replace(root() + "/box.json.part-gone", target));
    EXPECT_TRUE(steps.isEmpty()) << steps.join(" | ").toStdString();
    EXPECT_EQ(read(target), "old");

    // A target that cannot be replaced (a folder of that name): the
    // temporary file is removed again.
    const QString folder = root() + "/taken";
    ASSERT_TRUE(QDir().mkpath(folder + "/inner"));
    EXPECT_FALSE(AtomicFile::write(folder, "new"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(",").toStdString();

    // No folder to write in at all.
    EXPECT_FALSE(AtomicFile::write(root() + "/missing/box.json", "new"));
    EXPECT_EQ(read(target), "old");
}

}  // namespace
