/*
 * Tests the file helpers on real folders below the test's data root: where a user's files go, how
 * names are chosen and reduced, how files are copied, saved and measured, and how a video gets its
 * first-frame picture. Paths depend on the user id given by a provider, which the fixture points
 * at its own userId field, so a test can switch or empty the id midway. A manual clock freezes
 * time where names are built from milliseconds. Frame extraction answers through the event loop,
 * so those tests run the loop themselves and use a fake thumbnailer.
 */
#include "platform/utils_file.h"
#include "platform/video_thumbnailer.h"
#include "support/manual_clock.h"
#include "support/test_env.h"
#include "utils/app_paths.h"
#include "utils/app_storage_util.h"
#include "utils/path_helper.h"
#include "utils/service_registry.h"
#include "utils/utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE returns only from this helper, which must be void for it, so the calling test goes
// on after a failure. The bytes are flushed when f is destroyed, before the caller reads them.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class UtilsFileTest : public test::DataRootTest {
protected:
    void SetUp() override {
        test::DataRootTest::SetUp();
        // The lambda reads userId at each call, so assigning the field takes effect at once. It
        // holds this, which is why TearDown() removes it before the fixture is destroyed.
        PathHelper::setUserIdProvider([this] { return userId; });
    }
    void TearDown() override {
        PathHelper::setUserIdProvider(nullptr);
        test::DataRootTest::TearDown();
    }
    QString home() const { return AppPaths::appFolder() + "/" + userId; }
    QStringList filesIn(const QString& folder) const { return QDir(home() + "/" + folder).entryList(QDir::Files); }
    QString outside(const QString& name) const { return root() + "/outside/" + name; }

    QString userId = "u1";
};

TEST_F(UtilsFileTest, HomePathIsTheAppFolderAndTheUserId) {
    EXPECT_EQ(PathHelper::instance().getHomePath(), AppPaths::appFolder() + "/u1");

    // An id that is not a plain name, or none at all, gives no folder.
    for (const QString id : {"", "..", "a/b", "../u2", "."}) {
        userId = id;
        EXPECT_EQ(PathHelper::instance().getHomePath(), "") << id.toStdString();
        EXPECT_EQ(Utils::getSaveDirPath("image"), "") << id.toStdString();
    }
}

TEST_F(UtilsFileTest, DefaultUserIdComesFromTheStore) {
    PathHelper::setUserIdProvider(nullptr);
    EXPECT_EQ(PathHelper::instance().getHomePath(), "");
    AppStorageUtil::put("userId", "42");
    EXPECT_EQ(PathHelper::instance().getHomePath(), AppPaths::appFolder() + "/42");
}

TEST_F(UtilsFileTest, NoDataRootMeansNoPathsAndCleanFailures) {
    // The environment belongs to the whole process, so HOME is kept here and put back with
    // PARVOK_HOME before the test ends.
    const QByteArray home = qgetenv("HOME");
    qunsetenv("PARVOK_HOME");
    qputenv("HOME", "");
    const QString source = outside("a.png");
    EXPECT_EQ(PathHelper::instance().getHomePath(), "");
    EXPECT_EQ(Utils::getSaveDirPath("image"), "");
    EXPECT_EQ(Utils::getSaveFilePath("png"), "");
    EXPECT_TRUE(Utils::saveFile("a.txt", "file", "x").isNull());
    EXPECT_EQ(Utils::copyFile(source, "image"), source);
    qputenv("HOME", home);
    qputenv("PARVOK_HOME", root().toUtf8());
    EXPECT_FALSE(QFileInfo::exists("/tessik"));
}

TEST_F(UtilsFileTest, SaveDirPathCreatesTheFolderAndKeepsOutsideNamesInside) {
    const QString dir = Utils::getSaveDirPath("voice");
    EXPECT_EQ(dir, home() + "/voice");
    EXPECT_TRUE(QFileInfo(dir).isDir());
    // Only the last part of the name is used, so ../../escape becomes escape below the user's
    // folder. For .. no usable name remains and the answer is empty.
    EXPECT_EQ(Utils::getSaveDirPath("../../escape"), home() + "/escape");
    EXPECT_EQ(Utils::getSaveDirPath(".."), "");
}

TEST_F(UtilsFileTest, ClockNamedFilesNeverReplaceAnExistingFile) {
    // With time standing still, generated names start from the same 1700000000123, so a collision
    // is certain and not a matter of luck.
    test::ScopedManualClock clock(1'700'000'000'123);
    const QString first = Utils::getSaveFilePath("png");
    EXPECT_EQ(first, home() + "/image/1700000000123.png");
    // The call has already created the file, which reserves the name until the caller writes the
    // content.
    EXPECT_TRUE(QFileInfo(first).isFile());
    writeFile(first, "picture one");

    // Same millisecond: a new name, the first file untouched.
    const QString second = Utils::getSaveFilePath("png");
    EXPECT_EQ(second, home() + "/image/1700000000123_1.png");
    EXPECT_EQ(readAll(first), "picture one");

    // An outside extension cannot add a folder or a second name.
    const QString odd = Utils::getSaveFilePath("../../x/p.ng");
    EXPECT_EQ(QFileInfo(odd).absolutePath(), home() + "/image");
    EXPECT_TRUE(odd.endsWith(".xpng"));

    writeFile(outside("a.JPG"), "copy one");
    writeFile(outside("b.jpg"), "copy two");
    const QString c1 = Utils::copyFile(outside("a.JPG"), "image");
    const QString c2 = Utils::copyFile(outside("b.jpg"), "image");
    EXPECT_NE(c1, c2);
    EXPECT_TRUE(c1.startsWith(home() + "/image/1700000000123"));
    EXPECT_EQ(readAll(c1), "copy one");
    EXPECT_EQ(readAll(c2), "copy two");
    EXPECT_EQ(readAll(first), "picture one");
}

TEST_F(UtilsFileTest, CopyFile) {
    // A missing source: the source path back, nothing copied.
    EXPECT_EQ(Utils::copyFile(outside("missing.png"), "image"), outside("missing.png"));
    EXPECT_TRUE(filesIn("image").isEmpty());

    // Other folders keep the file's own name and take the newer copy.
    writeFile(outside("clip.mp4"), "v1");
    const QString copied = Utils::copyFile(outside("clip.mp4"), "video");
    EXPECT_EQ(copied, home() + "/video/clip.mp4");
    writeFile(outside("clip.mp4"), "v2");
    EXPECT_EQ(Utils::copyFile(outside("clip.mp4"), "video"), copied);
    EXPECT_EQ(readAll(copied), "v2");
    EXPECT_EQ(filesIn("video"), QStringList{"clip.mp4"});

    // Copying a file onto itself keeps it.
    EXPECT_EQ(Utils::copyFile(copied, "video"), copied);
    EXPECT_EQ(readAll(copied), "v2");
}

TEST_F(UtilsFileTest, SaveFileWritesInsideItsFolder) {
    const QString path = Utils::saveFile("report.pdf", "file", "pdf bytes");
    EXPECT_EQ(path, home() + "/file/report.pdf");
    EXPECT_EQ(readAll(path), "pdf bytes");
    EXPECT_EQ(Utils::saveFile("report.pdf", "file", "newer"), path);  // a download replaces its copy
    EXPECT_EQ(readAll(path), "newer");

    // Names from a server are reduced to a base name in the folder.
    EXPECT_EQ(Utils::saveFile("../../../evil.txt", "file", "x"), home() + "/file/evil.txt");
    EXPECT_EQ(Utils::saveFile("C:\\Windows\\win.ini", "file", "x"), home() + "/file/win.ini");
    EXPECT_TRUE(Utils::saveFile("..", "file", "x").isNull());
    EXPECT_FALSE(QFileInfo::exists(AppPaths::appFolder() + "/evil.txt"));

    // A folder that cannot be written: null, and no file left behind
    // (not checkable as root, who may write anywhere).
    if (::geteuid() == 0) return;
    const QString blocked = Utils::getSaveDirPath("blocked");
    QFile::setPermissions(blocked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(Utils::saveFile("a.txt", "blocked", "x").isNull());
    QFile::setPermissions(blocked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Hidden entries are listed as well, so a partly written file with a leading dot would be
    // noticed.
    EXPECT_TRUE(QDir(blocked).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(UtilsFileTest, SaveOtherFileAndSizeAndBytes) {
    const QString target = outside("saved.png");
    QDir().mkpath(root() + "/outside");
    EXPECT_TRUE(Utils::saveOtherFile(target, "image"));
    EXPECT_TRUE(Utils::saveUint8ListFile(target, "image 2"));
    EXPECT_EQ(Utils::getFileBytesData(target), "image 2");
    EXPECT_FALSE(Utils::saveOtherFile(root() + "/no/such/folder/x.png", "x"));
    EXPECT_FALSE(Utils::saveOtherFile("", "x"));
    EXPECT_EQ(Utils::getFileBytesData(outside("missing")), QByteArray());

    EXPECT_FALSE(Utils::checkFileSizeMAX(target));
    EXPECT_FALSE(Utils::checkFileSizeMAX(outside("missing")));
    QFile big(outside("big.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // resize() sets the length without writing any data. The limit is 20 * 1024 * 1024 =
    // 20'971'520 bytes, and true means that a file is too large.
    ASSERT_TRUE(big.resize(20'971'520));
    EXPECT_FALSE(Utils::checkFileSizeMAX(big.fileName()));  // exactly 20 MiB is allowed
    ASSERT_TRUE(big.resize(20'971'521));
    EXPECT_TRUE(Utils::checkFileSizeMAX(big.fileName()));
}

TEST_F(UtilsFileTest, ExtensionsAndKinds) {
    // The extension is the lower-cased text after the last dot of the base name. Without a dot the
    // whole base name is returned, so README gives readme. A dot in a folder name does not count:
    // /dir.png/file gives file and is no image.
    const struct {
        const char* path;
        const char* extension;
        bool image, video;
    } cases[] = {
        {"Photo.JPG", "jpg", true, false},       {"/a/b/pic.jpeg", "jpeg", true, false},
        {"x.webp", "webp", true, false},         {"clip.MP4", "mp4", false, true},
        {"film.mkv", "mkv", false, true},        {"archive.tar.gz", "gz", false, false},
        {"README", "readme", false, false},      {"/dir.png/file", "file", false, false},
        {"C:\\x.y\\Z.PnG", "png", true, false},  {"trailing.", "", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utils::getFileExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(Utils::isImage(c.path), c.image) << c.path;
        EXPECT_EQ(Utils::isVideoFile(c.path), c.video) << c.path;
    }
}

class FakeThumbnailer : public VideoThumbnailer {
public:
    explicit FakeThumbnailer(bool writes) : m_writes(writes) {}
    void writeFirstFrame(const QString& video, const QString& jpeg, QObject* context, Completion<bool> done) override {
        asked << video;
        QFile f(jpeg);
        // With m_writes false the && stops before open(), so no file is made. The file is closed
        // before the answer is posted, so the receiver finds all four bytes on disk.
        const bool ok = m_writes && f.open(QIODevice::WriteOnly) && f.write("jpeg") == 4;
        f.close();
        postToLoop(context, [done, ok] { done(ok); });
    }
    QStringList asked;

private:
    bool m_writes;
};

// Turns the asynchronous call into a plain one by running the event loop until the callback has
// stored a path, for at most 100 rounds. The start text is not empty because an empty path is a
// valid answer; if it is returned, nothing answered in time.
QString extract(const QString& video, const QString& folder) {
    QObject context;
    QString result = "<not called>";
    Utils::extractFirstFrame(video, folder, &context, [&](const QString& path) { result = path; });
    for (int i = 0; i < 100 && result == "<not called>"; ++i) QCoreApplication::processEvents();
    return result;
}

TEST_F(UtilsFileTest, ExtractFirstFrame) {
    test::ScopedManualClock clock(1'700'000'000'500);
    writeFile(outside("movie.mp4"), "video bytes");

    // No thumbnail service yet: the failure picture, and the video is still copied.
    EXPECT_EQ(extract(outside("movie.mp4"), "video"), "assets/ic_videoFail.png");
    EXPECT_EQ(readAll(home() + "/video/movie.mp4"), "video bytes");

    // The registry takes over the fake; the raw pointer is used below to count its requests,
    // before the second put() replaces it.
    auto* service = ServiceRegistry::put<VideoThumbnailer>(std::make_unique<FakeThumbnailer>(true));
    const QString first = extract(outside("movie.mp4"), "mp4");
    EXPECT_EQ(first, home() + "/mp4/1700000000500.video_thumb.jpg");
    EXPECT_EQ(readAll(first), "jpeg");
    const QString second = extract(outside("movie.mp4"), "mp4");
    EXPECT_NE(second, first);  // same millisecond, never the same picture
    EXPECT_EQ(static_cast<FakeThumbnailer*>(service)->asked.size(), 2);

    ServiceRegistry::put<VideoThumbnailer>(std::make_unique<FakeThumbnailer>(false));
    EXPECT_EQ(extract(outside("movie.mp4"), "video"), "assets/ic_videoFail.png");

    // Without a user id there is no folder to save into, and the answer is an empty path instead
    // of the failure picture.
    userId.clear();
    EXPECT_EQ(extract(outside("movie.mp4"), "video"), "");
}

TEST_F(UtilsFileTest, ExtractFirstFrameDropsTheAnswerForAGoneContext) {
    ServiceRegistry::put<VideoThumbnailer>(std::make_unique<FakeThumbnailer>(true));
    writeFile(outside("movie.mp4"), "v");
    bool called = false;
    {
        QObject context;
        Utils::extractFirstFrame(outside("movie.mp4"), "video", &context, [&](const QString&) { called = true; });
    }
    // The fake has posted its answer by now, and the context died at the end of the block. Running
    // the loop gives that answer its chance to arrive, so the check does not pass merely because
    // nothing ran.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

}  // namespace
