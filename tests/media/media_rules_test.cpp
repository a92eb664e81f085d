// The pure rules of the media views: which sources may be loaded, the
// store's processing parameter, the preview's zoom, rotation and fit, and
// the gallery's transfer to the preview window in parts.
#include "media/media_source.h"
#include "media/preview_gallery.h"
#include "media/preview_rules.h"
#include "platform/multi_window_manager.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <numbers>

namespace {

using MediaSource::Kind;

// kindOf looks at the disk as well as the text: a.png and missing.png lie in the same folder and
// differ only in that one exists. The scheme is compared without regard to case, and a port or a
// query does not stop a link from being one.
TEST(MediaSourceTest, OnlyHttpLinksWithAHostAndExistingLocalFilesAreSources) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.png"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    // Closed before the checks, so the file is complete on disk when kindOf looks for it.
    f.close();
    const struct {
        QString text;
        Kind kind;
    } cases[] = {
        {"https://cdn.example.test/202501010000/abc/u/a.png", Kind::web},
        {"http://127.0.0.1:8080/cdn/x.png?x-oss-process=image/resize,w_200", Kind::web},
        {"HTTPS://CDN.example.test/a.png", Kind::web},
        {"https:///a.png", Kind::none},  // no host
        {"ftp://example.test/a.png", Kind::none},
        {"file://" + file, Kind::none},  // a link to a file is not a path
        {"javascript:alert(1)", Kind::none},
        {"data:image/png;base64,AAAA", Kind::none},
        {file, Kind::localFile},
        {dir.filePath("missing.png"), Kind::none},
        {dir.path(), Kind::none},                      // a folder
        {"a.png", Kind::none},                         // relative: would depend on the working folder
        {"/tmp/https_pictures/none.png", Kind::none},  // "https" inside a path makes no link
        {"", Kind::none},
    };
    for (const auto& c : cases) EXPECT_EQ(MediaSource::kindOf(c.text), c.kind) << c.text.toStdString();
}

// withProcess joins the parameter with "?" when the link has no query and with "&" when it has
// one. A parameter already there is replaced, so w_200 becomes w_100 instead of standing beside
// it. The %20 has to come back as %20, because decoding it would change the link's path.
TEST(MediaSourceTest, TheProcessingParameterIsSetOnceAndTheSignedPartIsKept) {
    const struct {
        const char* link;
        const char* expected;
    } cases[] = {
        {"https://cdn.test/s/h/u/a%20b.png", "https://cdn.test/s/h/u/a%20b.png?x-oss-process=image/resize,w_100"},
        {"https://cdn.test/a.png?x-oss-process=image/resize,w_200",
         "https://cdn.test/a.png?x-oss-process=image/resize,w_100"},
        {"https://cdn.test/a.png?v=1", "https://cdn.test/a.png?v=1&x-oss-process=image/resize,w_100"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaSource::withProcess(QString::fromLatin1(c.link), MediaSource::resizeProcess(100)),
                  QString::fromLatin1(c.expected));
    // An empty process leaves the link as it was, without a trailing "?".
    EXPECT_EQ(MediaSource::withProcess("https://cdn.test/a.png", QString()), "https://cdn.test/a.png");
}

// A negative dy zooms in and a positive one zooms out. The threshold is strict, so 5 does nothing
// while 5.5 gives a full step, and the step stays 0.06 however large dy is. A missing scale counts
// as 1.0. The clamp acts on a step that would leave the range: 1.98 + 0.06 = 2.04 becomes 2.0, and
// 0.12 - 0.06 = 0.06 becomes 0.1.
TEST(PreviewRulesTest, WheelStepsOfMoreThanFiveZoomBy006WithinTheClamp) {
    const struct {
        std::optional<double> current;
        double dy;
        double expected;
    } cases[] = {
        {1.0, -120, 1.06},
        {1.0, 120, 0.94},
        {1.0, -5, 1.0},
        {1.0, 5, 1.0},
        {1.0, 0, 1.0},
        {1.0, -5.5, 1.06},
        {std::nullopt, -120, 1.06},
        {1.98, -120, 2.0},
        {2.0, -120, 2.0},
        {0.12, 120, 0.1},
        {0.1, 120, 0.1},
        // Outside the range a step toward it moves by the step, a step away
        // from it leaves the scale, and a small scroll changes nothing.
        {7.0, 0, 7.0},
        {0.01, 0, 0.01},
        {2.6, -120, 2.6},
        {2.6, 120, 2.54},
        {2.03, 120, 1.97},
        {0.05, 120, 0.05},
        {0.05, -120, 0.11},
    };
    // Compared with a tolerance because steps of 0.06 have no exact binary form. In the failure
    // text -1 stands for a missing scale.
    for (const auto& c : cases)
        EXPECT_NEAR(PreviewRules::wheelScale(c.current, c.dy), c.expected, 1e-9)
            << c.current.value_or(-1) << " " << c.dy;
}

TEST(PreviewRulesTest, ZoomButtonsStepBy02FromTheViewsScaleOrTheLastZoomValue) {
    const struct {
        std::optional<double> current;
        double zoomValue;
        double step;
        double expected;
    } cases[] = {
        {1.0, 1.0, 0.2, 1.2}, {1.0, 1.0, -0.2, 0.8}, {std::nullopt, 1.4, 0.2, 1.6}, {std::nullopt, 1.4, -0.2, 1.2},
        {1.9, 1.0, 0.2, 2.0}, {0.2, 1.0, -0.2, 0.1}, {0.1, 1.0, -0.2, 0.1},         {3.5, 1.0, -0.2, 3.3},
        {2.6, 1.0, 0.2, 2.6}, {2.1, 1.0, -0.2, 1.9}, {0.05, 1.0, -0.2, 0.05},       {0.05, 1.0, 0.2, 0.25},
        {std::nullopt, 2.6, 0.2, 2.6},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(PreviewRules::buttonScale(c.current, c.zoomValue, c.step), c.expected, 1e-9)
            << c.current.value_or(-1) << " " << c.step;
}

TEST(PreviewRulesTest, TheViewsRangeRunsFromAFractionOfTheFitToTwiceTheCover) {
    // The picture comes first and the view second. The fit is min(1000 / 2000, 1000 / 1000) = 0.5
    // and the cover is the larger ratio, 1.0. The minimum is therefore 0.4 of the fit, 0.2, and
    // the maximum twice the cover, 2.0.
    const PreviewRules::ScaleRange wide = PreviewRules::scaleRange({2000, 1000}, {1000, 1000});
    EXPECT_DOUBLE_EQ(wide.contained, 0.5);
    EXPECT_DOUBLE_EQ(wide.min, 0.2);
    EXPECT_DOUBLE_EQ(wide.max, 2.0);
    EXPECT_DOUBLE_EQ(PreviewRules::clampToRange(0.1, wide), 0.2);
    EXPECT_DOUBLE_EQ(PreviewRules::clampToRange(5, wide), 2.0);
    EXPECT_DOUBLE_EQ(PreviewRules::clampToRange(1.3, wide), 1.3);
    // A picture without a size would mean dividing by zero, so the fit falls back to 1.0.
    const PreviewRules::ScaleRange none = PreviewRules::scaleRange({0, 0}, {1000, 1000});
    EXPECT_DOUBLE_EQ(none.contained, 1.0);
}

// The count runs 1, 2, 3, 4 and then 1 again; it does not return to 0. Four turns are a full
// circle of -2 pi, upright like 0, and an odd count lies sideways.
TEST(PreviewRulesTest, FourLeftTurnsBringThePictureUprightAndTheFifthStartsAgain) {
    int turns = 0;
    const double quarter = std::numbers::pi / 2;
    const struct {
        int turns;
        double radians;
        bool sideways;
    } expected[] = {{1, -quarter, true},      {2, -2 * quarter, false}, {3, -3 * quarter, true},
                    {4, -4 * quarter, false}, {1, -quarter, true},      {2, -2 * quarter, false}};
    for (const auto& e : expected) {
        // Each result feeds the next turn, so the order of the table's rows matters.
        turns = PreviewRules::rotateLeft(turns);
        EXPECT_EQ(turns, e.turns);
        EXPECT_DOUBLE_EQ(PreviewRules::radians(turns), e.radians);
        EXPECT_EQ(PreviewRules::isSideways(turns), e.sideways) << turns;
    }
}

// The turn swaps width and height before the fit is chosen. 2000 x 1000 after one turn is 1000 x
// 2000, so the height rules: 0.8 * 1080 = 864, and 864 / 2000 = 0.432. The window has the turned
// shape, 432 x 864. Without a screen the same rule works on 720 x 500, where 80 % of the height is
// 400.
TEST(PreviewRulesTest, AFitTakesSixtyPercentOfTheWidthOrEightyOfTheHeightForTheTurnedPicture) {
    const QSizeF screen(1920, 1080);
    const struct {
        QSizeF picture;
        int turns;
        QSizeF screen;
        double scale;
        QSizeF window;
    } cases[] = {
        {{2000, 1000}, 0, screen, 0.576, {1152, 576}},  // wide: 60 % of 1920
        {{2000, 1000}, 1, screen, 0.432, {432, 864}},   // on its side: 80 % of 1080
        {{2000, 1000}, 2, screen, 0.576, {1152, 576}},
        {{1000, 2000}, 1, screen, 0.576, {1152, 576}},                   // a tall picture turned is wide
        {{1000, 1000}, 0, screen, 0.864, {864, 864}},                    // square counts as tall
        {{720, 500}, 1, {0, 0}, 400.0 / 720, {500 * 400.0 / 720, 400}},  // no screen: 720 x 500
    };
    for (const auto& c : cases) {
        const PreviewRules::Fit fit = PreviewRules::adjustImageSize(c.picture, c.turns, c.screen);
        EXPECT_NEAR(fit.scale, c.scale, 1e-9) << c.picture.width() << "x" << c.picture.height() << " " << c.turns;
        EXPECT_NEAR(fit.window.width(), c.window.width(), 1e-6);
        EXPECT_NEAR(fit.window.height(), c.window.height(), 1e-6);
    }
}

// urlLength sets the weight of an entry: with the default 120, one takes about 170 bytes as
// compact JSON.
QJsonArray gallery(int count, int urlLength = 120) {
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(QJsonObject{{"id", QStringLiteral("f%1").arg(i)},
                               {"url", QStringLiteral("https://cdn.test/") + QString(urlLength, QLatin1Char('a'))},
                               {"action", 0}});
    return out;
}

// The messages of a gallery as the window reads them.
QList<QJsonObject> messagesOf(const QJsonArray& pictures, int currentIndex,
                              int partBytes = PreviewTransfer::kPartBytes) {
    QList<QJsonObject> out;
    for (const QByteArray& text : PreviewTransfer::split(pictures, currentIndex, partBytes)) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        // A message that does not parse fails the test here but still adds an empty object, so the
        // list keeps one entry for each message.
        EXPECT_EQ(error.error, QJsonParseError::NoError) << text.left(200).toStdString();
        out.append(doc.object());
    }
    return out;
}

TEST(PreviewTransferTest, ALargeGalleryTravelsInPartsBelowTheMessageLimitAndArrivesWhole) {
    // About 3.4 MB of JSON, enough to need more than one part at the default part size.
    const QJsonArray pictures = gallery(20000);
    const QList<QByteArray> parts = PreviewTransfer::split(pictures, 19999);
    ASSERT_GT(parts.size(), 1);
    PreviewTransfer::Assembler assembler;
    std::optional<PreviewTransfer::Gallery> received;
    for (const QByteArray& text : parts) {
        // As it goes over the messenger: the text as the argument of a call.
        const QByteArray frame =
            QJsonDocument(QJsonObject{{"type", "call"}, {"method", "onSend"}, {"arguments", QString::fromUtf8(text)}})
                .toJson(QJsonDocument::Compact);
        // The whole frame is measured, not the part: as a JSON string inside the call, the text
        // gets a backslash before each of its quotes and grows.
        EXPECT_LT(frame.size(), MultiWindowManager::kMaxMessageBytes);
        const QJsonObject part = QJsonDocument::fromJson(text).object();
        EXPECT_EQ(part.value("action").toString(), "sendPhotoViewImageData");
        // Checked before the part is taken, so a gallery completed by any part but the last fails
        // here.
        EXPECT_FALSE(received);
        received = assembler.take(part);
    }
    ASSERT_TRUE(received);
    // The source takes the same trip through fromJson and toJson, so both sides have the same
    // form.
    EXPECT_EQ(PreviewGallery::toJson(received->pictures), PreviewGallery::toJson(PreviewGallery::fromJson(pictures)));
    EXPECT_EQ(received->currentIndex, 19999);
}

TEST(PreviewTransferTest, PartsOutOfOrderOrOfAnotherKindAreDroppedAndTheNextGalleryStartsAfresh) {
    // About 5 KB of entries against 1000 bytes a part gives the three parts that the steps below
    // index.
    const QList<QJsonObject> parts = messagesOf(gallery(30), 2, 1000);
    ASSERT_GE(parts.size(), 3);
    PreviewTransfer::Assembler assembler;
    EXPECT_FALSE(assembler.take(parts[1])) << "a part before the first";
    EXPECT_FALSE(assembler.take(parts[0]));
    EXPECT_FALSE(assembler.take(parts[2])) << "a part skipped";
    // The skip has to discard part 0 as well. Had the assembler merely ignored the wrong part,
    // parts 1 to the end would now complete the gallery.
    for (qsizetype i = 1; i < parts.size(); ++i) EXPECT_FALSE(assembler.take(parts[i]));

    // Each message has one field off: the action, a part count of zero, a part number sent as
    // text, pictures sent as text, and a part count far too large.
    const QJsonObject bad[] = {
        {{"action", "none"}, {"part", 0}, {"parts", 1}, {"args2", QJsonArray()}},
        {{"action", "sendPhotoViewImageData"}, {"part", 0}, {"parts", 0}, {"args2", QJsonArray()}},
        {{"action", "sendPhotoViewImageData"}, {"part", "0"}, {"parts", 1}, {"args2", QJsonArray()}},
        {{"action", "sendPhotoViewImageData"}, {"part", 0}, {"parts", 1}, {"args2", "[]"}},
        {{"action", "sendPhotoViewImageData"}, {"part", 0}, {"parts", 99999}, {"args2", QJsonArray()}},
    };
    for (const QJsonObject& m : bad) EXPECT_FALSE(assembler.take(m)) << QJsonDocument(m).toJson().toStdString();

    std::optional<PreviewTransfer::Gallery> whole;
    // The same assembler goes on after the refusals, and part 0 starts it afresh. Each take
    // overwrites the result, so the value left is the last part's.
    for (const QJsonObject& part : parts) whole = assembler.take(part);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->pictures.size(), 30);
    EXPECT_EQ(whole->currentIndex, 2);
}

TEST(PreviewTransferTest, AnEmptyGalleryIsOneMessageAndAnOversizedPictureIsLeftOut) {
    const QList<QJsonObject> empty = messagesOf(QJsonArray(), 0);
    ASSERT_EQ(empty.size(), 1);
    PreviewTransfer::Assembler assembler;
    // Even without pictures a message is sent, and it alone completes the gallery.
    const auto received = assembler.take(empty[0]);
    ASSERT_TRUE(received);
    EXPECT_TRUE(received->pictures.isEmpty());

    QJsonArray pictures = gallery(2);
    // A 5000-character address cannot fit a part of 1000 bytes. It sits between the two normal
    // entries, so the check also shows that the one after it still travels.
    pictures.insert(1, QJsonObject{{"id", "huge"}, {"url", QString(5000, QLatin1Char('x'))}});
    const QList<QJsonObject> parts = messagesOf(pictures, 0, 1000);
    QStringList ids;
    for (const QJsonObject& part : parts)
        for (const QJsonValue& p : part.value("args2").toArray()) ids << p.toObject().value("id").toString();
    EXPECT_EQ(ids, (QStringList{"f0", "f1"}));
}

}  // namespace
