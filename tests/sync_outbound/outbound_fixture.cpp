#include "outbound_fixture.h"

#include "beans/user_info_manager.h"
#include "config/app_paths.h"
#include "config/global.h"
#include "db/db_manager.h"
#include "offline/sending_notes.h"
#include "offline/upload_path_guard.h"
#include "test_keys.h"
#include "utils/app_storage_util.h"
#include "utils/oss/oss_token_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace test {

void OutboundTest::SetUp() {
    TransportTest::SetUp();
    objectStore = std::make_unique<DevObjectStore>(*server);
    ASSERT_TRUE(objectStore->listen());
    objectStore->setClientPublicKey(testKeyPair().publicPem);
    noteUpload = std::make_unique<DevNoteUpload>(*server);

    const QString keyFile = root() + QStringLiteral("/client_key.pem");
    QFile f(keyFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(testKeyPair().privatePkcs1Pem);
    f.close();
    qputenv("PARVOK_OSS_PRIVATE_KEY_FILE", keyFile.toUtf8());

    UserInfo user;
    user.userId = QString::fromLatin1(kUserId);
    user.nameSpace = QStringLiteral("ns1");
    user.token = QString::fromLatin1(kToken);
    UserInfoManager::saveUserInfo(user);
    AppStorageUtil::put(QStringLiteral("userId"), user.userId);
    ASSERT_TRUE(DBManager::instance().openAt(root() + QStringLiteral("/outbound.db")));

    OssTokenManager::instance().reset();
    SendingNotes::clear();
    UploadPathGuard::clearPicked();
    Global::UnUpdateList.clear();
}

void OutboundTest::TearDown() {
    QCoreApplication::processEvents();
    DBManager::instance().close();
    UserInfoManager::forgetCache();
    noteUpload.reset();
    objectStore.reset();
    qunsetenv("PARVOK_OSS_PRIVATE_KEY_FILE");
    TransportTest::TearDown();
}

QString OutboundTest::writeAppFile(const QString& name, const QByteArray& bytes) {
    const QString dir = AppPaths::appFolder() + QStringLiteral("/files");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

}  // namespace test
