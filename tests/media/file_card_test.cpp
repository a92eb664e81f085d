#include "media_fixture.h"

#include "dev_store.h"
#include "transport_fixture.h"
#include "platform/file_opener.h"
#include "oss/signed_url.h"
#include "widget/image_widget.h"
#include "utils/event_bus.h"
#include "widget/media/file_container_widget.h"
#include "widget/svg_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

using namespace test;

namespace {

class FileCardTest : public MediaTest {
protected:
    // A file card whose download reports go to `reports`.
    std::unique_ptr<FileCard> card(const ContentBean& note) {
        return std::make_unique<FileCard>(note, [this](const ContentBean& reported, int state) {
            reports << state;
            reportedStates << int(reported.isDownloadSuccess.value_or(0));
        });
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Clicks and waits until the click completed.
    void clickAndWait(FileCard& c) {
        bool done = false;
        c.openFileLocation([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    int storeRequests() const { return server ? int(server->store().received(QStringLiteral("store")).size()) : 0; }
    QString fileFolder() const { return home() + QStringLiteral("/file"); }

    QList<int> reports;
    QList<int> reportedStates;
};

// The kind icon by the extension, and whether a click opens the file with
// its program or shows it selected in the file manager.
TEST_F(FileCardTest, TheIconAndTheOpenOrRevealTableFollowTheExtension) {
    const QString archive = QStringLiteral("assets/svg/ic_yasuobao.svg");
    const QString unknown = QStringLiteral("assets/svg/ic_unkonwnFile.svg");
    const struct {
        const char* name;
        const char* extension;
        QString icon;
        bool opens;
    } cases[] = {
        {"Report.PDF", "pdf", QStringLiteral("assets/svg/ic_pdf.svg"), true},
        {"notes.txt", "txt", QStringLiteral("assets/svg/ic_txt.svg"), true},
        {"slides.ppt", "ppt", QStringLiteral("assets/svg/ic_ppt.svg"), true},
        {"slides.pptx", "pptx", unknown, false},
        {"doc.wps", "wps", QStringLiteral("assets/svg/ic_wps.svg"), true},
        {"sheet.excel", "excel", QStringLiteral("assets/svg/ic_excel.svg"), true},
        {"data.xlsx", "xlsx", unknown, false},
        {"letter.docx", "docx", unknown, false},
        {"letter.word", "word", QStringLiteral("assets/svg/ic_word.svg"), false},
        {"backup.tar.gz", "gz", archive, false},
        {"photos.ZIP", "zip", archive, false},
        {"a.7z", "7z", archive, false},
        {"setup.exe", "exe", QStringLiteral("assets/svg/ic_exe.svg"), false},
        {"app.apk", "apk", QStringLiteral("assets/svg/ic_application.svg"), false},
        {"model.a3d", "a3d", QStringLiteral("assets/svg/ic_3d.svg"), false},
        {"README", "readme", unknown, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        ++n;
        const ContentBean note = fileNote(QStringLiteral("n%1").arg(n), QStringLiteral("f%1").arg(n), name);
        auto fc = card(note);
        EXPECT_EQ(fc->state().extension, QString::fromLatin1(c.extension)) << c.name;
        EXPECT_EQ(fc->state().icon, c.icon) << c.name;
        EXPECT_EQ(SvgPath::opensDirectly(fc->state().extension), c.opens) << c.name;
        // With a local copy the click opens or shows it at once.
        writeFile(fc->localPath(), "bytes");
        opened.clear();
        shownItems.clear();
        clickAndWait(*fc);
        const QString url = QUrl::fromLocalFile(fc->localPath()).toString();
        EXPECT_EQ(opened, c.opens ? QStringList{url} : QStringList()) << c.name;
        EXPECT_EQ(shownItems, c.opens ? QStringList() : QStringList{fc->localPath()}) << c.name;
        EXPECT_TRUE(reports.isEmpty()) << "nothing downloaded: " << c.name;
    }
    EXPECT_EQ(usage.size(), n) << "filePreview on each click";
    // Every icon is drawn from our own resources.
    for (const auto& c : cases) EXPECT_TRUE(QFile::exists(ImageWidget::resourcePath(c.icon))) << c.name;
}

// The download against the development server's object store: 0, then 2
// while it runs, then 1; the note is reported with its new state, and the
// downloaded file is opened. The next click opens the copy at once.
TEST_F(FileCardTest, ADownloadGoesFromNothingThroughDownloadingToDownloaded) {
    startServer();
    server->putBlob(QStringLiteral("user-1/file/report"), QByteArray("the report"));
    auto fc = card(fileNote(QStringLiteral("n1"), QStringLiteral("f1"), QStringLiteral("report.pdf"),
                            QStringLiteral("user-1/file/report")));
    EXPECT_EQ(fc->state().downloadState, 0);
    QList<int> seen;
    QObject::connect(fc.get(), &FileCard::changed, fc.get(), [&] { seen << fc->state().downloadState; });
    bool done = false;
    fc->openFileLocation([&] { done = true; });
    EXPECT_EQ(fc->state().downloadState, 2);
    EXPECT_EQ(fc->state().status, QStringLiteral("下载中..."));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(seen.first(), 2);
    EXPECT_EQ(seen.last(), 1);
    EXPECT_EQ(fc->state().status, QStringLiteral("下载成功..."));
    EXPECT_FALSE(fc->state().progressShown) << "the bar goes at 1.0";
    EXPECT_FALSE(fc->isStatusShown());
    EXPECT_EQ(reports, QList<int>{1});
    EXPECT_EQ(reportedStates, QList<int>{1}) << "the reported note carries its new state";
    EXPECT_EQ(read(fc->localPath()), QByteArray("the report"));
    EXPECT_EQ(fc->localPath(), fileFolder() + QStringLiteral("/f1/report.pdf"));
    EXPECT_EQ(opened, QStringList{QUrl::fromLocalFile(fc->localPath()).toString()});
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(QLatin1Char(',')).toStdString();

    const int requests = storeRequests();
    clickAndWait(*fc);
    EXPECT_EQ(storeRequests(), requests) << "a local copy is not downloaded again";
    EXPECT_EQ(opened.size(), 2);
}

// A failed download ends at -1 with "下载失败..." and the client's error
// text, is reported, and opens or shows nothing; a later click tries again.
TEST_F(FileCardTest, AFailedDownloadEndsAtMinusOneAndOpensNothing) {
    startServer();
    auto fc = card(fileNote(QStringLiteral("n1"), QStringLiteral("f1"), QStringLiteral("data.xlsx"),
                            QStringLiteral("user-1/file/data")));
    clickAndWait(*fc);
    EXPECT_EQ(fc->state().downloadState, -1);
    EXPECT_EQ(fc->state().status, QStringLiteral("下载失败..."));
    EXPECT_EQ(reports, QList<int>{-1});
    EXPECT_EQ(toasts, QStringList{QStringLiteral("error:文件不存在，请稍后再试！")});
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(shownItems.isEmpty()) << "nothing shown for a file that is not there";
    EXPECT_FALSE(QFileInfo::exists(fc->localPath()));
    EXPECT_FALSE(fc->isBusy()) << "a failed download can be tried again";

    server->putBlob(QStringLiteral("user-1/file/data"), QByteArray("rows"));
    clickAndWait(*fc);
    EXPECT_EQ(fc->state().downloadState, 1);
    EXPECT_EQ(reports, (QList<int>{-1, 1}));
    EXPECT_EQ(shownItems, QStringList{fc->localPath()});
}

// Bytes that cannot be written are a failed download too: "下载失败，请重试",
// state -1, nothing opened; the next click downloads again.
TEST_F(FileCardTest, AFailedWriteShowsDownloadFailedPleaseRetry) {
    startServer();
    server->putBlob(QStringLiteral("user-1/file/notes"), QByteArray("text"));
    auto fc = card(fileNote(QStringLiteral("n1"), QStringLiteral("f1"), QStringLiteral("notes.txt"),
                            QStringLiteral("user-1/file/notes")));
    // A folder holds the copy's name: the file cannot be written there.
    ASSERT_TRUE(QDir().mkpath(fc->localPath()));
    clickAndWait(*fc);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("warning:下载失败，请重试")});
    EXPECT_EQ(fc->state().downloadState, -1);
    EXPECT_EQ(fc->state().status, QStringLiteral("下载失败..."));
    EXPECT_EQ(reports, QList<int>{-1});
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(shownItems.isEmpty());

    ASSERT_TRUE(QDir().rmdir(fc->localPath()));
    clickAndWait(*fc);
    EXPECT_EQ(fc->state().downloadState, 1);
    EXPECT_EQ(opened.size(), 1);
}

// No signed link: the download fails at once, with the same toast.
TEST_F(FileCardTest, NoSignedLinkFailsTheDownload) {
    SignedUrl::setSigner([](const QString&, QObject*, Completion<QString> done) { done(QString()); });
    auto fc = card(fileNote(QStringLiteral("n1"), QStringLiteral("f1"), QStringLiteral("a.pdf")));
    clickAndWait(*fc);
    EXPECT_EQ(fc->state().downloadState, -1);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("warning:下载失败，请重试")});
    EXPECT_TRUE(opened.isEmpty());
}

// A click while the download runs, or while an upload's bar shows, does nothing.
TEST_F(FileCardTest, AClickDuringADownloadOrAnUploadDoesNothing) {
    startServer();
    server->putBlob(QStringLiteral("user-1/file/slow"), QByteArray("slow bytes"));
    // The store holds its answer until the clock moves.
    server->addHttpFault({QStringLiteral("/files/"), 1, false, false, 5000, 0, std::nullopt, {}});
    auto fc = card(fileNote(QStringLiteral("n1"), QStringLiteral("f1"), QStringLiteral("slow.pdf"),
                            QStringLiteral("user-1/file/slow")));
    bool first = false;
    fc->openFileLocation([&] { first = true; });
    ASSERT_TRUE(waitUntil([&] { return storeRequests() == 1; }));
    EXPECT_TRUE(fc->isBusy());
    bool second = false;
    fc->openFileLocation([&] { second = true; });
    EXPECT_TRUE(second) << "the second click completes at once, doing nothing";
    advance(5000);
    ASSERT_TRUE(waitUntil([&] { return first; }));
    EXPECT_EQ(storeRequests(), 1);
    EXPECT_EQ(reports, QList<int>{1});
    EXPECT_EQ(opened.size(), 1);

    ContentBean uploading = fileNote(QStringLiteral("n2"), QStringLiteral("f2"), QStringLiteral("up.pdf"));
    uploading.isUploadSuccess = UploadStatusType::uploading;
    auto up = card(uploading);
    eventBus().emit(QStringLiteral("n2_upload_progress_id"), 0.3);
    EXPECT_TRUE(up->state().progressShown);
    EXPECT_TRUE(up->isStatusShown());
    EXPECT_EQ(up->state().status, QStringLiteral("上传中..."));
    clickAndWait(*up);
    EXPECT_EQ(storeRequests(), 1);
    EXPECT_EQ(up->state().downloadState, 0);
}

// A view with a file card (the note-info view, a bin card, the share page)
// closes while its file downloads: the bytes still arriving reach nothing of
// the card, and nothing is reported. A loopback server sends half the file,
// then the rest once the view is gone.
TEST_F(FileCardTest, ClosingTheViewMidDownloadLeavesTheTransferNothingToWriteInto) {
    test::SlowDownloadPeer peer(QByteArray(4 * 1024 * 1024, 'f'));
    ASSERT_TRUE(peer.listening());
    const QString link = QStringLiteral("http://127.0.0.1:%1/files/big").arg(peer.port());
    SignedUrl::setSigner([link](const QString&, QObject*, Completion<QString> done) { done(link); });

    auto* view = new QWidget;
    auto* container = new FileContainerWidget(
        fileNote(QStringLiteral("n1"), QStringLiteral("f1"), QStringLiteral("big.pdf"), QStringLiteral("user-1/file/big")),
        [this](const ContentBean&, int state) { reports << state; }, view);
    FileCard* fc = container->card();
    QList<double> progress;
    QObject::connect(fc, &FileCard::changed, fc, [&] { progress << fc->state().progress; });
    fc->openFileLocation();
    ASSERT_TRUE(peer.answerHead());
    const auto moved = [&] { return !progress.isEmpty() && progress.last() > 0; };
    peer.sendUntil(moved);
    ASSERT_TRUE(moved()) << "part of the file arrived";

    QPointer<FileCard> card(fc);
    delete view;  // the view closes mid-download
    ASSERT_TRUE(card.isNull());
    const qsizetype seen = progress.size();
    ASSERT_TRUE(peer.sendRest());
    EXPECT_EQ(progress.size(), seen);
    EXPECT_TRUE(reports.isEmpty());
}

// A local copy is kept per file id under the attachment's safe base name:
// notes with files of the same name never share a copy, and no name or id
// leads outside the "file" folder.
TEST_F(FileCardTest, LocalCopiesAreKeptPerFileIdInsideTheFileFolder) {
    const auto pathOf = [](const QString& id, const QString& name) {
        Media m;
        m.id = id;
        m.name = name;
        m.path = QStringLiteral("user-1/file/x");
        return FileCard::localPath(m);
    };
    const QString folder = fileFolder();
    const struct {
        const char* id;
        const char* name;
        const char* expected;  // below the file folder; nullptr: no local copy
    } cases[] = {
        {"f1", "report.pdf", "f1/report.pdf"},
        {"f2", "report.pdf", "f2/report.pdf"},
        {"f1", "../../escape.txt", "f1/escape.txt"},
        {"f1", "a\\..\\..\\win.txt", "f1/win.txt"},
        {"f1", "C:\\Windows\\drive.txt", "f1/drive.txt"},
        {"f1", "C:evil.txt", "f1/C_evil.txt"},
        {"f1", "/etc/passwd", "f1/passwd"},
        {"f1", "..", nullptr},
        {"f1", "", nullptr},
    };
    for (const auto& c : cases) {
        const QString path = pathOf(QString::fromUtf8(c.id), QString::fromUtf8(c.name));
        if (!c.expected) {
            EXPECT_TRUE(path.isEmpty()) << c.name;
            continue;
        }
        EXPECT_EQ(path, folder + QLatin1Char('/') + QString::fromUtf8(c.expected)) << c.name;
    }
    // Ids that are no plain names get a folder of their own inside.
    for (const char* id : {"../../evil", "a/b", "..", ".hidden", "C:\\x"}) {
        const QString path = pathOf(QString::fromUtf8(id), QStringLiteral("n.txt"));
        ASSERT_FALSE(path.isEmpty()) << id;
        EXPECT_EQ(QFileInfo(path).absolutePath().section(QLatin1Char('/'), 0, -2), folder) << id;
        EXPECT_TRUE(QFileInfo(path).absolutePath().section(QLatin1Char('/'), -1).startsWith(QLatin1String("id-"))) << id;
    }
    EXPECT_NE(pathOf(QStringLiteral("a/b"), QStringLiteral("n.txt")), pathOf(QStringLiteral("a_b"), QStringLiteral("n.txt")));
}

// The second of two notes whose files share a name downloads its own file
// rather than opening the first one's.
TEST_F(FileCardTest, TwoNotesWithFilesOfTheSameNameNeverOpenEachOthersCopy) {
    startServer();
    server->putBlob(QStringLiteral("user-1/file/one"), QByteArray("first"));
    server->putBlob(QStringLiteral("user-1/file/two"), QByteArray("second"));
    auto first = card(fileNote(QStringLiteral("n1"), QStringLiteral("f1"), QStringLiteral("plan.pdf"),
                               QStringLiteral("user-1/file/one")));
    auto second = card(fileNote(QStringLiteral("n2"), QStringLiteral("f2"), QStringLiteral("plan.pdf"),
                                QStringLiteral("user-1/file/two")));
    clickAndWait(*first);
    clickAndWait(*second);
    EXPECT_EQ(reports, (QList<int>{1, 1})) << "both downloaded";
    EXPECT_EQ(read(first->localPath()), QByteArray("first"));
    EXPECT_EQ(read(second->localPath()), QByteArray("second"));
    EXPECT_EQ(opened, (QStringList{QUrl::fromLocalFile(first->localPath()).toString(),
                                   QUrl::fromLocalFile(second->localPath()).toString()}));
}

// What the card shows from its note: nothing without a name; the status
// line of an upload or a failed download only with a transfer's bar.
TEST_F(FileCardTest, TheStatusLineFollowsTheNoteAndShowsOnlyWithTheBar) {
    ContentBean unnamed = fileNote(QStringLiteral("n0"), QStringLiteral("f0"), QStringLiteral("  "));
    EXPECT_TRUE(card(unnamed)->isHidden());
    FileContainerWidget hidden(unnamed, {}, m_window.get());
    EXPECT_EQ(hidden.height(), 0);
    ContentBean none = unnamed;
    none.attachment.clear();
    EXPECT_TRUE(card(none)->isHidden());

    using U = UploadStatusType;
    const struct {
        U upload;
        qint64 download;
        const char* status;
    } cases[] = {
        {U::uploading, 0, "上传中..."},
        {U::uploadFail, 0, "上传失败"},
        {U::uploadFail, -1, "下载失败"},
        {U::uploadSuccess, -1, "下载失败"},
        {U::uploadSuccess, 1, ""},
    };
    for (const auto& c : cases) {
        ContentBean note = fileNote(QStringLiteral("n1"), QStringLiteral("f1"), QStringLiteral("a.pdf"));
        note.isUploadSuccess = c.upload;
        note.isDownloadSuccess = c.download;
        auto fc = card(note);
        EXPECT_EQ(fc->state().status, QString::fromUtf8(c.status)) << c.status;
        EXPECT_EQ(fc->state().downloadState, c.download);
        EXPECT_FALSE(fc->isStatusShown()) << "hidden until a transfer shows the bar: " << c.status;
        eventBus().emit(QStringLiteral("n1_upload_progress_id"), 0.5);
        EXPECT_EQ(fc->isStatusShown(), QByteArray(c.status).size() > 0) << c.status;
        eventBus().emit(QStringLiteral("n1_upload_progress_id"), 1.0);
        EXPECT_FALSE(fc->state().progressShown);
    }

    // Given the note again with a new state, the card reads it anew.
    ContentBean note = fileNote(QStringLiteral("n1"), QStringLiteral("f1"), QStringLiteral("a.pdf"));
    FileContainerWidget view(note, {}, m_window.get());
    EXPECT_GT(view.height(), 0);
    note.isDownloadSuccess = -1;
    view.setNote(note);
    EXPECT_EQ(view.card()->state().downloadState, -1);
    EXPECT_EQ(view.card()->state().status, QStringLiteral("下载失败"));
}

// Without a file-manager service to show a file selected, its folder opens.
TEST_F(FileCardTest, RevealingWithoutARevealServiceOpensTheFolder) {
    const QString path = home() + QStringLiteral("/file/f1/data.xlsx");
    writeFile(path, "x");
    EXPECT_TRUE(FileOpener::reveal(path));
    EXPECT_EQ(shownItems, QStringList{path});
    EXPECT_TRUE(opened.isEmpty());
    fileManagerService = false;
    shownItems.clear();
    EXPECT_TRUE(FileOpener::reveal(path));
    EXPECT_TRUE(shownItems.isEmpty());
    EXPECT_EQ(opened, QStringList{QUrl::fromLocalFile(home() + QStringLiteral("/file/f1")).toString()});
    opened.clear();
    EXPECT_FALSE(FileOpener::reveal(home() + QStringLiteral("/file/f1/missing.xlsx")));
    EXPECT_FALSE(FileOpener::open(home() + QStringLiteral("/file/f1")));
    EXPECT_TRUE(opened.isEmpty()) << "nothing is handed on for a file that is not there";
}

// A click on a file card whose file is here but that nothing can take (no
// program for it, no file manager and no folder opener) tells the user.
TEST_F(FileCardTest, AFileNoProgramCanOpenSaysSoOnTheClick) {
    bool desktopTakes = false;
    FileOpener::Desktop refusing;
    refusing.openUrl = [&](const QUrl& url) {
        opened << url.toString();
        return desktopTakes;
    };
    refusing.showItem = [](const QString&) { return false; };
    FileOpener::setDesktop(refusing);
    const struct {
        const char* name;
        bool takes;
        bool told;
    } cases[] = {
        {"report.pdf", false, true},   // opened directly: no program
        {"photos.zip", false, true},   // shown in its folder: no file manager
        {"report.pdf", true, false},
        {"photos.zip", true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        ++n;
        desktopTakes = c.takes;
        const ContentBean note = fileNote(QStringLiteral("n%1").arg(n), QStringLiteral("f%1").arg(n),
                                          QString::fromUtf8(c.name));
        FileContainerWidget view(note, {}, m_window.get());
        view.resize(view.sizeHint());
        view.show();
        writeFile(view.card()->localPath(), "bytes");
        toasts.clear();
        opened.clear();
        QTest::mouseClick(&view, Qt::LeftButton, {}, view.rect().center());
        ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); })) << c.name;
        EXPECT_EQ(toasts, c.told ? QStringList{QStringLiteral("warning:") + FileCard::kNoProgramText} : QStringList())
            << c.name << " takes " << c.takes;
    }
}

}  // namespace
