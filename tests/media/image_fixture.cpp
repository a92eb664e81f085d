/*
 * Builds solid-colour PNGs in memory and puts them in the user's image folder or the server's
 * object store; the path each helper returns goes into a note's attachment. The picture store and
 * the debouncer outlive a test, so both are cleared before and after it. The request helpers read
 * the server's log, which lets a test tell a fetch from a kept picture.
 */
#include "image_fixture.h"

#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "media/image_store.h"
#include "utils/debouncer_fun_ext.h"
#include "utils/path_helper.h"
#include "widget/media/build_content_image.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

namespace test {

void ImageMediaTest::SetUp() {
    OutboundTest::SetUp();
    ImageStore::instance().clear();
    BuildContentImage::resetForTest();
    DebouncerFunExt::reset();
}

void ImageMediaTest::TearDown() {
    // Openers set by tests capture locals by reference, and those locals are gone by now, so an
    // empty one must replace them.
    BuildContentImage::setOpener({});
    ImageStore::instance().clear();
    DebouncerFunExt::reset();
    OutboundTest::TearDown();
}

QByteArray ImageMediaTest::png(QColor color, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    // QImage leaves new pixels uninitialised, so the fill has to come before the save.
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString ImageMediaTest::writePicture(const QString& name, QColor color, QSize size) {
    const QString dir = PathHelper::instance().getHomePath() + QStringLiteral("/image");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    // A fatal ASSERT needs a void function; here a failed open is recorded and the path is still
    // returned.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(png(color, size));
    return path;
}

QString ImageMediaTest::putPicture(const QString& key, QColor color, QSize size) {
    objectStore->putObject(key, png(color, size));
    return key;
}

QString ImageMediaTest::putBlob(const QString& name, const QByteArray& bytes) {
    server->putBlob(name, bytes);
    return server->storeBase() + QStringLiteral("/files/") + name;
}

int ImageMediaTest::storeRequests(const QString& part) const {
    int n = 0;
    for (const auto& r : server->store().received()) n += r.path.contains(part);
    return n;
}

QStringList ImageMediaTest::cdnRequests() const {
    QStringList out;
    for (const auto& r : server->store().received(QStringLiteral("oss")))
        if (r.path.startsWith(QLatin1String("/cdn/"))) out << r.path;
    return out;
}

Media ImageMediaTest::picture(const QString& id, const QString& path, const QString& url) {
    Media m;
    m.id = id;
    m.path = path;
    m.url = url.isEmpty() ? path : url;
    // The part after the last slash: "user-1/report.pdf" gives "report.pdf", and a path without a
    // slash gives itself.
    m.name = path.section(QLatin1Char('/'), -1);
    return m;
}

ContentBean ImageMediaTest::pictureNote(const QString& uniqueId, qint64 createTime, const QList<Media>& pictures,
                                   const QString& type) {
    ContentBean note;
    note.id = note.uniqueId = uniqueId;
    note.userId = QString::fromLatin1(kUserId);
    note.type = type;
    note.createTime = note.updateTime = createTime;
    note.attachment = pictures;
    return note;
}

void ImageMediaTest::storeNote(ContentBean note) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, note.toDBJson()));
}

}  // namespace test
