/*
 * Drives ContentUtils::downloadFile against a local server and a temporary folder, checking the
 * name a file gets, when an existing one is replaced and which toast a failure shows. The
 * fixture's signer answers every request with the same blob link, so a test steers the download
 * through putBlob or an injected fault. The overwrite question is answered from `replace`, or
 * parked in `pendingAnswer` while that is empty. `saving` is shared with the code under test and
 * is expected to be empty once a save has ended, whatever its outcome.
 */
#include "shell_fixture.h"

#include "oss/signed_url.h"
#include "pages/content/widget/content_utils.h"
#include "widget/dialog/file_select_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace test;

namespace {

class SaveAttachmentTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        // The member is read at each call, so a test can switch folders between two saves.
        FileSelectHelper::setPickers({{}, [this] { return folderAnswer; }});
        FileSelectHelper::setExistAsker(
            [this](const QString& name, QWidget*, Completion<std::optional<bool>> done) {
                asked << name;
                // Parked first and then moved out before the call, so `pendingAnswer` is already
                // empty when the save continues and the same answer cannot be given twice.
                pendingAnswer = std::move(done);
                if (replace) std::exchange(pendingAnswer, nullptr)(*replace);
            });
        const QString store = server->storeBase();
        // The requested path is ignored. The base address is copied into the lambda, so the signer
        // does not depend on the fixture.
        SignedUrl::setSigner([store](const QString&, QObject*, Completion<QString> done) {
            done(store + QStringLiteral("/files/blob1"));
        });
        folderAnswer = folder.path();
    }
    void TearDown() override {
        // The picker and the question hold `this`, so they are removed before the fixture goes
        // away.
        FileSelectHelper::setPickers({});
        FileSelectHelper::setExistAsker({});
        SignedUrl::setSigner({});
        ShellTest::TearDown();
    }

    static ContentBean fileNote(const QString& path, const QString& type = QStringLiteral("file")) {
        ContentBean note;
        note.uniqueId = QStringLiteral("note-1");
        note.type = type;
        Media media;
        media.id = QStringLiteral("f1");
        media.path = path;
        // The .invalid domain is reserved and never resolves, so a download that used this address
        // in place of the signed link would fail.
        media.url = QStringLiteral("https://store.invalid/") + path;
        note.attachment << media;
        return note;
    }

    // Runs one save to its end.
    void save(const ContentBean& note, const QString& fileId = {}, const QByteArray& bytes = {}) {
        bool finished = false;
        // The callback is awaited for saved, cancelled, refused and failed runs alike; a path that
        // forgot to call it would fail the wait below.
        ContentUtils::downloadFile(note, nullptr, saving, fileId, bytes, [&finished] { finished = true; });
        ASSERT_TRUE(waitUntil([&finished] { return finished; }));
    }

    // Hidden files are left out: on Unix a file saved as ".bash_login" would give an empty list
    // and fail the comparison with "bash_login".
    QStringList filesIn(const QString& dir) const { return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot); }
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    QString folderAnswer;
    // Empty leaves the question open until the test calls `pendingAnswer`. A contained false is
    // still an answer and is passed on at once.
    std::optional<bool> replace = true;
    Completion<std::optional<bool>> pendingAnswer;
    QStringList asked;
    std::shared_ptr<QStringList> saving = std::make_shared<QStringList>();
};

}  // namespace

TEST_F(SaveAttachmentTest, DownloadedAttachmentLandsInsideTheChosenFolderUnderASafeName) {
    server->putBlob(QStringLiteral("blob1"), QByteArray("voice bytes"));
    // Both slash directions count as separators and only the last part is kept. The device check
    // looks at the part before the first dot, ignoring case and trailing spaces: "Com1.tar.gz" and
    // "lpt9 .txt" get the prefix, while "console" and "COM10" merely begin like a device name and
    // stay as they are.
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"user-1/voice/20240101.m4a", "20240101.m4a"},
        {"../../escape.txt", "escape.txt"},
        {"a\\..\\..\\win.txt", "win.txt"},
        {"C:\\Windows\\drive.txt", "drive.txt"},
        // Hidden names lose their dots; Windows device names get a prefix.
        {"user-1/file/.bash_login", "bash_login"},
        {"x/..profile", "profile"},
        {"x/NUL.pdf", "_NUL.pdf"},
        {"x/con", "_con"},
        {"x/Com1.tar.gz", "_Com1.tar.gz"},
        {"x/lpt9 .txt", "_lpt9 .txt"},
        {"x/CONOUT$", "_CONOUT$"},
        {"x/console.pdf", "console.pdf"},
        {"x/COM10.txt", "COM10.txt"},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so the list below holds just this case's file.
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path());
        save(fileNote(QString::fromUtf8(c.path)));
        EXPECT_EQ(filesIn(folder.path()), QStringList{QString::fromUtf8(c.expected)}) << c.path;
        EXPECT_EQ(read(folder.path() + QLatin1Char('/') + QString::fromUtf8(c.expected)), QByteArray("voice bytes"));
        EXPECT_TRUE(saving->isEmpty());
    }
    EXPECT_FALSE(QFile::exists(QDir(folder.path()).absoluteFilePath(QStringLiteral("../escape.txt"))));
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(QLatin1Char(',')).toStdString();
}

TEST_F(SaveAttachmentTest, AFailedDownloadAfterReplaceKeepsTheOriginal) {
    const QString target = folder.filePath(QStringLiteral("report.pdf"));
    QFile original(target);
    ASSERT_TRUE(original.open(QIODevice::WriteOnly));
    original.write("original");
    // Closing flushes the text to disk, so the later comparison reads the full original.
    original.close();
    // No blob on the store: the download fails.
    save(fileNote(QStringLiteral("user-1/file/report.pdf")));
    // The question was asked and answered with the default yes, so the original survives although
    // its replacement was already agreed to.
    EXPECT_EQ(asked, QStringList{QStringLiteral("report.pdf")});
    EXPECT_EQ(read(target), QByteArray("original"));
    EXPECT_EQ(filesIn(folder.path()), QStringList{QStringLiteral("report.pdf")});
    EXPECT_TRUE(saving->isEmpty());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("文件不存在，请稍后再试！")});
}

TEST_F(SaveAttachmentTest, AFailedDownloadShowsTheHttpClientsTextAndAFailedWriteTheSavesOwn) {
    server->putBlob(QStringLiteral("blob1"), QByteArray("bytes"));
    // The first three faults end in a text of the HTTP client. The last one delivers "by" where
    // the blob holds "bytes" and ends in the save's own text.
    const struct {
        const char* what;
        DevHttpFault fault;
        const char* toast;
    } cases[] = {
        {"missing", {"/files/blob1", 1, false, false, 0, 404, QByteArray("gone"), {}}, "文件不存在，请稍后再试！"},
        {"server error", {"/files/blob1", 1, false, false, 0, 500, QByteArray("x"), {}}, "服务器异常(500)，请稍后再试！"},
        // Every time: the network layer sends again once on a dropped kept-alive connection.
        {"dropped", {"/files/blob1", -1, true, false, 0, 0, std::nullopt, {}}, "连接服务器失败，请检查您的网络！"},
        {"partial", {"/files/blob1", 1, false, false, 0, 0, QByteArray("by"), {}}, ContentUtils::kFailedText},
    };
    for (const auto& c : cases) {
        toasts.clear();
        server->addHttpFault(c.fault);
        save(fileNote(QStringLiteral("x/a.txt")));
        EXPECT_EQ(toasts, QStringList{QString::fromUtf8(c.toast)}) << c.what;
        EXPECT_TRUE(filesIn(folder.path()).isEmpty()) << c.what;
        EXPECT_TRUE(saving->isEmpty()) << c.what;
        // The "dropped" fault has no limited count, so it would also hit the next case if it
        // stayed.
        server->clearHttpFaults();
    }

    // A folder holds the name: the file cannot be written.
    toasts.clear();
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("a.txt")));
    save(fileNote(QStringLiteral("x/a.txt")));
    EXPECT_EQ(toasts, QStringList{QString::fromUtf8(ContentUtils::kFailedText)});
    // The folder must not be removed to make room for the file.
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("a.txt"))).isDir());
    EXPECT_TRUE(saving->isEmpty());

    // An unwritable folder fails before anything is fetched.
    toasts.clear();
    folderAnswer = folder.filePath(QStringLiteral("no/such/folder"));
    // Counted before the save, so an equal count afterwards shows that the store received no
    // request.
    const qsizetype fetches = server->store().received(QStringLiteral("store")).size();
    save(fileNote(QStringLiteral("x/b.txt")));
    EXPECT_EQ(toasts, QStringList{QString::fromUtf8(ContentUtils::kFailedText)});
    EXPECT_EQ(server->store().received(QStringLiteral("store")).size(), fetches);
}

TEST_F(SaveAttachmentTest, AnsweringCancelWritesNothing) {
    server->putBlob(QStringLiteral("blob1"), QByteArray("new"));
    const QString target = folder.filePath(QStringLiteral("a.txt"));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    // Two ways of not agreeing: false is answered by the fixture at once, the empty value leaves
    // the question open until it is closed below.
    for (std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
        replace = answer;
        bool finished = false;
        ContentUtils::downloadFile(fileNote(QStringLiteral("x/a.txt")), nullptr, saving, {}, {},
                                   [&finished] { finished = true; });
        // Relies on downloadFile having asked before it returned; otherwise there would be no
        // callback to call here.
        if (!answer) std::exchange(pendingAnswer, nullptr)(std::nullopt);  // closed without an answer
        ASSERT_TRUE(waitUntil([&finished] { return finished; }));
        EXPECT_EQ(read(target), QByteArray("old"));
    }
}

TEST_F(SaveAttachmentTest, ASecondSaveOfTheSameNoteIsRefusedFromTheFirstStep) {
    server->putBlob(QStringLiteral("blob1"), QByteArray("new"));
    QFile f(folder.filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    replace.reset();  // the first save waits on the overwrite question
    bool firstDone = false;
    ContentUtils::downloadFile(fileNote(QStringLiteral("x/a.txt")), nullptr, saving, {}, {},
                               [&firstDone] { firstDone = true; });
    // The question is already open when downloadFile returns, so the first save is surely still
    // running at the next call.
    ASSERT_TRUE(pendingAnswer);
    // The refused save calls its callback as well, so this returns while the first one is still
    // waiting.
    save(fileNote(QStringLiteral("x/a.txt")));
    EXPECT_EQ(toasts, QStringList{QString::fromUtf8(ContentUtils::kSavingText)});
    // The second save was turned away before it could ask about the existing file.
    EXPECT_EQ(asked.size(), 1);
    std::exchange(pendingAnswer, nullptr)(false);
    ASSERT_TRUE(waitUntil([&firstDone] { return firstDone; }));
    // The mark goes away after a declined question too, so the note can be saved again.
    EXPECT_TRUE(saving->isEmpty());
}

TEST_F(SaveAttachmentTest, ImageNotesWriteTheirBytesAndUnknownFileIdsDoNothing) {
    ContentBean note = fileNote(QStringLiteral("user-1/image/pic.png"), QStringLiteral("image"));
    // No blob is on the server, so the content can only come from the bytes passed in.
    save(note, QStringLiteral("f1"), QByteArray("png bytes"));
    EXPECT_EQ(read(folder.filePath(QStringLiteral("pic.png"))), QByteArray("png bytes"));

    // A save that got as far as writing here would fail with a toast, so the empty toast list
    // below shows that the unknown id stopped it earlier.
    folderAnswer = QStringLiteral("/must/not/be/asked");
    save(note, QStringLiteral("other-id"), QByteArray("x"));
    EXPECT_EQ(filesIn(folder.path()), QStringList{QStringLiteral("pic.png")});
    EXPECT_TRUE(saving->isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(SaveAttachmentTest, AFileNoteWithoutUrlWritesNothingAndIsNotLeftMarked) {
    ContentBean note = fileNote(QStringLiteral("x/b.txt"));
    note.attachment[0].url.clear();
    // Returns only if the callback runs even though there is nothing to download.
    save(note);
    EXPECT_TRUE(filesIn(folder.path()).isEmpty());
    EXPECT_TRUE(saving->isEmpty());
}
