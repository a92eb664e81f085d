/*
 * Checks the steps that turn typed text into a note: link rules find addresses, the splitter cuts
 * text into text, tag and link items, and the factories build notes, attachments and other records
 * around them. The two link rules are compared with reference forms over hand-picked and generated
 * texts, so a rewrite of either that changes a match shows up apart from the splitting tests.
 * Splitting results are flattened to small pieces before comparison. The factory tests that check
 * times or the user's id set a manual clock and save a user first, because the records take both
 * from there rather than from arguments. The upload tests pin the exact keys and their order.
 */
#include "beans/upload_block.h"
#include "beans/utils_records.h"
#include "config/model_creator.h"
#include "constants/cons.h"
#include "records_fixture.h"
#include "support/manual_clock.h"
#include "utils/app_storage_util.h"
#include "utils/ulid.h"

#include <random>

namespace {

using test::parseList;

class NewNoteTest : public test::RecordsTest {};

// The part of a ContentItem the splitting cases compare. Formatting such as bold or colour is
// dropped here, so a loss of it would not show in those cases; ItemsKeepTheOperationsFormatting
// looks at it.
struct Piece {
    QString insert;
    ElementType type;
    QString link;  // null: no link attribute
};

QList<Piece> piecesOf(const QList<ContentItem>& items) {
    QList<Piece> out;
    for (const ContentItem& item : items) out.append({item.insert, item.attributes.typeOr(), item.attributes.link});
    return out;
}

// Puts all pieces on one line for failure messages, as in [hello |text|-] for an item without a
// link. The three texts go into one arg() call, which fills the places in a single pass, so a "%2"
// inside a note's text is not taken for a placeholder.
std::string describe(const QList<Piece>& pieces) {
    QString s;
    for (const Piece& p : pieces)
        s += QStringLiteral("[%1|%2|%3] ").arg(p.insert, elementTypeWord(p.type), p.link.isNull() ? "-" : p.link);
    return s.toStdString();
}

// 24 letters, so that "#" plus all of them is 25 characters, past the length at which a tag is
// cut, and "#" plus the first 19 is exactly 20. The cut cases count on these lengths and on "uvwx"
// being the last four letters.
const QString k24 = QStringLiteral("abcdefghijklmnopqrstuvwx");

// An invalid QRegularExpression does not throw; it simply matches nothing. Without this test a
// typing error in a pattern would look like text without tags or links.
TEST_F(NewNoteTest, EveryPatternCompiles) {
    for (const QRegularExpression* re : {&Cons::tagPattern(), &Cons::urlPattern1(), &Cons::urlPattern2(),
                                         &Cons::domainTLDCheck(), &Cons::linkPrefix()})
        EXPECT_TRUE(re->isValid()) << re->pattern().toStdString() << ": " << re->errorString().toStdString();
    EXPECT_EQ(Cons::patterns().size(), 3);
}

// Every match of a rule over a text, each with where it starts.
QStringList matchesOf(const QRegularExpression& re, const QString& text) {
    QStringList out;
    // The start is part of each entry, so two rules that find the same text at different places do
    // not compare as equal: "ab" found at 3 becomes "3:ab".
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out << QString::number(m.capturedStart()) + QLatin1Char(':') + m.captured();
    }
    return out;
}

// Texts put together at random, with a fixed seed, from what decides a link
// rule's match: schemes, "www.", dots and top-level names, ports, paths,
// punctuation, Chinese text, the spaces of \s, line ends, and the two
// letters besides a-z that [a-z] takes when case is ignored.
const QStringList& generatedTexts() {
    // Built on the first call and kept, so both rule tests run over the same 20,000 texts and pay
    // for them once.
    static const QStringList texts = [] {
        const QStringList pieces{"http://", "https://", "ftp://", "ftps://", "www.", "com", ".cn", "ab", ".", "a",
                                 "1", "-", ":80", "/", "?x=1", "#f", "~", "@", "%", "!", "_", "s", "K", "t", "p",
                                 " ", "\n", QStringLiteral("中文"), QStringLiteral("，"), QStringLiteral("\u3000"),
                                 QStringLiteral("\u017f"), QStringLiteral("\u212a")};
        // The standard fixes the output of mt19937 for a given seed, and the plain % below keeps
        // it so; the standard distributions may give different numbers on different libraries. A
        // failing text therefore comes back on every run and platform.
        std::mt19937 rng(20261215);
        QStringList out;
        for (int i = 0; i < 20'000; ++i) {
            QString text;
            // The first number drawn gives the length, 0 to 23 pieces, so empty texts occur too;
            // each further number picks one piece. Adding, removing or moving an entry in the list
            // of pieces changes nearly all the texts.
            for (int n = int(rng() % 24); n > 0; --n) text += pieces[int(rng() % pieces.size())];
            out << text;
        }
        return out;
    }();
    return texts;
}

// Fails the running test for each text on which the two rules disagree in the matched text or its
// position. The first argument is the reference, the second the rule in use.
void expectSameMatches(const QRegularExpression& original, const QRegularExpression& rule, const QStringList& texts) {
    // A broken reference would find nothing and blame the rule for every match. ASSERT leaves only
    // this helper, not the test that called it.
    ASSERT_TRUE(original.isValid()) << original.errorString().toStdString();
    int differing = 0;
    for (const QString& text : texts) {
        const QStringList expected = matchesOf(original, text);
        const QStringList got = matchesOf(rule, text);
        if (got == expected) continue;
        // Differences past the tenth are counted but not printed. With 12 differing texts the
        // output holds ten of them, and the check at the end reports 12.
        if (++differing > 10) continue;
        ADD_FAILURE() << "text [" << text.toStdString() << "]\n  original: " << expected.join(" | ").toStdString()
                      << "\n  rule:     " << got.join(" | ").toStdString();
    }
    EXPECT_EQ(differing, 0);
}

// The address rule is written without nested repetition and without giving
// anything back; it must find exactly what the nested form finds.
TEST_F(NewNoteTest, AddressRuleMatchesLikeItsNestedForm) {
    const QRegularExpression nested = Cons::buildLinkRule(
        QStringLiteral("((ht|f)tps?:\\/\\/)[0-9a-zA-Z]([-\\.\\w]*[0-9a-zA-Z])*(:(\\d)*)*(\\/?)"
                       "([a-zA-Z0-9-\\.\\?,'\\/\\\\\\+&%\\$#_~=]*)?(?=\\s|[\\x{4e00}-\\x{9fff}]|$)"));
    // The long runs ending in "!" can never satisfy the lookahead, so no way of sharing the run
    // among the nested repeats succeeds. They are the inputs on which a rule that gives nothing
    // back differs most in work, and must still agree in result.
    QStringList samples{
        "see http://a.b.c/d?e=f&g=h more", "ftp://host:21/x", "https://x-y.z_w.com:8080/p/q.html#frag",
        "https://a.", "http://a-", "http://ab-.cd", "https://例子.com", QStringLiteral("https://a.com/x中文"),
        "http://a.com/x!", "http://a.com:/", "x https://a.b.c.d.e.f/g\\h y", "HTTP://UPPER.CASE/Path",
        "http://a..b", "https://a.com/x,'y'+z", "http://1.2.3.4:5/6",
        QStringLiteral("打开https://www.example.com/a?b=1看看"), QStringLiteral("链接：http://a.cn/x，后面"),
        "http://127.0.0.1:8080/api/v1 next", "http://a:1:2:3/x", "https://a.com/\nhttps://b.com/",
        QStringLiteral("http://a\u017fb.com x"), QStringLiteral("https://\u212aelvin.org\u3000"),
        "http://" + QString("a").repeated(300) + "!", "http://" + QString("a.-").repeated(100) + " ",
        "http://a:" + QString("1").repeated(300) + "!", QString("http://a/").repeated(50) + "!",
    };
    // The hand-written samples go first, so their differences take the ten printed places before
    // those of the generated texts.
    expectSameMatches(nested, Cons::urlPattern2(), samples + generatedTexts());
}

// The domain rule is written so that no run of host characters is read
// from every one of its positions; it must find exactly what its original
// form finds.
TEST_F(NewNoteTest, DomainRuleMatchesLikeItsOriginalForm) {
    const QRegularExpression original = Cons::buildLinkRule(QStringLiteral(
        "((https?|ftp)://|www\\.)?([\\da-z.-]+)\\.([a-z]{2,6})(?:[/:?#][\\w\\-.~:/?#[\\]@!$&'()*+,;=%]*)?"
        "|(?<=\\s|^)([\\da-z.-]+)\\.([a-z]{2,6})(?:[/:?#][\\w\\-.~:/?#[\\]@!$&'()*+,;=%]*)?"
        "(?=\\s|$|[\\x{4e00}-\\x{9fff}]|[\\x{ff5e},;:!@#$%^&*()_+=<>?/])"));
    QStringList samples{
        // whole links
        "https://www.example.com/a/b?c=1&d=2#top", "see http://example.org now", "ftp://files.example.net/pub/a.tar.gz",
        "WWW.EXAMPLE.COM/PATH", "www.example.org/a?b=1", "https://a.example.com/x", "example.com",
        // in Chinese text
        QStringLiteral("打开www.baidu.com看看"), QStringLiteral("访问 example.cn，然后再说"),
        QStringLiteral("链接：https://例子.com/页面"), QStringLiteral("网址\u3000qq.com\u3000结束"),
        // trailing punctuation
        "example.com.", "example.com!", "(example.com)", "example.com?", "see example.com, then", "\"example.com\"",
        "http://a.com/x).", "example.com:", "example.com/path/.",
        // paths, ports and addresses
        "example.com/a/b/c.html", "example.com:8080/x", "http://localhost:8080/x", "http://192.168.1.1:8080/admin",
        "10.0.0.1", "1.2.3.4.com", "user@mail.example.com", "mailto:someone@example.com", "a.b.c.d.e.f.gh",
        // what is not a link, and near misses
        "notes.txt", "v1.2.3", "3.14", "a..com", ".com", "-.com", "x.abcdefghij", "www.x", "www.ab", "http://",
        "http://x", "line one\nexample.com\nline three", "ab.cd.e1", "a.bcdefgh.x", "x.comxyz1.ab",
        // long runs, where the old form read the run from every position
        QString("1.").repeated(500), QString("1.").repeated(500) + "ab", QString("www.1").repeated(200),
        QString("a.").repeated(300) + "com", QString("a.bcdefgh").repeated(50),
        "x" + QString("http://a").repeated(50) + ".cn",
    };
    expectSameMatches(original, Cons::urlPattern1(), samples + generatedTexts());
}

TEST_F(NewNoteTest, TextIsSplitIntoTextTagAndLinkItems) {
    // One text and the complete list of items it must give, in order and with the empty ones. An
    // expected link of {} is a null string.
    struct Case {
        const char* label;
        QString text;
        QList<Piece> expected;
    };
    const Case cases[] = {
        {"words, tag and a bare domain",
         "hello #work see example.com",
         {{"hello ", ElementType::text, {}},
          {"#work", ElementType::tag, {}},
          {" see ", ElementType::text, {}},
          {"example.com", ElementType::link, {}},
          {"", ElementType::text, {}}}},
        {"a tag of exactly 20 characters stays whole",
         "#" + k24.left(19),
         {{"", ElementType::text, {}}, {"#" + k24.left(19), ElementType::tag, {}}, {"", ElementType::text, {}}}},
        {"a 25-character tag is cut after 21 and the rest split again",
         "#" + k24,
         {{"", ElementType::text, {}},
          {"#" + k24.left(20) + " ", ElementType::tag, {}},
          {"uvwx", ElementType::text, {}},
          {"", ElementType::text, {}}}},
        {"a file name is not a link",
         "see notes.txt",
         {{"see ", ElementType::text, {}}, {"notes.txt", ElementType::text, {}}, {"", ElementType::text, {}}}},
        {"www. gives a link with its address",
         "go www.example.org/a?b=1 now",
         {{"go ", ElementType::text, {}},
          {"www.example.org/a?b=1", ElementType::link, "www.example.org/a?b=1"},
          {" now", ElementType::text, {}}}},
        {"a scheme gives a link with its address",
         "https://a.example.com/x",
         {{"", ElementType::text, {}},
          {"https://a.example.com/x", ElementType::link, "https://a.example.com/x"},
          {"", ElementType::text, {}}}},
        {"the full-width space ends a tag",
         QStringLiteral("#标签\u3000后面"),
         {{"", ElementType::text, {}},
          {QStringLiteral("#标签"), ElementType::tag, {}},
          {QStringLiteral("\u3000后面"), ElementType::text, {}}}},
        {"a cut never splits a surrogate pair",
         "#" + k24.left(19) + QStringLiteral("😀bc"),
         {{"", ElementType::text, {}},
          {"#" + k24.left(19) + " ", ElementType::tag, {}},
          {QStringLiteral("😀bc"), ElementType::text, {}},
          {"", ElementType::text, {}}}},
        {"a cut never splits an emoji sequence",
         "#" + k24.left(17) + QStringLiteral("👨‍👩‍👧x"),
         {{"", ElementType::text, {}},
          {"#" + k24.left(17) + " ", ElementType::tag, {}},
          {QStringLiteral("👨‍👩‍👧x"), ElementType::text, {}},
          {"", ElementType::text, {}}}},
        {"plain text is one item", "只是文字", {{QStringLiteral("只是文字"), ElementType::text, {}}}},
    };
    for (const auto& c : cases) {
        const QList<Piece> got = piecesOf(Utils::splitWithPatterns(c.text, Cons::patterns(), {{"type", "text"}}));
        // The loop below uses one index for both lists, so their sizes must agree before it
        // starts. A mismatch ends the whole test, and the cases after it do not run.
        ASSERT_EQ(got.size(), c.expected.size()) << c.label << ": " << describe(got);
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].insert, c.expected[i].insert) << c.label << " #" << i << ": " << describe(got);
            EXPECT_EQ(got[i].type, c.expected[i].type) << c.label << " #" << i << ": " << describe(got);
            // Qt treats a null and an empty QString as equal, so this does not tell a missing link
            // from an empty one; only the printed description does, with "-" for null.
            EXPECT_EQ(got[i].link, c.expected[i].link) << c.label << " #" << i << ": " << describe(got);
        }
    }
}

TEST_F(NewNoteTest, ItemsKeepTheOperationsFormatting) {
    // The operation sets no type of its own. The file name still becomes a separate item, between
    // "see " and an empty text, and that item must carry the bold and the colour of the operation
    // it was cut from.
    const auto items = Utils::splitWithPatternsText(
        parseList(R"([{"insert":"see notes.txt","attributes":{"bold":true,"color":"#f00"}}])"), Cons::patterns());
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 3);
    EXPECT_EQ(items->at(1).insert, "notes.txt");
    EXPECT_EQ(items->at(1).attributes.bold, true);
    EXPECT_EQ(items->at(1).attributes.color, "#f00");
    EXPECT_EQ(items->at(1).attributes.typeOr(), ElementType::text);
}

// Names come back without "#", in the order they appear and with repeats, so "one" is listed
// twice. A quote's embed adds none. Long tags are cut where the splitter cuts them, but without
// the added space: 20 letters of the plain one, and 19 where an emoji would be split.
TEST_F(NewNoteTest, TagNamesOfADelta) {
    const QVariantList delta{
        QVariantMap{{"insert", "a #one b #two #one"}},
        QVariantMap{{"insert", QVariantMap{{"styled-embedQuote-mention", QVariantMap{{"unique_id", "q"}}}}}},
        QVariantMap{{"insert", "#" + k24}},
        QVariantMap{{"insert", "#" + k24.left(19) + QStringLiteral("😀bc")}},
    };
    EXPECT_EQ(Utils::getTagLists(delta),
              (QStringList{"one", "two", "one", k24.left(20), k24.left(19)}));
}

TEST_F(NewNoteTest, NewNoteFromADelta) {
    // The clock stands one millisecond before the next second, so the expected 1711334255 shows
    // that milliseconds are cut off; rounding would give 1711334256.
    test::ScopedManualClock clock(1'711'334'255'999);
    UserInfo user;
    user.userId = "u-1";
    user.nameSpace = "_ns";
    // The user must be saved before the note is created: the expected "_ns" ending of the id and
    // the note's userId come from what is stored here, not from an argument.
    UserInfoManager::saveUserInfo(user);
    AppStorageUtil::put("userId", "u-1");

    // The first quoted note appears twice with different titles, and the last operation is empty.
    // These lead to the expectations below on quotes, quote items and the last content item.
    const QVariantList delta = parseList(R"([
        {"insert":"todo #work "},
        {"insert":{"styled-embedQuote-mention":{"unique_id":"q-1","title":"引用内容>>"}}},
        {"insert":" and "},
        {"insert":{"styled-embedQuote-mention":{"unique_id":"q-1","title":"again"}}},
        {"insert":{"styled-embedQuote-mention":{"unique_id":"q-2","title":"t2"}}},
        {"insert":""}])");
    const auto note = ModelCreator::createContentModel(delta, Cons::patterns());
    ASSERT_TRUE(note);
    EXPECT_EQ(note->id, note->uniqueId);
    EXPECT_TRUE(note->id.endsWith("_ns"));
    // A ULID is 26 characters long; the name space follows directly after it.
    EXPECT_TRUE(Ulid::isValid(note->id.left(26)));
    EXPECT_EQ(note->userId, "u-1");
    EXPECT_EQ(note->createTime, 1'711'334'255);
    EXPECT_EQ(note->updateTime, note->createTime);
    EXPECT_EQ(note->type, "text");
    EXPECT_EQ(note->tags, QStringList{"work"});
    EXPECT_EQ(note->searchStr, "todo #work  and");
    EXPECT_EQ(note->status, 1);
    EXPECT_EQ(note->isUploadSuccess, UploadStatusType::uploadSuccess);
    ASSERT_EQ(note->quotes.size(), 2) << "the same quoted note counts once";
    // Of the two titles for q-1 the first is kept. quote_unique_id is the quoted note and
    // unique_id the new note that quotes it.
    EXPECT_EQ(note->quotes[0].toObject(),
              (QJsonObject{{"quote_unique_id", "q-1"}, {"unique_id", note->uniqueId}, {"title", "引用内容>>"}}));
    EXPECT_EQ(note->quotes[1].toObject().value("quote_unique_id").toString(), "q-2");
    // Dropping repeats applies to the list of quotes only; the content keeps all three embeds
    // where they were written.
    const auto quoteItems = std::count_if(note->content.cbegin(), note->content.cend(),
                                          [](const ContentItem& i) { return i.isQuote(); });
    EXPECT_EQ(quoteItems, 3);
    EXPECT_EQ(note->content.last().insert, "");

    // An empty delta is not an error: it gives a note without content, tags or quotes. The third
    // argument replaces the default type "text".
    const auto empty = ModelCreator::createContentModel(QVariantList{}, Cons::patterns(), "voice");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->content.isEmpty());
    EXPECT_EQ(empty->searchStr, "");
    EXPECT_TRUE(empty->tags.isEmpty());
    EXPECT_TRUE(empty->quotes.isEmpty());
    EXPECT_EQ(empty->type, "voice");

    QString error;
    // An insert that is a number is neither text nor an embed, so no note is made and the reason
    // is left in the error string.
    EXPECT_FALSE(ModelCreator::createContentModel(parseList(R"([{"insert":5}])"), Cons::patterns(), "text", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(NewNoteTest, AttachmentsForLocalPathsAndAddresses) {
    // A local file gets an id of its own, its last path segment as name, and its path as url too.
    // The name is found after either kind of slash, as the Windows path below shows.
    const Media local = ModelCreator::CreateMedia("/home/u/http_downloads/a.png", 1);
    EXPECT_FALSE(local.id.isEmpty()) << "a local path that contains \"http\" is still local";
    EXPECT_EQ(local.name, "a.png");
    EXPECT_EQ(local.url, local.path);
    EXPECT_EQ(local.duration, 0);
    EXPECT_EQ(local.action, 1);
    EXPECT_EQ(ModelCreator::CreateMedia("C:\\Users\\u\\b.txt").name, "b.txt");

    // An address gets no id and no path, and the whole address serves as its name. Without a
    // second argument the action is 0.
    const Media remote = ModelCreator::CreateMedia("https://cdn.example.com/x.png");
    EXPECT_TRUE(remote.id.isNull());
    EXPECT_TRUE(remote.path.isNull());
    EXPECT_EQ(remote.url, "https://cdn.example.com/x.png");
    EXPECT_EQ(remote.name, remote.url);
    EXPECT_EQ(remote.action, 0);

    const UpdateMedia up = ModelCreator::CreateUpMedia(local);
    EXPECT_EQ(up.fileId, local.id);
    EXPECT_TRUE(up.path.isEmpty() && up.url.isEmpty()) << "no place of this machine goes out";
    // Once path and url hold the uploaded places instead of the local one, both are passed on
    // unchanged.
    Media uploaded = local;
    uploaded.path = "image/u1/a.png";
    uploaded.url = "https://cdn.example.com/image/u1/a.png";
    EXPECT_EQ(ModelCreator::CreateUpMedia(uploaded).path, uploaded.path);
    EXPECT_EQ(ModelCreator::CreateUpMedia(uploaded).url, uploaded.url);
    EXPECT_FALSE(up.createTime.has_value());
    // create_time is among the keys although the value is unset. QJsonObject gives its keys in
    // sorted order, so the list must be alphabetical.
    EXPECT_EQ(up.toJson().keys(),
              (QStringList{"action", "create_time", "duration", "file_id", "name", "path", "size", "url"}));
}

// The payload is compared as text first, because key order matters there, and then as an object
// once the optional parts are set.
TEST_F(NewNoteTest, UploadPayloadTextIsAlphabetical) {
    UploadBlock block;
    block.uniqueId = "n1";
    block.status = 1;
    block.createTime = 1711334255;
    // The parts not set, attachment, block_tags, parent_id and quotes, are left out altogether,
    // while an empty content is still written as []. That makes nine keys here and 13 after the
    // fields below are filled.
    EXPECT_EQ(block.toJsonText(),
              R"({"content":[],"create_time":1711334255,"is_collect":0,"is_parse":0,"is_todo":0,)"
              R"("status":1,"todo_time":"","type":1,"unique_id":"n1"})");

    block.parentId = "p1";
    block.type = 2;
    block.isParse = IsParse::parse;
    UpdateMedia media;
    media.fileId = "f1";
    block.attachment = {media.toJson()};
    // The repeated "a" gives one block tag, so three names become two entries.
    block.blockTags = UploadBlock::makeBlockTags({"a", "b", "a"}, "n1");
    block.quotes = {QJsonObject{{"quote_unique_id", "q"}, {"unique_id", "n1"}, {"title", "t"}}};
    const QJsonObject json = block.toJson();
    EXPECT_EQ(json.keys(), (QStringList{"attachment", "block_tags", "content", "create_time", "is_collect",
                                        "is_parse", "is_todo", "parent_id", "quotes", "status", "todo_time",
                                        "type", "unique_id"}));
    EXPECT_EQ(json.value("type").toString(), "text") << "a note in extraction is sent as text";
    EXPECT_EQ(json.value("is_parse").toInt(), 1);
    ASSERT_EQ(json.value("block_tags").toArray().size(), 2);
    EXPECT_EQ(json.value("block_tags")[0].toObject().keys(),
              (QStringList{"action", "create_time", "name", "unique_id"}));
}

TEST_F(NewNoteTest, OtherFactories) {
    // The 123 milliseconds tell the two time formats apart: the tag stores whole seconds as a
    // number, the search entry the full milliseconds as text.
    test::ScopedManualClock clock(1'711'334'255'123);
    UserInfo user;
    user.userId = "u-2";
    UserInfoManager::saveUserInfo(user);

    // The name and the action are passed in; the user id comes from the user saved above. A new
    // tag starts with status 0, unlike a new note, which starts with 1.
    const TagList tag = ModelCreator::createTagModel("t", 1);
    EXPECT_EQ(tag.userId, "u-2");
    EXPECT_EQ(tag.status, 0);
    EXPECT_EQ(tag.action, 1);
    EXPECT_EQ(tag.originalName, "");
    EXPECT_EQ(tag.createTime, 1'711'334'255);
    EXPECT_EQ(tag.sendState, UploadStatusType::uploadSuccess);

    EXPECT_EQ(ModelCreator::createFileModel().type, "tessik-user-upload");
    EXPECT_EQ(ModelCreator::createFileModel("voice").type, "voice");
    EXPECT_EQ(ModelCreator::createFileModel().toJson().value("blockId").toString(), "");
    EXPECT_EQ(ModelCreator::createSearchNoteItem("q").createTime, "1711334255123");
    // Neither this call nor the next one is given a user id; both must fill in the saved user's.
    EXPECT_EQ(ModelCreator::createVideoThumbnail("n", "/t.jpg").toJson(),
              (QJsonObject{{"userId", "u-2"}, {"unique_id", "n"}, {"videothumnnail", "/t.jpg"}}));
    EXPECT_EQ(ModelCreator::createCatchUserInfo("1", "2").userId, "u-2");
}

}  // namespace
