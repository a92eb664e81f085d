// The preview gallery's own reading of the attachment column and writing of
// the window's messages: both must give exactly what the general JSON route
// gives (the note's decoder, Media::toJson through QJsonDocument), for the
// plain stored form as for odd columns, since the window is to show the same
// pictures in the same order.
#include "beans/content_bean.h"
#include "media/gallery_attachments.h"
#include "media/gallery_json.h"
#include "media/preview_gallery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Renders a list as one compact JSON string, so two lists compare in order and a mismatch prints
// readable text. Only differences that Media::toJson writes out can be seen this way.
QByteArray textOf(const QList<Media>& attachments) {
    QJsonArray out;
    for (const Media& m : attachments) out.append(m.toJson());
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

// The reference reading. The column goes into a map with the single key "attachment", as if it
// were a note, and ContentBean::fromJson decodes it. Whatever list the decoder leaves for a
// malformed column is then the expected result too.
QList<Media> decoderReading(const QVariant& column) {
    return ContentBean::fromJson(QVariantMap{{QStringLiteral("attachment"), column}}).attachment;
}

// Each row makes two demands: read() must agree with the note's decoder for any column, and
// readPlain() must accept or decline a text column exactly as the row says. A change that sends a
// plain column to the full decoder therefore fails here, even though the pictures still come out
// right.
TEST(GalleryAttachmentsTest, EveryColumnReadsAsTheNotesDecoderReadsIt) {
    const QString picture =
        R"({"id":"f1","path":"u1/f1/a.jpg","url":"https://cdn.test/u1/a.jpg","name":"a.jpg","size":482113,)"
        R"("action":0,"create_time":"1700000000"})";
    const struct {
        const char* what;
        // A QVariant, so that rows can hold no value, a blob or a number as well as text. A bare
        // string literal becomes a QString variant and counts as a text column; a blob has to be
        // wrapped as a QByteArray explicitly.
        QVariant column;
        bool plain;  // read directly, without the full decoder
    } cases[] = {
        {"three pictures", "[" + picture + "," + picture + "," + picture + "]", true},
        {"the client's own stored form",
         R"([{"action":1,"create_time":"1700000000","file_duration":null,"id":"f2","isTranslationText":null,)"
         R"("locationPath":"/home/u/f2.png","locationThumbPath":null,"meta_info":null,"name":"f2.png",)"
         R"("path":"/home/u/f2.png","size":10,"translationText":null,"url":"/home/u/f2.png"}])",
         true},
        {"white space everywhere", " \r\n[ \t{ \"id\" : \"f1\" , \"size\" : 3 } ,{}\n] \n", true},
        {"an empty list", "[]", true},
        {"no fields but the id", R"([{"id":"f1"}])", true},
        {"an empty object", R"([{}])", true},
        {"empty texts stay empty, not null", R"([{"id":"","url":"","name":"","create_time":""}])", true},
        {"nulls everywhere", R"([{"id":null,"path":null,"size":null,"action":null,"create_time":null,)"
                             R"("file_duration":null,"duration":null,"isTranslationText":null,"meta_info":null}])",
         true},
        {"a removed picture (the gallery leaves it out later)", R"([{"id":"f1","action":2},{"id":"f2","action":"2"}])",
         true},
        {"numbers as texts and texts as numbers",
         R"([{"id":7,"file_id":12,"size":" 42 ","action":"1","isTranslationText":"0","create_time":1700000000,)"
         R"("name":-5,"path":true,"url":false}])",
         true},
        {"unparsable numbers", R"([{"size":"abc","action":"","isTranslationText":"x","file_duration":"1.5"}])", true},
        {"booleans as numbers", R"([{"size":true,"action":false,"isTranslationText":true}])", true},
        {"file_id wins over id, null file_id does not", R"([{"id":"a","file_id":"b"},{"id":"c","file_id":null}])",
         true},
        {"duration wins over file_duration, in any order",
         R"([{"duration":5,"file_duration":9},{"file_duration":9},{"file_duration":null},{"duration":"7"}])", true},
        {"a repeated key: the last one counts", R"([{"id":"first","size":1,"id":"second","size":2}])", true},
        {"unknown keys with plain values", R"([{"id":"f1","width":100,"ok":true,"note":"x","gone":null}])", true},
        {"simple escapes", R"([{"name":"a\"b\\c\/d\be\ff\ng\rh\ti","path":"C:\\pictures\\a.png"}])", true},
        {"Chinese and emoji", R"([{"name":"周末的照片😀.jpg"}])", true},
        {"non-picture attachments", R"([{"id":"v1","path":"u1/v1.mp4","file_duration":12},{"id":"d1","path":"a.pdf"}])",
         true},
        {"the largest whole number read directly", R"([{"size":999999999999999,"action":-999999999999999}])", true},
        {"negative zero", R"([{"size":-0}])", true},

        // Everything below goes through the full decoder.
        {"a \\u escape", R"([{"name":"\u5468\u672b","id":"\u0041"}])", false},
        {"a raw control character", "[{\"name\":\"a\tb\"}]", false},
        {"a fraction", R"([{"size":1.5,"id":"f1"}])", false},
        {"a whole number written with a fraction", R"([{"size":3.0}])", false},
        {"an exponent", R"([{"size":1e3}])", false},
        {"sixteen digits", R"([{"size":1234567890123456}])", false},
        {"one past the largest 64-bit number", R"([{"size":9223372036854775808}])", false},
        {"more digits than 64 bits hold", R"([{"size":123456789012345678901234567890}])", false},
        {"a leading zero", R"([{"size":012}])", false},
        {"meta_info with a value", R"([{"id":"f1","meta_info":{"w":100,"h":50}}])", false},
        {"meta_info as a text", R"([{"id":"f1","meta_info":"x"}])", false},
        {"a nested value under an unknown key", R"([{"id":"f1","extra":[1,2]}])", false},
        {"a nested value under a known key", R"([{"id":{"a":1},"name":["x"]}])", false},
        {"an escaped key", R"([{"i\u0064":"f1"}])", false},
        {"an element that is not an object drops the note", R"([{"id":"f1"},"f2"])", false},
        {"a number list", "[1,2]", false},
        {"an object instead of a list", R"({"id":"f1"})", false},
        {"a text that is not a list", "\"[]\"", false},
        {"null as text", "null", false},
        {"an empty text", "", false},
        {"blanks only", "   ", false},
        {"truncated", R"([{"id":"f1","path":"u1/f)", false},
        {"a trailing comma", R"([{"id":"f1"},])", false},
        {"a trailing comma in an object", R"([{"id":"f1",}])", false},
        {"garbage after the list", R"([{"id":"f1"}] x)", false},
        {"two lists", "[][]", false},
        {"a form feed as white space", "\f[]", false},
        {"a byte-order mark", QString(QChar(0xfeff)) + "[{\"id\":\"f1\"}]", false},
        {"a misspelt literal", R"([{"id":tru}])", false},
        {"a value run on", R"([{"size":12x}])", false},
        {"an unclosed text", R"([{"id":"f1}])", false},
        {"an unknown escape", R"([{"name":"a\qb"}])", false},
        {"no column", QVariant(), false},
        {"a blob", QVariant(QByteArray(R"([{"id":"f1"}])")), false},
        {"a number column", QVariant(qint64(5)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The expected text is computed and not written out in the table, so the direct reading is
        // tied to the decoder. When the decoder changes how it treats a field, the direct reading
        // has to follow or this fails.
        const QByteArray expected = textOf(decoderReading(c.column));
        EXPECT_EQ(textOf(GalleryAttachments::read(c.column)), expected);
        // readPlain takes text, so the three rows without a QString (no column, the blob, the
        // number) stop here. Calling toString() on the number would turn it into the text "5" and
        // test something else.
        if (c.column.typeId() != QMetaType::QString) continue;  // never read directly
        const std::optional<QList<Media>> plain = GalleryAttachments::readPlain(c.column.toString());
        // Compared on its own because the pictures cannot show it: an accepted "[]" is an optional
        // holding an empty list, while a declined column is an empty optional, and read() may give
        // an empty list for both.
        EXPECT_EQ(plain.has_value(), c.plain);
        if (plain) {
            EXPECT_EQ(textOf(*plain), expected);
        }
    }
}

// The common starting point: the helpers and tests below copy this picture and change a few
// fields, so a failing row points at what it changed. Lists built from it share id "f1" unless the
// test sets another.
Media fullPicture() {
    Media m;
    m.id = QStringLiteral("f1");
    m.path = QStringLiteral("u1/f1/IMG_1.jpg");
    m.url = QStringLiteral("https://cdn.test/202601010000/0123456789abcdef/u1/f1/IMG_1.jpg");
    m.locationThumbPath = QStringLiteral("/home/u/thumb.png");
    m.locationPath = QStringLiteral("/home/u/IMG_1.jpg");
    m.name = QStringLiteral("IMG_1.jpg");
    m.createTime = QStringLiteral("1700000000");
    m.isTranslationText = 0;
    m.translationText = QString(QLatin1String(""));
    m.size = 482113;
    m.duration = 12;
    m.action = 1;
    m.metaInfo = QJsonValue(QJsonValue::Null);
    return m;
}

// Changes only the name, which makes these rows a test of how text is escaped and encoded.
Media named(const QString& name) {
    Media m = fullPicture();
    m.name = name;
    return m;
}

// Takes a QJsonValue so that a row can pass Undefined as well as Null: a null is a value that is
// there, while Undefined stands for no value at all.
Media withMeta(const QJsonValue& meta) {
    Media m = fullPicture();
    m.metaInfo = meta;
    return m;
}

// Compares bytes, not parsed values, so key order, escapes, number format and the spelling of
// nulls must all match. QJsonObject keeps its keys sorted, so the direct writer has to put the
// fields in that same order.
TEST(GalleryJsonTest, APictureIsWrittenByteForByteAsQJsonDocumentWritesIt) {
    Media nulls = fullPicture();
    nulls.id = QString();
    nulls.url = QString();
    nulls.isTranslationText.reset();
    nulls.duration.reset();
    nulls.action.reset();
    nulls.createTime = QString();  // written as an empty text, never null
    Media extremes = fullPicture();
    // The two ends of the 64-bit range. The minimum has no positive counterpart, so a writer that
    // negates before printing digits overflows. The maximum, 9223372036854775807, would come out
    // as 9223372036854775808 if it passed through a double.
    extremes.size = std::numeric_limits<qint64>::min();
    extremes.duration = std::numeric_limits<qint64>::max();
    extremes.action = -1;
    // The two UTF-16 halves of U+1F600. Together they form one four-byte UTF-8 character; alone or
    // in the wrong order they have no valid UTF-8 form, and the rows below hold the writer to
    // whatever QJsonDocument puts in their place.
    const QChar high(0xd83d), low(0xde00);
    const struct {
        const char* what;
        Media picture;
    } cases[] = {
        {"a default picture", Media()},
        {"every field", fullPicture()},
        {"null fields", nulls},
        {"extreme numbers", extremes},
        {"quote, backslash and slash", named(QStringLiteral("a\"b\\c/d"))},
        {"control characters", named(QStringLiteral("\b\f\n\r\t") + QChar(1) + QChar(0x1f) + QChar(0) + "x")},
        {"DEL and Latin-1", named(QString(QChar(0x7f)) + QStringLiteral("é ÿ") + QChar(0xa0))},
        {"Chinese and emoji", named(QStringLiteral("周末去公园拍的照片😀"))},
        {"three-byte edge", named(QString(QChar(0x7ff)) + QChar(0x800) + QChar(0xffff) + QChar(0xfffd))},
        {"a lone high surrogate", named(QString(high) + "a")},
        {"a lone low surrogate", named(QString(low) + "a")},
        {"a high surrogate at the end", named(QString("a") + high)},
        {"two highs then a low", named(QString(high) + high + low)},
        {"reversed pair", named(QString(low) + high)},
        {"meta_info: an object", withMeta(QJsonObject{{"w", 100}, {"h", 0.5}, {"s", "x\"y"}})},
        {"meta_info: a list", withMeta(QJsonArray{1, "a", QJsonValue(), true})},
        {"meta_info: a text", withMeta(QStringLiteral("周"))},
        {"meta_info: whole and real numbers", withMeta(QJsonArray{7, 1e6, 0.1, -0.0, 1e300, qint64(1) << 60})},
        {"meta_info: absent", withMeta(QJsonValue(QJsonValue::Undefined))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with text already in the buffer, to show that appendPicture adds at the end and
        // neither clears nor overwrites what the caller has written.
        QByteArray written = "prefix";
        GalleryJson::appendPicture(written, c.picture);
        EXPECT_EQ(written, "prefix" + QJsonDocument(c.picture.toJson()).toJson(QJsonDocument::Compact));
    }
}

// The messages as they were cut before the gallery was written directly:
// each picture written on its own by QJsonDocument, the parts filled in turn.
QList<QByteArray> cutAsBefore(const QJsonArray& pictures, int currentIndex, int partBytes) {
    // Begins with one empty part, so an empty gallery, or one whose pictures are all too large,
    // still gives one message with "parts":1 and an empty list.
    QList<QByteArrayList> parts{QByteArrayList()};
    qsizetype used = 0;
    for (const QJsonValue& picture : pictures) {
        const QByteArray text = QJsonDocument(picture.toObject()).toJson(QJsonDocument::Compact);
        // The added 1 counts a comma for each picture, even the last in a part. With partBytes at
        // 100, a 99-byte picture fits and a 100-byte one is left out. The limit covers the
        // pictures only, not the text around them.
        if (text.size() + 1 > partBytes) continue;
        // Parts are filled greedily and in order. With partBytes at 600 and pictures of 349 bytes,
        // the first brings used to 350; the second would make 700, so it opens a new part and used
        // starts again from 0.
        if (used + text.size() + 1 > partBytes && !parts.last().isEmpty()) {
            parts.append(QByteArrayList());
            used = 0;
        }
        used += text.size() + 1;
        parts.last().append(text);
    }
    QList<QByteArray> out;
    // Runs only after the cutting is done, since each message carries the total number of parts.
    // Part numbers count from 0.
    for (qsizetype k = 0; k < parts.size(); ++k)
        out.append("{\"action\":\"sendPhotoViewImageData\",\"currentIndex\":" + QByteArray::number(currentIndex) +
                   ",\"parts\":" + QByteArray::number(parts.size()) + ",\"part\":" + QByteArray::number(k) +
                   ",\"args2\":[" + parts[k].join(',') + "]}");
    return out;
}

// Both overloads of split, from pictures and from a JSON array, are held to the same list of
// messages, so the number of parts and the place of each cut must match as well as the text.
TEST(PreviewTransferTest, AGalleryIsCutIntoTheSameMessagesAsBeforeWhetherGivenAsPicturesOrAsJson) {
    QList<Media> large;
    for (int i = 0; i < 3000; ++i) {
        Media m = fullPicture();
        // Distinct ids make a lost, repeated or misplaced picture visible in the comparison.
        m.id = QStringLiteral("f%1").arg(i);
        // Chinese text and escapes make the written size differ from the character count: 照片 is
        // two characters but six bytes. A cut reckoned in characters would fall in the wrong
        // place.
        if (i % 7 == 0) m.name = QStringLiteral("照片 \"%1\"\n").arg(i);
        if (i % 11 == 0) m.url = QString();
        if (i == 1500) m.path = QString(6000, QLatin1Char('p'));  // too large for the small parts
        large.append(m);
    }
    const struct {
        const char* what;
        QList<Media> gallery;
        int currentIndex;
        int partBytes;
    } cases[] = {
        {"empty", {}, 0, PreviewTransfer::kPartBytes},
        {"one picture", {fullPicture()}, 0, PreviewTransfer::kPartBytes},
        {"large, in default parts", large, 2999, PreviewTransfer::kPartBytes},
        {"large, in small parts", large, 17, 5000},
        {"parts of one picture each", large.mid(0, 40), 3, 600},
        {"every picture too large", large.mid(0, 5), 0, 100},
        {"a negative index", large.mid(0, 5), -1, PreviewTransfer::kPartBytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QJsonArray json = PreviewGallery::toJson(c.gallery);
        const QList<QByteArray> before = cutAsBefore(json, c.currentIndex, c.partBytes);
        EXPECT_EQ(PreviewTransfer::split(c.gallery, c.currentIndex, c.partBytes), before);
        EXPECT_EQ(PreviewTransfer::split(json, c.currentIndex, c.partBytes), before);
    }
    // Guards the table itself: if the pictures shrank until they fitted in a few parts, the rows
    // above would still pass while hardly testing the cuts.
    EXPECT_GT(cutAsBefore(PreviewGallery::toJson(large), 17, 5000).size(), 50) << "the small parts are many";
}

// The window's side: every message reads, through the direct reading or the
// JSON way, into the pictures the JSON way gives (QJsonDocument, then
// Media::fromJson per object), part after part.
std::optional<PreviewTransfer::Gallery> throughJson(const QList<QByteArray>& messages) {
    // One assembler serves all the messages because it gathers the parts between calls. Each take
    // overwrites out, so the answer is that of the last message, and an empty list gives no
    // gallery.
    PreviewTransfer::Assembler assembler;
    std::optional<PreviewTransfer::Gallery> out;
    for (const QByteArray& m : messages) out = assembler.take(QJsonDocument::fromJson(m).object());
    return out;
}

std::optional<PreviewTransfer::Gallery> asTheWindowReads(const QList<QByteArray>& messages) {
    PreviewTransfer::Assembler assembler;
    std::optional<PreviewTransfer::Gallery> out;
    // The QString exists only until the end of this statement, so the view is valid only during
    // take. What the assembler keeps from one part to the next must be its own data.
    for (const QByteArray& m : messages) out = assembler.take(QStringView(QString::fromUtf8(m)));
    return out;
}

TEST(PreviewTransferTest, TheWindowReadsEveryMessageIntoThePicturesTheJsonWayGives) {
    QList<Media> mixed;
    for (int i = 0; i < 400; ++i) {
        // The conditions overlap on purpose, and the later ones win: picture 85 first gets the
        // Chinese name (a multiple of 5), then the control character name (a multiple of 17).
        // Picture 0 meets all of them.
        Media m = fullPicture();
        m.id = QStringLiteral("f%1").arg(i);
        if (i % 5 == 0) m.name = QStringLiteral("照片 \"%1\"\n\t\\😀").arg(i);
        if (i % 7 == 0) m.url = QString();
        if (i % 9 == 0) m.duration.reset();
        if (i % 13 == 0) m.metaInfo = QJsonObject{{"w", 100}};  // read the JSON way
        if (i % 17 == 0) m.name = QString(QChar(0x01)) + QStringLiteral("x");  // a \u escape
        mixed.append(m);
    }
    // Everything up to the list, with the keys in the order split writes them. Rows that add a
    // list and the closing brace thus vary only in their pictures, while those for key order and
    // white space spell out the whole message.
    const QByteArray head = R"({"action":"sendPhotoViewImageData","currentIndex":1,"parts":1,"part":0,"args2":)";
    const struct {
        const char* what;
        QList<QByteArray> messages;
    } cases[] = {
        {"one picture", PreviewTransfer::split(QList<Media>{fullPicture()}, 0)},
        {"an empty gallery", PreviewTransfer::split(QList<Media>{}, 0)},
        {"odd pictures in small parts", PreviewTransfer::split(mixed, 123, 3000)},
        {"odd pictures in one part", PreviewTransfer::split(mixed, -1)},
        {"keys in another order", {R"({"parts":1,"part":0,"currentIndex":1,"action":"sendPhotoViewImageData","args2":[{"id":"a"}]})"}},
        {"white space", {R"({ "action":"sendPhotoViewImageData","currentIndex":1,"parts":1,"part":0,"args2":[{"id":"a"}]})"}},
        {"a picture that is no object", {head + R"([{"id":"a"},7,{"id":"b"}]})"}},
        {"a fraction", {head + R"([{"id":"a","size":1.5}]})"}},
        {"a number index", {R"({"action":"sendPhotoViewImageData","currentIndex":"4","parts":1,"part":0,"args2":[]})"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto expected = throughJson(c.messages);
        const auto read = asTheWindowReads(c.messages);
        ASSERT_EQ(read.has_value(), expected.has_value());
        // Two empty results would count as equal above. This demands that every row really
        // completes a gallery, and it keeps the lines below from dereferencing nothing.
        ASSERT_TRUE(read);
        EXPECT_EQ(textOf(read->pictures), textOf(expected->pictures));
        EXPECT_EQ(read->currentIndex, expected->currentIndex);
    }
    // Comparing the two readings cannot show pictures that both lose, so the count is also checked
    // against the gallery that was sent.
    EXPECT_EQ(asTheWindowReads(PreviewTransfer::split(mixed, 5, 3000))->pictures.size(), mixed.size());
}

TEST(PreviewTransferTest, TheWindowDropsBadOrOutOfOrderMessagesReadDirectly) {
    QList<Media> gallery;
    // All sixty share one id, so the names p0 to p59 are what reveals a wrong order.
    for (int i = 0; i < 60; ++i) gallery.append(named(QStringLiteral("p%1").arg(i)));
    const QList<QByteArray> parts = PreviewTransfer::split(gallery, 2, 1500);
    // An ASSERT, because parts[2] is indexed below.
    ASSERT_GE(parts.size(), 3);
    PreviewTransfer::Assembler assembler;
    const auto take = [&](const QByteArray& m) { return assembler.take(QStringView(QString::fromUtf8(m))); };
    EXPECT_FALSE(take(parts[1])) << "a part before the first";
    // A good part also gives no gallery while others are still to come, so the result does not
    // tell "taken" from "dropped". The complete run at the end shows which state the assembler was
    // left in.
    EXPECT_FALSE(take(parts[0]));
    EXPECT_FALSE(take(parts[2])) << "a part skipped";
    // Part numbers run from 0 to parts - 1, which puts part 2 of 2 out of range. The fourth
    // message lacks only its closing brace: its list is complete, yet the message must not count.
    const QByteArray bad[] = {
        R"({"action":"sendPhotoViewImageData","currentIndex":0,"parts":0,"part":0,"args2":[]})",
        R"({"action":"sendPhotoViewImageData","currentIndex":0,"parts":99999,"part":0,"args2":[]})",
        R"({"action":"sendPhotoViewImageData","currentIndex":0,"parts":2,"part":2,"args2":[]})",
        R"({"action":"sendPhotoViewImageData","currentIndex":0,"parts":1,"part":0,"args2":[{"id":"a"}])",
        R"({"action":"another","currentIndex":0,"parts":1,"part":0,"args2":[]})",
        "not json",
    };
    for (const QByteArray& m : bad) EXPECT_FALSE(take(m)) << m.toStdString();
    std::optional<PreviewTransfer::Gallery> whole;
    // Goes through the same assembler with no reset: part 0 has to start afresh, whatever the
    // broken sequence and the bad messages left behind.
    for (const QByteArray& part : parts) whole = take(part);
    ASSERT_TRUE(whole);
    // Pictures kept from the first, abandoned part 0 would appear here as repeats.
    EXPECT_EQ(textOf(whole->pictures), textOf(gallery));
    // The bad messages all carried index 0, so 2 can only come from the good parts.
    EXPECT_EQ(whole->currentIndex, 2);
}

}  // namespace
