// The gallery of the preview window over a seeded database, the start
// index of an opening, and measuring pictures for the window's size, with
// links signed and served by the development server's object store.
#include "image_fixture.h"

#include "db/db_manager.h"
#include "media/preview_gallery.h"
#include "media/utils_image.h"
#include "oss/signed_url.h"
#include "widget/media/build_content_image.h"

#include <QFile>
#include <QJsonObject>

namespace {

// SetUp seeds notes so that each reason for leaving a picture out has its own example, and build()
// and open() turn the asynchronous answers into return values. With status 1 the seeds give a1,
// a2, b1, b2, e1 at indexes 0 to 4. The index checks below count on that list, so a new seed may
// shift them.
class PreviewGalleryTest : public test::ImageMediaTest {
protected:
    void SetUp() override {
        ImageMediaTest::SetUp();
        local = writePicture("a1.png", Qt::red);
        Media removed = picture("a3", "user-1/a3.png");
        // Action 2 marks the attachment as removed. Its note stays in the gallery with a1 and a2,
        // so the check is made for each attachment and not for each note.
        removed.action = 2;
        // Stored oldest first here; the gallery must not depend on it.
        storeNote(pictureNote("B", 200,
                              {picture("b1", "user-1/b1.png", "https://old.test/b1.png"),
                               picture("b2", "user-1/b2.png", "https://old.test/b2.png")},
                              "textAndImage"));
        storeNote(pictureNote(
            "A", 100, {picture("a1", local), picture("a2", "user-1/a2.png", "https://old.test/a2.png"), removed}));
        storeNote(pictureNote("E", 200, {picture("e1", "user-1/e1.png", "http://old.test/e1.png")}));
        // Differs from the gallery's notes in its type, and its time of 300 would place v1 after
        // e1 if the type were not looked at.
        storeNote(pictureNote("V", 300, {picture("v1", "user-1/v1.mp4")}, "video"));
        ContentBean binned = pictureNote("D", 150, {picture("d1", "user-1/d1.png")});
        // Status 2 keeps d1 out of build(1) and makes it the whole answer of build(2).
        binned.status = 2;
        storeNote(binned);
        ContentBean other = pictureNote("O", 400, {picture("o1", "user-2/o1.png")});
        // Only the user differs here. Without that condition o1, at time 400, would end the
        // gallery.
        other.userId = QStringLiteral("user-2");
        storeNote(other);
    }

    QList<Media> build(int status) {
        // An optional tells "no answer yet" from "answered with an empty list", which the
        // failed-query test needs.
        std::optional<QList<Media>> out;
        PreviewGallery::build(status, &owner, [&](const QList<Media>& g) { out = g; });
        // ASSERT cannot be used in a function that returns a value, so a timeout is recorded as a
        // failure and an empty list goes back to the caller.
        EXPECT_TRUE(test::waitUntil([&] { return out.has_value(); }));
        return out.value_or(QList<Media>());
    }

    struct Opening {
        QString link;
        QJsonArray gallery;
        // Starts at -1 so that an opening that never came cannot pass for one at the first
        // picture.
        int index = -1;
    };
    // The attachment is a position within the note, while the index that comes back is a position
    // in the whole gallery. For example, attachment 1 of note B is gallery index 3.
    Opening open(const ContentBean& note, int attachment) {
        std::optional<Opening> opened;
        BuildContentImage::setOpener([&](const QString& link, const QJsonArray& g, int index, Completion<> done) {
            opened = Opening{link, g, index};
            if (done) done();
        });
        BuildContentImage::imageShowWindow(note, attachment, 1);
        EXPECT_TRUE(test::waitUntil([&] { return opened.has_value(); }));
        return opened.value_or(Opening());
    }

    static QStringList ids(const QList<Media>& gallery) {
        QStringList out;
        for (const Media& m : gallery) out << m.id;
        return out;
    }

    QString local;
};

TEST_F(PreviewGalleryTest, OldestNoteFirstWithoutRemovedPicturesOtherTypesStatusesOrUsers) {
    const QList<Media> gallery = build(1);
    // Notes B and E share a time: the one stored later is the newer.
    EXPECT_EQ(ids(gallery), (QStringList{"a1", "a2", "b1", "b2", "e1"}));
    EXPECT_EQ(ids(build(2)), QStringList{"d1"}) << "the recycle bin's gallery";
}

TEST_F(PreviewGalleryTest, LinksAreSignedAfreshFromTheirPathAndLocalPicturesStayAsTheyAre) {
    const QList<Media> gallery = build(1);
    ASSERT_EQ(gallery.size(), 5);
    EXPECT_EQ(gallery[0].url, local);
    // Skips a1, the local picture. The others were stored with links to old.test, so a link that
    // starts at the CDN cannot be the stored one. The signature sits between the base and the
    // path, hence the separate checks of start and end.
    for (const Media& m : gallery.mid(1)) {
        EXPECT_TRUE(m.url.startsWith(objectStore->cdnBase() + QLatin1Char('/'))) << m.url.toStdString();
        EXPECT_TRUE(m.url.endsWith(QLatin1Char('/') + m.path)) << m.url.toStdString();
        EXPECT_FALSE(m.url.contains(QLatin1String("x-oss-process")));
    }
    // The signed link really serves the picture.
    putPicture("user-1/b1.png", Qt::green, {30, 20});
    std::optional<QSizeF> size;
    bool answered = false;
    // Index 2 is b1, the picture just put in the store. The false asks for the picture itself and
    // not its reduced copy.
    Utils::getImageDimensions(gallery[2].url, false, &owner, [&](std::optional<QSizeF> s) {
        size = s;
        // A flag of its own is needed because an empty size is also a valid answer.
        answered = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return answered; }));
    EXPECT_EQ(size, QSizeF(30, 20));
}

TEST_F(PreviewGalleryTest, TheStartIsTheLastEntryOfThePictureOrThePreviousOpeningsIndex) {
    // This copy of note A still lists a3 as an ordinary attachment, while the stored note has it
    // removed. Opening it asks for a picture the gallery lacks.
    const ContentBean a =
        pictureNote("A", 100, {picture("a1", local), picture("a2", "user-1/a2.png"), picture("a3", "user-1/a3.png")});
    const ContentBean b = pictureNote("B", 200, {picture("b1", "user-1/b1.png"), picture("b2", "user-1/b2.png")});

    Opening first = open(a, 2);  // a3 was removed: not in the gallery
    EXPECT_EQ(first.index, 0) << "no earlier opening";
    EXPECT_EQ(first.gallery.size(), 5);

    // b2 comes after a1, a2 and b1, so its index is 3.
    Opening second = open(b, 1);
    EXPECT_EQ(second.index, 3);
    EXPECT_TRUE(second.link.startsWith(objectStore->cdnBase()));
    EXPECT_TRUE(second.link.endsWith(QStringLiteral("/user-1/b2.png"))) << "the plain signed link, no processing";

    EXPECT_EQ(open(a, 1).index, 1);
    // The index is remembered per note: A falls back to 1, its own last opening, and B on the next
    // line to 3, although A was opened in between.
    EXPECT_EQ(open(a, 2).index, 1) << "the picture is missing again: the note's previous opening";
    EXPECT_EQ(open(b, 5).index, 3) << "no attachment at that position";

    // The same picture in two notes: its last place.
    storeNote(pictureNote("F", 500, {picture("b2", "user-1/b2.png")}));
    // The gallery is now a1, a2, b1, b2, e1, b2, so b2 stands at 3 and 5 and the later place wins.
    EXPECT_EQ(open(b, 1).index, 5);
}

TEST_F(PreviewGalleryTest, AFailedQueryGivesAnEmptyGallery) {
    // Dropping the table makes the query itself fail, which is a different path from a query that
    // finds no rows. The callback must still be called, or build() reports a timeout.
    ASSERT_TRUE(DBManager::instance().executeSql(QStringLiteral("DROP TABLE TABLE_NOTE_LIST"), {}));
    EXPECT_TRUE(build(1).isEmpty());
}

TEST_F(PreviewGalleryTest, APictureIsMeasuredThroughItsHundredPixelCopyOrItsLocalFile) {
    putPicture("user-1/wide.png", Qt::blue, {400, 100});
    std::optional<QString> link;
    SignedUrl::getOssUrl(QStringLiteral("user-1/wide.png"), &owner, [&](const QString& l) { link = l; });
    ASSERT_TRUE(test::waitUntil([&] { return link.has_value(); }));

    // The first two cases expect the same 400 x 100, so the flag changes the request and not the
    // result. The last four cannot be measured and must still answer, with no size.
    const struct {
        QString source;
        bool thumbnail;
        std::optional<QSizeF> size;
    } cases[] = {
        {*link, true, QSizeF(400, 100)},
        {*link, false, QSizeF(400, 100)},
        {local, true, QSizeF(40, 30)},
        {root() + QStringLiteral("/missing.png"), false, std::nullopt},
        {objectStore->cdnBase() + QStringLiteral("/202501010000/bad/user-1/wide.png"), false, std::nullopt},
        {QStringLiteral("ftp://127.0.0.1/user-1/wide.png"), false, std::nullopt},
        {QString(), true, std::nullopt},
    };
    // Each case waits for its answer before the next starts, so the requests arrive in the order
    // of the table and can be checked by position.
    for (const auto& c : cases) {
        bool answered = false;
        std::optional<QSizeF> size;
        Utils::getImageDimensions(c.source, c.thumbnail, &owner, [&](std::optional<QSizeF> s) {
            size = s;
            answered = true;
        });
        ASSERT_TRUE(test::waitUntil([&] { return answered; })) << c.source.toStdString();
        EXPECT_EQ(size, c.size) << c.source.toStdString();
    }
    const QStringList asked = cdnRequests();
    // The two good links and the one with the bad signature reach the CDN. The ftp link also names
    // wide.png but is never requested there.
    ASSERT_EQ(asked.filter(QStringLiteral("wide.png")).size(), 3) << asked.join('\n').toStdString();
    EXPECT_TRUE(
        asked.filter(QStringLiteral("wide.png"))[0].endsWith(QStringLiteral("?x-oss-process=image/resize,w_100")));
    EXPECT_FALSE(asked.filter(QStringLiteral("wide.png"))[1].contains(QStringLiteral("x-oss-process")));
}

// A 40-byte GIF whose header says it is 0 pixels wide on a canvas of 65,533
// columns: measuring it once decoded the canvas (about a second and 64 MB)
// on the caller's thread; it measures as nothing now.
TEST_F(PreviewGalleryTest, APictureWhoseHeaderGivesNoPixelsMeasuresAsNothingWithoutDecoding) {
    const QByteArray gif = QByteArray::fromHex("474946383961fdfffe0080" "00ff0040" "00ffff2a21f90401000000002c0000290000000000440100" "3b");
    const QString path = root() + QStringLiteral("/empty.gif");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(gif);
    // Closing writes out the buffered bytes, so the file is complete before it is measured.
    file.close();
    bool answered = false;
    std::optional<QSizeF> size;
    Utils::getImageDimensions(path, false, &owner, [&](std::optional<QSizeF> s) {
        size = s;
        answered = true;
    });
    // The size starts out empty, which is also the expected result. Only this wait proves that the
    // callback ran.
    ASSERT_TRUE(test::waitUntil([&] { return answered; }));
    EXPECT_EQ(size, std::nullopt);
}

}  // namespace
