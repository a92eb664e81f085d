/*
 * Writes raw test clips in known colours and gives tests a media environment whose outgoing
 * effects land in lists. SetUp installs recording hooks into static services, and startServer adds
 * a signer that points at the local store. TearDown lets the window go first and the hooks after
 * it. For clips, clipRgb turns the bytes written into the colour that nearColour compares with a
 * drawn pixel.
 */
#include "media_fixture.h"

#include "oss/signed_url.h"
#include "platform/file_opener.h"
#include "point/send_point_manager.h"
#include "transport_fixture.h"
#include "utils/app_storage_util.h"
#include "utils/path_helper.h"
#include "utils/toast_util.h"

#include <QDir>
#include <QFile>

namespace test {

QString writeClip(const QString& path, QSize size, int frames, int fps, ClipColour colour) {
    return writeBarsClip(path, size, frames, fps, {colour});
}

QString writeBarsClip(const QString& path, QSize size, int frames, int fps, const QList<ClipColour>& bars) {
    QFile file(path);
    if (bars.isEmpty() || !file.open(QIODevice::WriteOnly)) return QString();
    file.write(QStringLiteral("YUV4MPEG2 W%1 H%2 F%3:1 Ip A1:1 C420jpeg\n")
                   .arg(size.width())
                   .arg(size.height())
                   .arg(fps)
                   .toLatin1());
    const int w = size.width(), h = size.height();
    // Integer division shares out the width: with 3 bars over 64 columns, x = 21 gives 63 / 64 = 0
    // and x = 22 gives 66 / 64 = 1.
    const auto barAt = [&](int x) { return bars[qMin(int(bars.size()) - 1, x * int(bars.size()) / w)]; };
    QByteArray y, u, v;
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) y += char(barAt(x).y);
    for (int row = 0; row < h / 2; ++row)
        for (int x = 0; x < w / 2; ++x) {
            // Chroma has half the resolution, so sample x takes the bar at luma column 2x. A 64 x
            // 36 frame holds 2304 Y bytes and 576 each of U and V.
            u += char(barAt(2 * x).u);
            v += char(barAt(2 * x).v);
        }
    const QByteArray frame = QByteArray("FRAME\n") + y + u + v;
    for (int i = 0; i < frames; ++i) file.write(frame);
    return file.error() == QFile::NoError ? path : QString();
}

QColor clipRgb(ClipColour c) {
    // The default colour (200, 60, 200) comes to red 329, green 182 and blue 77; the clamp brings
    // red down to 255.
    const double y = 1.164 * (c.y - 16), u = c.u - 128, v = c.v - 128;
    const auto clamp = [](double x) { return qBound(0, int(std::lround(x)), 255); };
    return QColor(clamp(y + 1.596 * v), clamp(y - 0.391 * u - 0.813 * v), clamp(y + 2.018 * u));
}

bool nearColour(QColor drawn, QColor expected, int tolerance) {
    return std::abs(drawn.red() - expected.red()) <= tolerance && std::abs(drawn.green() - expected.green()) <= tolerance &&
           std::abs(drawn.blue() - expected.blue()) <= tolerance;
}

void MediaTest::SetUp() {
    ViewsTest::SetUp();
    AppStorageUtil::put(QStringLiteral("userId"), QStringLiteral("user-1"));
    ToastUtil::setPresenter([this](ToastUtil::Kind kind, const QString& text) {
        // Indexed by the kind's number, so the order here has to match the enum.
        static const char* names[] = {"success:", "error:", "warning:", "info:"};
        toasts << QString::fromLatin1(names[int(kind)]) + text;
    });
    SendPointManager::setHttpGet([this](const QString& path) { usage << path; });
    FileOpener::Desktop desktop;
    desktop.openUrl = [this](const QUrl& url) {
        opened << url.toString();
        return true;
    };
    desktop.startProgram = [this](const QString& program, const QStringList& arguments) {
        started << (QStringList{program} + arguments).join(QLatin1Char('|'));
        return true;
    };
    desktop.showItem = [this](const QString& path) {
        if (!fileManagerService) return false;
        shownItems << path;
        return true;
    };
    FileOpener::setDesktop(desktop);
}

void MediaTest::TearDown() {
    // The window goes while the hooks and the server still exist, since its views may call them
    // until then.
    m_window.reset();
    flush();
    FileOpener::setDesktop({});
    SignedUrl::setSigner({});
    SendPointManager::setHttpGet(nullptr);
    server.reset();
    for (const char* name : {"PARVOK_HTTP_BASE", "PARVOK_WS_URL", "PARVOK_OSS_HOST"}) qunsetenv(name);
    ViewsTest::TearDown();
}

QString MediaTest::home() { return PathHelper::instance().getHomePath(); }

void MediaTest::startServer() {
    server = startServerForClient();
    // A failed assertion leaves only this function: no signer is set and the test body runs on.
    ASSERT_TRUE(server);
    const QString store = server->storeBase();
    SignedUrl::setSigner([store](const QString& path, QObject*, Completion<QString> done) {
        done(store + QStringLiteral("/files/") + path);
    });
}

ContentBean MediaTest::videoNote(const QString& uniqueId, const Media& media, const QString& type) {
    ContentBean note;
    note.id = note.uniqueId = uniqueId;
    note.userId = QStringLiteral("user-1");
    note.type = type;
    note.attachment = {media};
    note.isUploadSuccess = UploadStatusType::uploadSuccess;
    return note;
}

ContentBean MediaTest::fileNote(const QString& uniqueId, const QString& fileId, const QString& name, const QString& path) {
    Media media;
    media.id = fileId;
    media.name = name;
    media.path = path;
    // The reserved .invalid domain never resolves, so this address itself cannot be fetched.
    media.url = QStringLiteral("https://store.invalid/") + path;
    ContentBean note = videoNote(uniqueId, media, QStringLiteral("file"));
    return note;
}

}  // namespace test
