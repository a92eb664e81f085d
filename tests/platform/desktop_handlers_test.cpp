// Whether the desktop has a program for a file, read from the freedesktop
// association files of a made-up desktop.
#include "platform/desktop_handlers.h"
#include "platform/file_opener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// The four XDG variables point into a temporary folder, so code that reads them during a test
// finds the association files the test wrote, not those of the machine it runs on. The folder
// starts empty; write() creates what a test needs.
class DesktopHandlersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        // Saved before the first qputenv, and in the order of kVariables, because TearDown pairs
        // the two lists by index.
        for (const char* name : kVariables) saved << qgetenv(name);
        qputenv("XDG_DATA_HOME", path("data").toUtf8());
        qputenv("XDG_DATA_DIRS", path("sys").toUtf8());
        qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", path("etc").toUtf8());
    }
    void TearDown() override {
        for (int i = 0; i < int(std::size(kVariables)); ++i) {
            // qgetenv gives a null array for a variable that was not set. Such a variable is
            // removed again, since set but empty is a different state from unset.
            if (saved[i].isNull())
                qunsetenv(kVariables[i]);
            else
                qputenv(kVariables[i], saved[i]);
        }
    }
    QString path(const QString& relative) const { return root.filePath(relative); }
    // A failed ASSERT_TRUE in here returns from write() only; the calling test is marked as failed
    // but goes on.
    void write(const QString& relative, const QByteArray& text) const {
        const QString file = path(relative);
        // Opening a file for writing does not create its folders, so they are made first. Truncate
        // lets a later write() to the same path replace the text.
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    static constexpr const char* kVariables[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"};
    QTemporaryDir root;
    QList<QByteArray> saved;
};

// A row writes at most one association file, then asks about one list of types. One match in the
// list is enough: csv holds text/csv and text/plain, and a cache that names only text/plain still
// gives true.
TEST_F(DesktopHandlersTest, ATypeHasAProgramOnlyWhereAnAssociationGivesItOne) {
    const QStringList pdf{"application/pdf"};
    const QStringList zip{"application/zip"};
    const QStringList csv{"text/csv", "text/plain"};  // a kind of plain text
    const QStringList folder{"inode/directory"};
    const struct {
        const char* name;
        const char* file;  // relative to the made-up root; empty: none
        const char* text;
        QStringList types;
        bool hasProgram;
    } cases[] = {
        {"nothing registered", "", "", pdf, false},
        {"the system's cache", "sys/applications/mimeinfo.cache", "[MIME Cache]\napplication/pdf=viewer.desktop;\n",
         pdf, true},
        {"another type only", "sys/applications/mimeinfo.cache", "[MIME Cache]\napplication/pdf=viewer.desktop;\n",
         zip, false},
        {"the user's default", "config/mimeapps.list", "[Default Applications]\napplication/zip=unpack.desktop\n", zip,
         true},
        {"an added association", "data/applications/mimeapps.list",
         "[Added Associations]\napplication/zip=a.desktop;\n", zip, true},
        {"a removed one gives nothing", "config/mimeapps.list",
         "[Removed Associations]\napplication/zip=unpack.desktop;\n", zip, false},
        {"an empty list gives nothing", "config/mimeapps.list", "[Default Applications]\napplication/zip=;\n", zip,
         false},
        {"a program for a type it is a kind of", "sys/applications/mimeinfo.cache",
         "[MIME Cache]\ntext/plain=vim.desktop;\n", csv, true},
        {"a folder, for a file manager", "etc/mimeapps.list", "[Default Applications]\ninode/directory=files.desktop\n",
         folder, true},
        {"no file manager", "sys/applications/mimeinfo.cache", "[MIME Cache]\napplication/pdf=viewer.desktop;\n", folder,
         false},
        {"no type known", "sys/applications/mimeinfo.cache", "[MIME Cache]\napplication/pdf=viewer.desktop;\n", {},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Files of the row before must not leak into this one: the zip entry left in
        // data/applications by "an added association" could otherwise still answer for "a removed
        // one gives nothing".
        for (const char* dir : {"data", "sys", "config", "etc"}) QDir(path(dir)).removeRecursively();
        if (*c.file) write(c.file, c.text);
        EXPECT_EQ(DesktopHandlers::hasHandler(c.types), c.hasProgram);
    }
}

// A folder is asked about as one; a file by the system's type database
// when there is one, else the desktop's opener is left to decide.
TEST_F(DesktopHandlersTest, AFolderIsAFolderAndAFileOfNoKnownTypeIsLeftToTheDesktop) {
    QDir().mkpath(path("folder"));
    EXPECT_EQ(DesktopHandlers::typesOf(path("folder")), QStringList{"inode/directory"});
    EXPECT_FALSE(DesktopHandlers::hasHandlerForFile(path("folder")));
    // The same question turns from false to true once this file exists, so an answer remembered
    // from the first call would fail here.
    write("etc/mimeapps.list", "[Default Applications]\ninode/directory=files.desktop\n");
    EXPECT_TRUE(DesktopHandlers::hasHandlerForFile(path("folder")));
    write("files/report.pdf", "%PDF-1.4");
    const QStringList types = DesktopHandlers::typesOf(path("files/report.pdf"));
    // Without a recognised type there is nothing to look up, and the answer is true so that the
    // opener may try. The checks below need a type, so the test ends here.
    if (types.isEmpty()) {
        EXPECT_TRUE(DesktopHandlers::hasHandlerForFile(path("files/report.pdf")));
        GTEST_SKIP() << "this system has no type database";
    }
    // Only the first entry is compared, as more general types may follow it.
    EXPECT_EQ(types.first(), QStringLiteral("application/pdf"));
    // The one association file present still names only inode/directory, so the PDF has no
    // program.
    EXPECT_FALSE(DesktopHandlers::hasHandlerForFile(path("files/report.pdf")));
    EXPECT_FALSE(FileOpener::systemDesktop().openUrl(QUrl::fromLocalFile(path("files/report.pdf"))))
        << "the desktop's opener is not started for a file no program takes";
}

}  // namespace
