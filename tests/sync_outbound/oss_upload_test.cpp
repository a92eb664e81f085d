#include "config/global.h"
#include "http/dio_manager.h"
#include "outbound_fixture.h"
#include "support/manual_clock.h"
#include "oss/oss_token_manager.h"
#include "oss/upload_oss_helper.h"
#include "utils/app_storage_util.h"
#include "utils/path_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QImage>
#include <gtest/gtest.h>

namespace {

class OssTest : public test::OutboundTest {
protected:
    std::optional<QString> signedLink(const QString& path, const QString& process = {}) {
        bool done = false;
        std::optional<QString> link;
        OssTokenManager::instance().getOssUrl(path, process, &owner, [&](std::optional<QString> l) {
            link = l;
            done = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return done; }));
        return link;
    }

    std::optional<QByteArray> fetch(const QString& link) {
        bool done = false;
        std::optional<QByteArray> bytes;
        DioManager::getInstance().download(link, &owner, [&](std::optional<QByteArray> b) {
            bytes = b;
            done = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return done; }));
        return bytes;
    }

    std::optional<QList<Media>> upload(const QList<Media>& files, QList<double>* progress = nullptr) {
        bool done = false;
        std::optional<QList<Media>> result;
        UploadOSSHelper::Options options;
        options.uniqueId = QStringLiteral("note-1");
        if (progress) options.flieUploadProgress = [progress](double f) { progress->append(f); };
        UploadOSSHelper::getOssPaths(
            files, QStringLiteral("image"), &owner,
            [&](std::optional<QList<Media>> r) {
                result = r;
                done = true;
            },
            options);
        EXPECT_TRUE(test::waitUntil([&] { return done; }));
        return result;
    }

    Media localFile(const QString& id, const QString& name, const QByteArray& bytes) {
        Media m;
        m.id = id;
        m.name = name;
        m.path = m.url = writeAppFile(name, bytes);
        return m;
    }
};

TEST_F(OssTest, ConcurrentCallersShareOneCredentialsRequestAndLinksPassTheServer) {
    objectStore->putObject(QStringLiteral("u/1/c d (1).png"), QByteArray("picture bytes"));
    int finished = 0;
    QStringList links;
    for (int i = 0; i < 3; ++i) {
        OssTokenManager::instance().getOssUrl(QStringLiteral("u/1/c d (1).png"), {}, &owner, [&](std::optional<QString> l) {
            ++finished;
            if (l) links << *l;
        });
    }
    ASSERT_TRUE(test::waitUntil([&] { return finished == 3; }));
    EXPECT_EQ(objectStore->credentialsRequests(), 1);
    ASSERT_EQ(links.size(), 3);
    EXPECT_TRUE(links.first().startsWith(objectStore->cdnBase() + "/"));
    EXPECT_EQ(fetch(links.first()), QByteArray("picture bytes"));

    // Valid credentials are reused.
    ASSERT_TRUE(signedLink(QStringLiteral("u/1/c d (1).png")).has_value());
    EXPECT_EQ(objectStore->credentialsRequests(), 1);
    EXPECT_EQ(objectStore->requestsWithToken(), 0);
}

TEST_F(OssTest, ServerRefusesExpiredOrAlteredLinks) {
    test::ScopedManualClock clock(QDateTime::currentMSecsSinceEpoch());
    objectStore->putObject(QStringLiteral("a/x.png"), QByteArray("x"));
    const auto link = signedLink(QStringLiteral("a/x.png"));
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(fetch(*link), QByteArray("x"));

    QString altered = *link;
    altered.replace(QStringLiteral("/a/x.png"), QStringLiteral("/a/y.png"));
    objectStore->putObject(QStringLiteral("a/y.png"), QByteArray("y"));
    EXPECT_FALSE(fetch(altered).has_value());

    clock.clock.advance(24LL * 3600 * 1000 + 61 * 1000);
    EXPECT_FALSE(fetch(*link).has_value());
    EXPECT_TRUE(toasts.contains(QStringLiteral("error:服务器异常(403)，请稍后再试！"))) << toasts.join('|').toStdString();
}

TEST_F(OssTest, CredentialsNearTheirExpiryAreRenewedFirst) {
    test::ScopedManualClock clock(QDateTime::currentMSecsSinceEpoch());
    objectStore->setCredentialsLifetimeMs(90 * 1000);
    ASSERT_TRUE(signedLink(QStringLiteral("a.png")).has_value());
    ASSERT_TRUE(signedLink(QStringLiteral("a.png")).has_value());
    EXPECT_EQ(objectStore->credentialsRequests(), 2);

    objectStore->setCredentialsLifetimeMs(150 * 1000);
    ASSERT_TRUE(signedLink(QStringLiteral("a.png")).has_value());
    ASSERT_TRUE(signedLink(QStringLiteral("a.png")).has_value());
    EXPECT_EQ(objectStore->credentialsRequests(), 3);
}

TEST_F(OssTest, FailedCredentialsRequestIsRetriedByTheNextCaller) {
    DevHttpFault fault;
    fault.pathPrefix = QStringLiteral("/v1/file/get-sts-token");
    fault.remaining = 1;
    fault.status = 502;
    server->addHttpFault(fault);
    EXPECT_FALSE(signedLink(QStringLiteral("a.png")).has_value());
    EXPECT_TRUE(signedLink(QStringLiteral("a.png"), QStringLiteral("image/resize,w_100"))
                    ->endsWith(QStringLiteral("/a.png?x-oss-process=image/resize,w_100")));

    // Credentials the client cannot open leave it without any.
    OssTokenManager::instance().reset();
    objectStore->setClientPublicKey(QByteArray("not a key"));
    EXPECT_FALSE(signedLink(QStringLiteral("a.png")).has_value());
}

TEST_F(OssTest, UploadsEveryFileWithoutTheSignInToken) {
    QList<double> progress;
    const auto result = upload({localFile("f1", "one.png", "first"), localFile("f2", "two words.png", "second")}, &progress);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->size(), 2);
    EXPECT_EQ(result->at(1).size, 6);
    EXPECT_EQ(result->at(1).path, QStringLiteral("user-1/f2/two words.png"));
    EXPECT_TRUE(result->at(1).url.startsWith(QStringLiteral("http")));
    EXPECT_EQ(objectStore->object(result->at(0).path), QByteArray("first"));
    EXPECT_EQ(objectStore->object(result->at(1).path), QByteArray("second"));
    EXPECT_FALSE(progress.isEmpty());
    EXPECT_EQ(objectStore->requestsWithToken(), 0);
    EXPECT_EQ(objectStore->requests(), 2);
    EXPECT_TRUE(Global::UnUpdateList.isEmpty());
}

// The address an upload answers with is served, and so is a frame of a
// video for the snapshot parameter, by that address and by a signed link.
TEST_F(OssTest, TheUploadedAddressIsServedAndAVideoSnapshotIsAPicture) {
    const auto result = upload({localFile("v1", "clip.mp4", "not really a video")});
    ASSERT_TRUE(result.has_value());
    const Media video = result->first();
    EXPECT_EQ(fetch(video.url), QByteArray("not really a video"));
    const QString snapshot = QStringLiteral("video/snapshot,t_1000,m_fast,ar_auto");
    const auto frameOf = [&](const QString& link) {
        const std::optional<QByteArray> bytes = fetch(link);
        return bytes ? QImage::fromData(*bytes) : QImage();
    };
    const QImage byAddress = frameOf(video.url + QStringLiteral("?x-oss-process=") + snapshot);
    EXPECT_FALSE(byAddress.isNull()) << "a picture, not the video";
    const std::optional<QString> signedFrame = signedLink(video.path, snapshot);
    ASSERT_TRUE(signedFrame.has_value());
    const QImage bySignedLink = frameOf(*signedFrame);
    ASSERT_FALSE(bySignedLink.isNull());
    EXPECT_EQ(bySignedLink, byAddress) << "the same frame for the same video";
    const std::optional<QString> resized = signedLink(video.path, QStringLiteral("image/resize,w_200"));
    ASSERT_TRUE(resized.has_value());
    EXPECT_EQ(fetch(*resized), QByteArray("not really a video")) << "other processing serves the object";
    EXPECT_FALSE(fetch(video.url + QStringLiteral("-missing")).has_value());
}

TEST_F(OssTest, AnyFailingFileFailsTheWholeUpload) {
    struct Case {
        const char* name;
        std::function<void(DevObjectStore&)> fault;
        bool removeSecondFile;
    };
    const std::vector<Case> cases = {
        {"second file gets no token", [](DevObjectStore& s) { s.failTokenRequest(2); }, false},
        {"second post refused", [](DevObjectStore& s) { s.failNextUploads(1); }, false},
        {"policy already expired", [](DevObjectStore& s) { s.setPolicyLifetimeMs(-1000); }, false},
        {"second file missing", [](DevObjectStore&) {}, true},
    };
    for (const Case& c : cases) {
        objectStore->setPolicyLifetimeMs(15 * 60 * 1000);
        c.fault(*objectStore);
        QList<Media> files{localFile("f1", "one.png", "1"), localFile("f2", "two.png", "2"), localFile("f3", "three.png", "3")};
        if (c.removeSecondFile) QFile::remove(files[1].path);
        EXPECT_FALSE(upload(files).has_value()) << c.name;
        EXPECT_TRUE(Global::UnUpdateList.isEmpty()) << c.name;
    }
}

// Whoever asks, a file outside the user's folder that the user never picked
// (a pulled path naming the SSH key) or one of the application's own is not
// read: nothing is asked or posted, not even for the good file before it.
TEST_F(OssTest, AFileTheGuardRefusesFailsTheUploadBeforeAnythingIsSent) {
    const QString key = root() + QStringLiteral("/.ssh/id_rsa");
    QDir().mkpath(QFileInfo(key).absolutePath());
    QFile f(key);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("-----BEGIN OPENSSH PRIVATE KEY-----");
    f.close();
    struct Case {
        const char* name;
        QString path;
    };
    const std::vector<Case> cases = {
        {"a pulled path to the SSH key", key},
        {"the key through \"..\" from the user's folder", PathHelper::instance().getHomePath() + "/../../.ssh/id_rsa"},
        {"the application's own store", AppStorageUtil::filePath()},
    };
    for (const Case& c : cases) {
        Media bad;
        bad.id = QStringLiteral("bad");
        bad.name = QStringLiteral("id_rsa");
        bad.path = bad.url = c.path;
        EXPECT_FALSE(upload({localFile("f1", "one.png", "1"), bad}).has_value()) << c.name;
        EXPECT_EQ(objectStore->uploadTokensIssued(), 0) << c.name;
        EXPECT_EQ(objectStore->requests(), 0) << c.name;
    }
}

}  // namespace
