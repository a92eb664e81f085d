// The pure rules of the version check: comparing versions, the flags a
// reply sets, the change-log lines, where an installer may come from and
// whether a signature holds.
#include "version_fixture.h"

#include "app/download_update_helper.h"
#include "app/global_action.h"
#include "config/global.h"
#include "utils/app_storage_util.h"
#include "utils/installer_signature.h"
#include "utils/utils.h"
#include "utils/utils_version.h"

#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Both entry points get the same rows: tryCheckForUpdate tells "not newer" (false) from "cannot be
// compared" (nullopt), while checkForUpdate folds the two together. An empty newest version counts
// as a readable "nothing offered", but a single space does not.
TEST(VersionCompare, NumericPartsDecideAndUnreadableVersionsHaveNoAnswer) {
    struct Row {
        const char* current;
        const char* newest;
        std::optional<bool> expected;
    };
    const Row rows[] = {
        {"1.9.9", "1.10.0", true},       // numbers, not text order
        {"1.10.0", "1.9.9", false},
        {"1.2.3+45", "1.2.4", true},     // the build suffix is ignored
        {"1.2.3+45", "1.2.3", false},
        {"1.2.3", "1.2.3+99", false},
        {"1.2.3", "2.0.0", true},
        {"2.0.0", "1.99.99", false},
        {"1.2.3", "1.2.3.9", false},     // a fourth part does not count
        {"1.2.3", "", false},            // no candidate: nothing newer
        {"1.2", "1.2.4", std::nullopt},  // too short
        {"1.2.3", "1.3", std::nullopt},
        {"1.2.3", "1.x.4", std::nullopt},
        {"1.2.3", "1.-2.4", std::nullopt},
        {"abc", "1.2.4", std::nullopt},
        {"1.2.3", " ", std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.current) + " vs " + r.newest);
        EXPECT_EQ(Utils::tryCheckForUpdate(r.current, r.newest), r.expected);
        // The badge's form reads an unanswerable comparison as "no update".
        EXPECT_EQ(Utils::checkForUpdate(r.current, r.newest), r.expected.value_or(false));
    }
}

// Pieces are kept exactly as they stand between the full stops, so a second sentence written on
// its own line still starts with its line break, and outer spaces survive. A piece made up only of
// white space is dropped: the third row yields "", " ", "\n" and "", and so no lines at all.
TEST(VersionCompare, TheChangeLogSplitsAtTheFullStopAndDropsBlankPieces) {
    struct Row {
        QString text;
        QStringList lines;
    };
    const Row rows[] = {
        {QStringLiteral("修复若干问题。\n优化同步速度。"), {QStringLiteral("修复若干问题"), QStringLiteral("\n优化同步速度")}},
        {QString(), {}},
        {QStringLiteral("。 。\n。"), {}},
        {QStringLiteral("只有一句"), {QStringLiteral("只有一句")}},
        {QStringLiteral(" 前后有空格 。"), {QStringLiteral(" 前后有空格 ")}},
    };
    for (const Row& r : rows) EXPECT_EQ(Utils::splitChangeBlog(r.text), r.lines) << r.text.toStdString();
}

class VersionFlagsTest : public test::DataRootTest {
protected:
    void SetUp() override {
        DataRootTest::SetUp();
        // resetVersionState leaves appVersion alone, so the fixture saves it here and restores it
        // itself.
        appVersion = Global::appVersion;
        test::resetVersionState();
    }
    void TearDown() override {
        Global::appVersion = appVersion;
        test::resetVersionState();
        DataRootTest::TearDown();
    }
    QString appVersion;
};

// The forced flag wins over the optional one. With 1.2.3 running and 1.3.0 as both latest and
// valid version, only the forced flag is set although 1.3.0 is also newer. With 1.2.3+45 running,
// 1.0.0 valid and 1.2.4 latest, the running version is still accepted, so the offer is optional.
// One unreadable version among the three makes the whole comparison fail and leaves flags and
// storage as they were.
TEST_F(VersionFlagsTest, TheRunningVersionAgainstTheOfferSetsTheForcedOrTheOptionalFlag) {
    struct Row {
        const char* running;
        const char* latest;
        const char* valid;
        // The return value of checkUpdate: whether a comparison was possible, not whether an
        // update was found.
        bool compared;
        bool optional;
        bool forced;
        const char* storedNewest;  // "NEW_VERSION" afterwards
    };
    const Row rows[] = {
        {"1.2.3+45", "1.2.4", "1.0.0", true, true, false, "1.2.4"},
        {"1.2.3", "1.3.0", "1.3.0", true, false, true, "1.3.0"},
        {"1.2.3", "1.2.3", "1.0.0", true, false, false, "1.2.3"},
        {"1.9.9", "1.10.0", "", true, true, false, "1.10.0"},
        {"1.2.3", "", "", true, false, false, "1.0.0"},         // both absent: 1.0.0
        {"1.2.3", "1.2", "1.0.0", false, false, false, ""},      // nothing stored or set
        {"1.2.3", "1.2.4", "x.0.0", false, false, false, ""},
        {"1.2", "1.2.4", "1.0.0", false, false, false, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.running) + " / " + r.latest + " / " + r.valid);
        // Flags are not cleared by a later comparison and the stored version outlives a row, so
        // both are wiped here. An empty stored value afterwards then proves that this row wrote
        // nothing.
        test::resetVersionState();
        AppStorageUtil::remove(QStringLiteral("NEW_VERSION"));
        Global::appVersion = QString::fromLatin1(r.running);
        Global::profile.latestVersion = QString::fromLatin1(r.latest);
        Global::profile.validVersion = QString::fromLatin1(r.valid);
        EXPECT_EQ(GlobalAction::checkUpdate(), r.compared);
        EXPECT_EQ(Global::isUpataSys, r.optional);
        EXPECT_EQ(Global::isForceUpataSys, r.forced);
        EXPECT_EQ(AppStorageUtil::getString(QStringLiteral("NEW_VERSION")), QString::fromLatin1(r.storedNewest));
    }
}

// checkUpdate only ever raises a flag in these cases. Neither an equal version nor an unreadable
// one takes back the offer of 1.2.4, so code that needs a fresh answer has to clear the flags
// before it compares.
TEST_F(VersionFlagsTest, AFlagOnceSetStaysSetWhenALaterComparisonFindsNothing) {
    Global::appVersion = QStringLiteral("1.2.3");
    Global::profile.latestVersion = QStringLiteral("1.2.4");
    ASSERT_TRUE(GlobalAction::checkUpdate());
    Global::profile.latestVersion = QStringLiteral("1.2.3");
    EXPECT_TRUE(GlobalAction::checkUpdate());
    EXPECT_TRUE(Global::isUpataSys);
    Global::profile.latestVersion = QStringLiteral("garbage");
    EXPECT_FALSE(GlobalAction::checkUpdate());
    EXPECT_TRUE(Global::isUpataSys);
}

// The reset already left newVersion at 1.0.0, so the first call sets an equal value and must still
// reach the listener and the storage. An empty text is dropped before either step: the count stays
// at 1 and the value stays 1.0.0.
TEST_F(VersionFlagsTest, SetNewVersionStoresAndNotifiesEvenWhenUnchangedButIgnoresAnEmptyText) {
    int notified = 0;
    QObject owner;
    Global::newVersion.listen(&owner, [&](const QString&) { ++notified; });
    GlobalAction::setNewVersion(QStringLiteral("1.0.0"));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(AppStorageUtil::getString(QStringLiteral("NEW_VERSION")), QStringLiteral("1.0.0"));
    GlobalAction::setNewVersion(QString());
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(Global::newVersion.value(), QStringLiteral("1.0.0"));
}

TEST_F(VersionFlagsTest, AnInstallerComesOnlyOverHttpsOrFromThisMachineInTheTestEnvironment) {
    struct Row {
        const char* url;
        AppEnvironment env;
        bool allowed;
    };
    const Row rows[] = {
        {"https://download.example.com/updata/Parvok.exe", AppEnvironment::release, true},
        {"HTTPS://download.example.com/Parvok.exe?sig=1", AppEnvironment::release, true},
        {"http://download.example.com/Parvok.exe", AppEnvironment::test, false},
        {"http://127.0.0.1:8080/Parvok.exe", AppEnvironment::test, true},
        {"http://localhost/Parvok.exe", AppEnvironment::test, true},
        {"http://127.0.0.1:8080/Parvok.exe", AppEnvironment::release, false},
        {"ftp://download.example.com/Parvok.exe", AppEnvironment::release, false},
        {"file:///tmp/Parvok.exe", AppEnvironment::test, false},
        {"https://user:pw@download.example.com/Parvok.exe", AppEnvironment::release, false},
        {"https:///Parvok.exe", AppEnvironment::release, false},
        {"/updata/Parvok.exe", AppEnvironment::test, false},
    };
    // isAllowedInstallerUrl reads Global::runEnv at the time of the call, so each row sets it and
    // the old value is put back after the loop.
    const AppEnvironment saved = Global::runEnv;
    for (const Row& r : rows) {
        Global::runEnv = r.env;
        EXPECT_EQ(DownloadUpdateHelper::isAllowedInstallerUrl(QUrl(QString::fromLatin1(r.url))), r.allowed) << r.url;
    }
    Global::runEnv = saved;
    // The suffix goes onto the path, before the query: Parvok.exe?t=1 becomes Parvok.exe.sig?t=1.
    // Appending to the whole address would change the value of t instead.
    EXPECT_EQ(DownloadUpdateHelper::signatureUrl(QUrl(QStringLiteral("https://h.example/a/Parvok.exe?t=1"))),
              QUrl(QStringLiteral("https://h.example/a/Parvok.exe.sig?t=1")));
}

// The path is worked out on each call from the stored userId, so it moves as soon as the id is
// stored. The user's updata folder exists once the call has returned. An id that would climb out
// of the app folder gives an empty path, which callers have to treat as "nowhere to save".
TEST_F(VersionFlagsTest, TheInstallerGoesToUpdataOfTheUserFolderOrOfTheAppFolderBeforeSignIn) {
    const QString before = DownloadUpdateHelper::getFileSavePath();
    EXPECT_EQ(before, root() + QStringLiteral("/tessik/updata/Parvok.exe"));
    AppStorageUtil::put(QStringLiteral("userId"), QStringLiteral("u-7"));
    EXPECT_EQ(DownloadUpdateHelper::getFileSavePath(), root() + QStringLiteral("/tessik/u-7/updata/Parvok.exe"));
    EXPECT_TRUE(QFileInfo(root() + QStringLiteral("/tessik/u-7/updata")).isDir());
    AppStorageUtil::put(QStringLiteral("userId"), QStringLiteral("../elsewhere"));
    EXPECT_EQ(DownloadUpdateHelper::getFileSavePath(), QString());
}

// The text a publisher signs, readable as it stands.
TEST_F(VersionFlagsTest, TheSignedTextNamesTheVersionAndTheFilesDigest) {
    // The digest is passed as 32 raw bytes; the signed text carries it as 64 hex digits.
    const QByteArray digest = QCryptographicHash::hash("installer", QCryptographicHash::Sha256);
    EXPECT_EQ(InstallerSignature::signedMessage(QStringLiteral("1.3.0"), digest),
              QByteArray("Parvok installer\nversion: 1.3.0\nsha256: ") + digest.toHex() + "\n");
}

// One correct signature is made and then a single thing is varied per check: the signer, the
// content, the signed text, the version or the key file. Each refusal can thus be traced to one
// cause. Running it for both key types shows that the verifier takes the algorithm from the PEM
// file.
TEST_F(VersionFlagsTest, OnlyTheWholeFileSignedByThePublishersKeyPasses) {
    for (const char* type : {"EC", "RSA"}) {
        SCOPED_TRACE(type);
        test::SigningKey publisher(type);
        // The stranger has the same key type as the publisher, so its refusal comes from the key
        // itself and not from a differing algorithm.
        test::SigningKey stranger(type);
        const QString pem = root() + QStringLiteral("/key-%1.pem").arg(QLatin1String(type));
        ASSERT_TRUE(publisher.writePublicPem(pem));
        const QByteArray bytes(100000, 'i');
        const QString file = root() + QStringLiteral("/installer.bin");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        const QString v = QStringLiteral("1.3.0");
        const QByteArray good = publisher.signInstaller(bytes, v);
        QString error;
        EXPECT_TRUE(InstallerSignature::verifyFile(file, v, good, pem, &error)) << error.toStdString();
        EXPECT_FALSE(InstallerSignature::verifyFile(file, v, stranger.signInstaller(bytes, v), pem));
        // A signature over the first 50000 of the 100000 bytes has another digest, so a partly
        // covered file does not pass.
        EXPECT_FALSE(InstallerSignature::verifyFile(file, v, publisher.signInstaller(bytes.left(50000), v), pem));
        EXPECT_FALSE(InstallerSignature::verifyFile(file, v, publisher.sign(bytes), pem)) << "the bytes alone bind no version";
        // The same file signed as another version passes only as that version.
        EXPECT_FALSE(InstallerSignature::verifyFile(file, v, publisher.signInstaller(bytes, "1.2.0"), pem));
        EXPECT_TRUE(InstallerSignature::verifyFile(file, "1.2.0", publisher.signInstaller(bytes, "1.2.0"), pem));
        // The version becomes a line of the signed text, so one that contains a line break could
        // add lines of its own and is refused, as is an empty version.
        EXPECT_FALSE(InstallerSignature::verifyFile(file, "1.3.0\nsha256: x", good, pem));
        EXPECT_FALSE(InstallerSignature::verifyFile(file, QString(), good, pem));
        EXPECT_FALSE(InstallerSignature::verifyFile(file, v, QByteArray(), pem));
        EXPECT_FALSE(InstallerSignature::verifyFile(file, v, good, QString()));   // no key configured
        EXPECT_FALSE(InstallerSignature::verifyFile(file, v, good, file));        // not a key
        EXPECT_FALSE(InstallerSignature::verifyFile(root() + "/none", v, good, pem));
    }
}

}  // namespace
