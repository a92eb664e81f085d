/*
 * Feeds tables of inputs to the text, time, colour, version, link and click helpers and compares
 * the results with fixed expectations. Where a helper would reach outside, by opening a link,
 * showing a toast or sending a usage event, the tests install their own callbacks, collect the
 * calls in lists and remove the callbacks afterwards, because these hooks are static and would
 * outlive what they capture. A manual clock stands in for real time where time matters, so nothing
 * waits.
 */
#include "platform/utils_system.h"
#include "point/send_point_manager.h"
#include "support/manual_clock.h"
#include "support/test_env.h"
#include "utils/date_format_util.h"
#include "utils/debouncer_fun_ext.h"
#include "utils/toast_util.h"
#include "utils/ulid.h"
#include "utils/utils.h"

#include <QtMath>
#include <cmath>
#include <limits>

namespace {

class UtilsTest : public test::DataRootTest {};

TEST_F(UtilsTest, TimeTextsAndWholeSeconds) {
    test::ScopedManualClock clock(1'700'000'000'999);
    // Despite the name the result is in whole seconds, and it is cut, not rounded: the extra 999
    // ms do not raise it to 1'700'000'001.
    EXPECT_EQ(DateFormatUtil::getMilliSecondsSinceEpoch(), 1'700'000'000);

    const QDateTime when(QDate(2024, 3, 5), QTime(9, 7, 3));
    EXPECT_EQ(DateFormatUtil::formatYMDHMS(when), "2024-03-05 09:07:03");
    EXPECT_EQ(DateFormatUtil::formatYMDHM(when), "2024-03-05 09:07");

    // 4 March 2024 was a Monday.
    const QStringList days{"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(DateFormatUtil::getWeekDay(QDateTime(QDate(2024, 3, 4 + i), QTime(12, 0))), days[i]);
}

TEST_F(UtilsTest, FormatSecondsShowsHoursFromAnHourOn) {
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = {{0, "00:00"},     {65, "01:05"},       {3599, "59:59"},         {3600, "01:00:00"},
                 {3725, "01:02:05"}, {36000, "10:00:00"}, {-5, "00:00"}};
    for (const auto& c : cases) EXPECT_EQ(DateFormatUtil::formatSeconds(c.seconds), c.text) << c.seconds;
}

TEST_F(UtilsTest, ProcessStringShortensByLength) {
    // Each character is distinct, so a wrong slice start shows.
    auto text = [](int length) {
        QString s;
        for (int i = 0; i < length; ++i) s += QChar(0x4E00 + i);
        return s;
    };
    // Up to 500 characters stay whole, and 501 to 800 are cut to 500. From 801 to 2000 three
    // slices of 166 remain, 498 in all; at 2001 the result has 600.
    const struct {
        int length;
        int expected;
    } sizes[] = {{0, 0}, {500, 500}, {501, 500}, {800, 500}, {801, 498}, {900, 498}, {2000, 498}, {2001, 600}};
    for (const auto& c : sizes) EXPECT_EQ(Utils::processString(text(c.length)).size(), c.expected) << c.length;

    const QString t = text(900);
    // A third of 900 is 300, so the slices start at 0, 300 and 600, and each takes 166 characters
    // from there.
    EXPECT_EQ(Utils::processString(t), t.mid(0, 166) + t.mid(300, 166) + t.mid(600, 166));
    EXPECT_EQ(Utils::processString(text(600)), text(500));
}

TEST_F(UtilsTest, TextHelpers) {
    EXPECT_EQ(Utils::removeWhitespaceAndNewlines(" a b\n\tc\r\n d　e "), "abcde");  // incl. U+3000
    EXPECT_EQ(Utils::removeWhitespaceAndNewlines(""), "");

    // When the new text begins with the old one, the rest is returned. xbc does not begin with
    // abc, so it comes back whole, and a text that only lost its end gives an empty result.
    const struct {
        const char *oldText, *newText, *diff;
    } diffs[] = {{"abc", "abcdef", "def"}, {"abc", "xbc", "xbc"}, {"abc", "abc", ""}, {"abcdef", "abc", ""},
                 {"", "new", "new"},       {"你好", "你好吗", "吗"}};
    for (const auto& c : diffs)
        EXPECT_EQ(Utils::findDifferentPart(QString::fromUtf8(c.oldText), QString::fromUtf8(c.newText)),
                  QString::fromUtf8(c.diff))
            << c.oldText << " -> " << c.newText;

    // The row with a trailing newline matters because $ in a regular expression also matches
    // before a final newline, which would let that number through.
    const struct {
        const char* text;
        bool phone;
    } phones[] = {{"13812345678", true},  {"19912345678", true},   {"12812345678", false},
                  {"1381234567", false},  {"138123456789", false}, {"13812345678\n", false},
                  {" 13812345678", false}, {"1381234567a", false}, {"", false}};
    for (const auto& c : phones) EXPECT_EQ(Utils::isPhoneNumber(c.text), c.phone) << c.text;

    EXPECT_TRUE(Ulid::isValid(Utils::randomId()));
    EXPECT_NE(Utils::randomId(), Utils::randomId());
}

TEST_F(UtilsTest, IsWebAddressOnlyByItsScheme) {
    const struct {
        const char* path;
        bool web;
    } cases[] = {{"http://a.com/x.png", true}, {"HTTPS://a.com", true},     {"/home/me/httpd/a.png", false},
                 {"xhttp://a.com", false},      {"C:\\http\\a.png", false}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(Utils::isWebAddress(c.path), c.web) << c.path;
}

TEST_F(UtilsTest, HexToColor) {
    // Six digits get full opacity; eight are read with alpha first, so 800000FF is
    // half-transparent blue. One leading # is allowed. Unreadable text gives 0xFF37A0FF, and so
    // does -12345, which has six characters and would pass a number parser that takes a sign.
    const struct {
        const char* text;
        QRgb argb;
    } cases[] = {
        {"#FF0000", 0xFFFF0000}, {"00ff00", 0xFF00FF00},   {"#800000FF", 0x800000FF}, {"800000FF", 0x800000FF},
        {"zz", 0xFF37A0FF},      {"", 0xFF37A0FF},         {"#12345G", 0xFF37A0FF},   {"#1234567890", 0xFF37A0FF},
        {"-12345", 0xFF37A0FF},  {"##FFFFFF", 0xFF37A0FF},
    };
    for (const auto& c : cases) EXPECT_EQ(Utils::hexToColor(c.text).rgba(), c.argb) << c.text;
}

TEST_F(UtilsTest, CheckForUpdateComparesThreeNumericParts) {
    // Parts are compared as numbers from left to right: 10 beats 3 in 1.2.10, although as text it
    // would sort first. Text after a + and a fourth part have no influence. The last row's third
    // part is too large for an integer and counts as unreadable.
    const struct {
        const char *current, *newest;
        bool update;
    } cases[] = {
        {"1.2.3", "1.2.10", true},       {"1.10.0", "1.9.9", false},   {"1.2.3", "", false},
        {"1.2.3", "1.2.3", false},       {"1.2.3", "2.0.0", true},     {"2.0.0", "1.99.99", false},
        {"1.2.3", "1.2.3.9", false},     {"1.2.3+build.5", "1.2.4", true},
        {"1.2.3", "1.2.4+7", true},      {"1.2.4+1", "1.2.4+9", false},
        // Unreadable versions answer "no update" instead of failing the caller.
        {"1.2", "1.3.0", false},         {"1.2.3", "1.3", false},      {"1.2.x", "1.3.0", false},
        {"1.2.3", "v1.3.0", false},      {"", "1.0.0", false},         {"1.2.3", "1.2.-4", false},
        {"1.2.3", "1.2.99999999999999999999", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::checkForUpdate(c.current, c.newest), c.update) << c.current << " vs " << c.newest;
}

TEST_F(UtilsTest, VoiceWidthAndScrollEnd) {
    // Below 3 and above 40 seconds the width stays fixed. 21.5 lies halfway between them, so its
    // width is 0.24 + 0.36 * log2(1 + 0.5), about 0.451; at 40 the logarithm would be 1, which
    // gives the full 0.6.
    const struct {
        double seconds, width;
    } cases[] = {{2, 0.24}, {3, 0.24}, {-100, 0.24}, {40, 0.6}, {100, 0.6}, {21.5, 0.24 + 0.36 * std::log2(1.5)}};
    for (const auto& c : cases) EXPECT_NEAR(Utils::getVoiceWidth(c.seconds), c.width, 1e-9) << c.seconds;
    // Comparisons with NaN are false, so an ordinary clamp can let it through; the expected answer
    // is the smallest width.
    EXPECT_EQ(Utils::getVoiceWidth(std::numeric_limits<double>::quiet_NaN()), 0.24);

    // A distance of exactly 100 still counts as near; 899 is 101 away.
    EXPECT_TRUE(Utils::isNearBottom(900, 1000));
    EXPECT_TRUE(Utils::isNearBottom(1000, 1000));
    EXPECT_FALSE(Utils::isNearBottom(899, 1000));
}

TEST_F(UtilsTest, ConverMapKeysRowsByColumn) {
    const QList<QVariantMap> rows{
        {{"unique_id", "a"}, {"n", 1}}, {{"n", 2}}, {{"unique_id", ""}, {"n", 3}},
        {{"unique_id", "b"}, {"n", 4}}, {{"unique_id", "a"}, {"n", 5}},
    };
    // Rows without unique_id or with an empty one are left out, so five rows give two keys.
    const auto map = Utils::converMap(rows, "unique_id");
    EXPECT_EQ(map.keys(), (QStringList{"a", "b"}));
    EXPECT_EQ(map["a"]["n"].toInt(), 5);  // the later row wins
    EXPECT_EQ(map["b"]["n"].toInt(), 4);
}

TEST_F(UtilsTest, DebouncerLocksAKeyForOneSecondFromTheFirstClick) {
    test::ScopedManualClock clock;
    DebouncerFunExt::reset();
    int runs = 0;
    // debouncerClick() hands back an empty function while the key is locked, so the result is
    // tested before it is called, and its truth value tells whether the click was accepted.
    auto click = [&](const QString& key) {
        auto fn = DebouncerFunExt::debouncerClick([&runs] { ++runs; }, key);
        if (fn) fn();
        return bool(fn);
    };
    // (advance before the call in ms, key, accepted)
    const struct {
        qint64 advance;
        const char* key;
        bool accepted;
    } steps[] = {
        {0, "a", true},    {300, "a", false}, {0, "b", true},  // another key has its own lock
        {600, "a", false},                                     // 900 ms after the first: still locked
        {100, "a", true},                                      // 1000 ms: free again, the lock was not extended
        {200, "a", false}, {1000, "a", true},
    };
    int accepted = 0;
    // Key a is tried at 0, 300, 900, 1000, 1200 and 2200 ms and accepted at 0, 1000 and 2200; b is
    // accepted at 300. That makes four runs.
    for (const auto& s : steps) {
        clock.clock.advance(s.advance);
        EXPECT_EQ(click(s.key), s.accepted) << "at " << clock.clock.nowMs() << " key " << s.key;
        accepted += s.accepted;
    }
    EXPECT_EQ(runs, accepted);
    DebouncerFunExt::reset();
}

class OpenUrlTest : public test::DataRootTest {
protected:
    void SetUp() override {
        test::DataRootTest::SetUp();
        Utils::setUrlOpener([this](const QUrl& url) {
            opened << url.toString();
            return openSucceeds;
        });
        ToastUtil::setPresenter([this](ToastUtil::Kind kind, const QString& text) {
            if (kind == ToastUtil::Kind::error) errors << text;
        });
    }
    void TearDown() override {
        Utils::setUrlOpener(nullptr);
        ToastUtil::setPresenter(nullptr);
        test::DataRootTest::TearDown();
    }
    QStringList opened, errors;
    bool openSucceeds = true;
};

TEST_F(OpenUrlTest, OpensOnlyHttpAndHttpsLinks) {
    const QString bad = "请确认链接是否正确";
    const struct {
        const char* text;
        const char* opened;  // nullptr: refused
    } cases[] = {
        {"https://example.com/a?b=1", "https://example.com/a?b=1"},
        {"http://example.com", "http://example.com"},
        {"www.example.com/x", "https://www.example.com/x"},
        {"  https://example.com  ", "https://example.com"},
        {"javascript:alert(1)", nullptr},
        {"file:///etc/passwd", nullptr},
        {"ftp://example.com/f", nullptr},
        {"example.com", nullptr},
        {"http://", nullptr},
        {"https://exa mple.com", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        opened.clear();
        errors.clear();
        const bool ok = Utils::openUrl(c.text);
        if (c.opened) {
            EXPECT_TRUE(ok) << c.text;
            EXPECT_EQ(opened, QStringList{c.opened}) << c.text;
            EXPECT_TRUE(errors.isEmpty()) << c.text;
        } else {
            EXPECT_FALSE(ok) << c.text;
            EXPECT_TRUE(opened.isEmpty()) << c.text;
            EXPECT_EQ(errors, QStringList{bad}) << c.text;
        }
    }
}

TEST_F(OpenUrlTest, ALinkTheSystemCannotOpenShowsTheOpenError) {
    openSucceeds = false;
    // The link itself is valid and reaches the opener, so the error text differs from the one for
    // a refused link.
    EXPECT_FALSE(Utils::openUrl("https://example.com"));
    EXPECT_EQ(errors, QStringList{"打开遇到错误"});
}

TEST_F(UtilsTest, CopyWithoutAClipboardIsLoggedAndShowsNothing) {
    // The core test process has no QGuiApplication, hence no clipboard.
    QStringList toasts, gets;
    ToastUtil::setPresenter([&](ToastUtil::Kind, const QString& text) { toasts << text; });
    SendPointManager::setHttpGet([&](const QString& path) { gets << path; });
    Utils::copyTextToClipboard("text");
    // A copy that failed must neither claim success in a toast nor be counted as a usage event.
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(gets.isEmpty());
    ToastUtil::setPresenter(nullptr);
    SendPointManager::setHttpGet(nullptr);
}

}  // namespace
