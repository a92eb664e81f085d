#pragma once

#include "outbound_fixture.h"

#include "beans/content_bean.h"

#include <QColor>
#include <QImage>
#include <QSize>

namespace test {

// The development server with its object store and the client's key (so
// links are signed for real), the signed-in user's database, and a clean
// picture store and gallery memory for each test.
class ImageMediaTest : public OutboundTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static QByteArray png(QColor color, QSize size = {40, 30});
    // A picture file in the user's own folder; its absolute path.
    QString writePicture(const QString& name, QColor color, QSize size = {40, 30});
    // An object of the store; the path a note's attachment holds.
    QString putPicture(const QString& key, QColor color, QSize size = {40, 30});
    // A file served as is at <store base>/files/<name>; its link.
    QString putBlob(const QString& name, const QByteArray& bytes);
    // The store's requests whose path contains `part`.
    int storeRequests(const QString& part) const;
    QStringList cdnRequests() const;

    static Media picture(const QString& id, const QString& path, const QString& url = {});
    static ContentBean pictureNote(const QString& uniqueId, qint64 createTime, const QList<Media>& pictures,
                                   const QString& type = QStringLiteral("image"));
    static void storeNote(ContentBean note);
};

}  // namespace test
