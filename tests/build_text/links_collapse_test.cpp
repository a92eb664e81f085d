/*
 * Tests three helpers of the text view without a widget: turning typed text into a link and
 * opening it, decoding a quote, and working out where a long text is cut. The link and height
 * rules run as tables, so a new case is one more row. The opening tests put recorders in place of
 * the toast presenter and the URL opener, both process-wide, and read back what reached them.
 * Their fixture has to take the recorders out again after each test.
 */
#include "build_text_fixture.h"
#include "support/log_capture.h"
#include "support/test_env.h"
#include "utils/toast_util.h"
#include "utils/utils.h"
#include "platform/utils_system.h"
#include "widget/build_text/build_text_collapse.h"
#include "widget/build_text/build_text_document.h"
#include "db/quote_helper.h"

#include <gtest/gtest.h>

namespace {

// text goes through both functions on its own: ensured is the plain string result, opened the
// fully encoded URL that strict parsing leaves.
struct LinkCase {
    const char* text;
    const char* ensured;
    const char* opened;  // "" = refused
};

class LinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkTest, GetsASchemeAndIsParsedStrictly) {
    const LinkCase& c = GetParam();
    EXPECT_EQ(BuildTextLinks::ensureValidUrl(QString::fromUtf8(c.text)), QString::fromUtf8(c.ensured));
    const QUrl url = BuildTextLinks::linkToOpen(QString::fromUtf8(c.text));
    // An invalid QUrl becomes a null QString, which compares equal to the empty opened column, so
    // a refusal needs no flag of its own.
    EXPECT_EQ(url.isValid() ? url.toString(QUrl::FullyEncoded) : QString(), QString::fromUtf8(c.opened));
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkTest,
    ::testing::Values(LinkCase{"example.com", "https://example.com", "https://example.com"},
                      LinkCase{"http://example.com/a?b=1", "http://example.com/a?b=1", "http://example.com/a?b=1"},
                      LinkCase{"https://example.com", "https://example.com", "https://example.com"},
                      LinkCase{"www.example.com/x#y", "https://www.example.com/x#y", "https://www.example.com/x#y"},
                      LinkCase{"ftp://example.com", "https://ftp://example.com", "https://ftp//example.com"},
                      LinkCase{"javascript:alert(1)", "https://javascript:alert(1)", ""},
                      LinkCase{"exa mple.com", "https://exa mple.com", ""},
                      LinkCase{"", "https://", ""},
                      LinkCase{"http://", "http://", ""},
                      LinkCase{"https://a.com/%zz", "https://a.com/%zz", ""}));

class OpenLinkTest : public test::DataRootTest {
protected:
    void SetUp() override {
        DataRootTest::SetUp();
        ToastUtil::setPresenter([this](ToastUtil::Kind kind, const QString& text) { toasts << std::make_pair(kind, text); });
        Utils::setUrlOpener([this](const QUrl& url) {
            opened << url.toString();
            return openSucceeds;
        });
    }
    // Both lambdas hold this fixture's pointer, so they must be gone before the fixture is
    // destroyed.
    void TearDown() override {
        ToastUtil::setPresenter({});
        Utils::setUrlOpener(nullptr);
        DataRootTest::TearDown();
    }
    QList<std::pair<ToastUtil::Kind, QString>> toasts;
    QStringList opened;
    // The opener reads this at each call, so a test can switch it after SetUp to play a desktop
    // that fails to open the link.
    bool openSucceeds = true;
};

TEST_F(OpenLinkTest, OpensAValidLinkThroughTheDesktop) {
    BuildTextLinks::openLink("example.com/a");
    BuildTextLinks::openLink("http://example.com");
    EXPECT_EQ(opened, QStringList({"https://example.com/a", "http://example.com"}));
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(OpenLinkTest, AnInvalidLinkWarnsAndOpensNothing) {
    BuildTextLinks::openLink("bad link");
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0], std::make_pair(ToastUtil::Kind::warning, QStringLiteral("网址错误")));
}

TEST_F(OpenLinkTest, ALinkThatCannotBeOpenedIsLogged) {
    openSucceeds = false;
    // The capture has to exist before the call whose message it should hold.
    test::LogCapture log;
    BuildTextLinks::openLink("example.com");
    EXPECT_EQ(opened, QStringList({"https://example.com"}));
    EXPECT_TRUE(log.lines().join('\n').contains("Could not launch https://example.com"));
}

TEST(QuoteHelperTest, DecodesTitleAndIdAndAnythingBrokenIsEmpty) {
    const QString good = R"({"styled-embedQuote-mention":{"title":"Plan","unique_id":"u1"}})";
    QuoteHelper::Quote q = QuoteHelper::buildQuote(good, QString(), 3);
    EXPECT_EQ(q.title, "Plan");
    EXPECT_EQ(q.uniqueId, "u1");
    EXPECT_EQ(q.color, QColor::fromRgba(0xFF08B860));
    EXPECT_FALSE(q.underline);
    // Without the number the quote is underlined, and a given colour, written as alpha, red,
    // green, blue, replaces the default one.
    q = QuoteHelper::buildQuote(good, "#FF123456", std::nullopt);
    EXPECT_EQ(q.color, QColor::fromRgba(0xFF123456));
    EXPECT_TRUE(q.underline);
    // Covers no text, cut-off JSON, a root that is not an object, a missing key and a key that
    // holds a string instead of an object.
    for (const QString& broken : {QString(), QStringLiteral("{"), QStringLiteral("[]"), QStringLiteral("{}"),
                                  QStringLiteral(R"({"styled-embedQuote-mention":"Plan"})"), QStringLiteral("null")})
        EXPECT_TRUE(QuoteHelper::buildQuote(broken, QString(), 0).title.isEmpty()) << broken.toStdString();
}

struct CollapseCase {
    double full;
    double scale;
    bool expanded;
    bool canCollapse;
    double clip;
    double total;
    bool toggle;
    const char* text;
    double toggleTop;
};

class CollapseTest : public ::testing::TestWithParam<CollapseCase> {};

TEST_P(CollapseTest, CutsAt220WithTheToggle) {
    const CollapseCase& c = GetParam();
    const BuildTextCollapse::Layout l = BuildTextCollapse::layout(c.full, c.scale, c.expanded, c.canCollapse);
    EXPECT_DOUBLE_EQ(l.lineHeight, 14 * c.scale * 1.2);
    EXPECT_DOUBLE_EQ(l.clipHeight, c.clip);
    EXPECT_DOUBLE_EQ(l.totalHeight, c.total);
    EXPECT_EQ(l.showToggle, c.toggle);
    EXPECT_EQ(l.toggleText, QString::fromUtf8(c.text));
    // Rows without a toggle carry 0 as toggleTop only to fill the column; it is not compared.
    if (!c.toggle) return;
    EXPECT_DOUBLE_EQ(l.toggleTop, c.toggleTop);
    EXPECT_DOUBLE_EQ(l.toggleBottom, c.toggleTop + l.lineHeight);
    if (c.expanded) {
        EXPECT_EQ(l.bandTop, l.bandBottom) << "no band below the text";
    } else {
        // The band starts 8 above the toggle's line and runs to the cut: at scale 1 from 220 -
        // 16.8 - 8 = 195.2 to 220.
        EXPECT_DOUBLE_EQ(l.bandTop, 220 - l.lineHeight - 8);
        EXPECT_DOUBLE_EQ(l.bandBottom, 220);
    }
}

INSTANTIATE_TEST_SUITE_P(Heights, CollapseTest,
                         ::testing::Values(CollapseCase{219, 1, false, true, 219, 219, false, "", 0},
                                           CollapseCase{220, 1, false, true, 220, 220, false, "", 0},
                                           CollapseCase{221, 1, false, true, 220, 220, true, "展开", 220 - 16.8},
                                           CollapseCase{221, 1, true, true, 221, 221 + 16.8, true, "收起", 221},
                                           CollapseCase{500, 1.5, false, true, 220, 220, true, "展开", 220 - 25.2},
                                           CollapseCase{500, 1.5, true, true, 500, 500 + 25.2, true, "收起", 500},
                                           CollapseCase{500, 1, false, false, 500, 500, false, "", 0}));

}  // namespace
