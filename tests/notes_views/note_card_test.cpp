/*
 * Tests how a note is shown: the header line with its badges and buttons, the parts of the body,
 * the place widget, and the viewer that opens a note on its own page. Notes come from noteOf and
 * are varied field by field; header lays the line out and tap runs one of its items with the
 * hand-written actions from card_expectations.h. What a tap causes is collected in dispatched,
 * warnings and usage rather than carried out. NoteViewerTest adds opening the viewer and watching
 * its page go away.
 */
#include "views/views_fixture.h"

#include "card_expectations.h"

#include "config/global.h"
#include "media/image_store.h"
#include "pages/content/widget/card/card_content.h"
#include "pages/content/widget/card/card_head.h"
#include "pages/content/widget/card/custom_card.h"
#include "pages/content/widget/card/show_note_info.h"
#include "pages/content/widget/location_widget.h"
#include "platform/utils_system.h"
#include "point/send_point_manager.h"
#include "utils/toast_util.h"
#include "utils/utils.h"
#include "widget/build_text/build_text.h"
#include "widget/common/show_base_page.h"
#include "widget/copy_info_widget.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"
#include "widget/wating_update_tag.h"

#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Kind = HeaderItem::Kind;
using test::Dispatched;

// An empty text leaves content without an item, which is how the voice and video tests get a note
// with nothing to copy. The default text ends in "\n" but is more than a bare line break, so
// contentNotEmpty holds. Creation and update time are equal.
ContentBean noteOf(const QString& type, const QString& text = QStringLiteral("一条笔记\n")) {
    ContentBean n;
    n.id = n.uniqueId = QStringLiteral("c1");
    n.type = type;
    if (!text.isEmpty()) {
        ContentItem item;
        item.insert = text;
        n.content = {item};
    }
    n.createTime = n.updateTime = 1'700'000'000;
    return n;
}

// The path doubles as id and url, so the screenshot test can find a thumbnail by the attachment's
// id.
Media attachment(const QString& path) {
    Media m;
    m.id = path;
    m.path = m.url = path;
    return m;
}

// Lists the kinds from left to right, so a comparison checks the order and that nothing extra is
// there.
QList<Kind> kindsOf(const NoteHeader& h) {
    QList<Kind> out;
    for (const HeaderItem& item : h.items) out << item.kind;
    return out;
}

class NoteCardTest : public test::ViewsTest {
protected:
    void SetUp() override {
        test::ViewsTest::SetUp();
        // The actions keep a pointer to dispatched, so every key they send ends up in that list.
        actions = test::expectedActions(&dispatched);
        ToastUtil::setPresenter([this](ToastUtil::Kind kind, const QString& text) {
            // Toasts of other kinds are dropped and do not show up in warnings.
            if (kind == ToastUtil::Kind::warning) warnings << text;
        });
        SendPointManager::setHttpGet([this](const QString& path) { usage << path; });
    }
    // Hooks and the environment variable are global to the process, so they are undone here rather
    // than at the end of a test: a failed ASSERT leaves the test body early but still reaches
    // TearDown.
    void TearDown() override {
        SendPointManager::setHttpGet(nullptr);
        Utils::setUrlOpener(nullptr);
        qunsetenv("PARVOK_MAP_HOST");
        test::ViewsTest::TearDown();
    }
    // The default of 600 px is above the 448 px limit, so buttons carry labels unless a test asks
    // for less.
    NoteHeader header(const ContentBean& n, int width = 600) const { return getNoteHeader(n, width, actions); }
    // Lays out a new header on each call, so a changed note is tapped in its present state. The
    // ASSERT leaves only this helper; the calling test goes on.
    void tap(const ContentBean& n, Kind kind) {
        const NoteHeader h = header(n);
        const HeaderItem* item = h.find(kind);
        ASSERT_NE(item, nullptr);
        runHeaderItem(*item, n, actions, m_window.get());
    }

    CardActions actions;
    QList<Dispatched> dispatched;
    QStringList warnings;
    QStringList usage;
};

// Which badge a note's upload state shows in its header.
TEST_F(NoteCardTest, TheHeaderShowsTheBadgesOfEachUploadState) {
    const struct {
        UploadStatusType state;
        const char* type;
        bool waiting;
        bool failed;
    } cases[] = {
        {UploadStatusType::notUpload, "text", true, false},
        {UploadStatusType::uploading, "text", true, false},
        {UploadStatusType::uploadSuccess, "text", false, false},
        // A send that failed has not reached the service either.
        {UploadStatusType::uploadFail, "text", true, false},
        {UploadStatusType::uploadFail, "image", true, false},
        {UploadStatusType::uploadFail, "textAndImage", true, false},
        {UploadStatusType::syncFail, "text", true, false},
        {UploadStatusType::syncSuccess, "text", false, false},
        {UploadStatusType::uploadFail, "video", false, true},
        {UploadStatusType::uploadFail, "textAndVideo", false, true},
        {UploadStatusType::notUpload, "video", true, false},
        {UploadStatusType::uploadSuccess, "video", false, false},
    };
    // Both badges are checked in each case, so a note that showed waiting and failed together
    // would fail the test. Of the types listed, only video and textAndVideo turn a failed upload
    // into the failed sign.
    for (const auto& c : cases) {
        ContentBean n = noteOf(QString::fromLatin1(c.type));
        n.isUploadSuccess = c.state;
        const NoteHeader h = header(n);
        const QString name = QString::fromLatin1(c.type) + QLatin1Char(' ') + QString::number(int(c.state));
        EXPECT_EQ(h.find(Kind::waiting) != nullptr, c.waiting) << name.toStdString();
        EXPECT_EQ(h.find(Kind::uploadFail) != nullptr, c.failed) << name.toStdString();
        if (c.failed) {
            EXPECT_EQ(h.find(Kind::uploadFail)->label, QStringLiteral("上传失败"));
            EXPECT_EQ(h.find(Kind::uploadFail)->color, CardLook::kFailRed);
        }
        EXPECT_EQ(h.items.last().kind, Kind::more) << "\"...\" closes the line";
    }
}

// A text note offers edit, favourite, to-do and copy-text, in this order;
// at 448 px of header line they are icons whose label is the tooltip, at
// 449 px they carry their labels. The areas lie side by side, right-aligned.
TEST_F(NoteCardTest, At448PxTheButtonsAreIconsWithTooltipsAndAt449TheyCarryLabels) {
    ContentBean n = noteOf(QStringLiteral("text"));
    n.isUploadSuccess = UploadStatusType::notUpload;
    // The two widths lie on either side of the limit, so moving it by a single pixel fails one of
    // the passes.
    for (const int width : {448, 449}) {
        SCOPED_TRACE(width);
        const NoteHeader h = header(n, width);
        ASSERT_EQ(kindsOf(h), (QList<Kind>{Kind::waiting, Kind::edit, Kind::favor, Kind::todo, Kind::copyText, Kind::more}));
        const bool icons = width == 448;
        for (const HeaderItem& item : h.items) {
            ASSERT_TRUE(item.shown);
            // The waiting sign and "..." are left out, because the switch between icon and label
            // is checked for the other buttons only.
            if (!item.isButton() || item.kind == Kind::more) continue;
            EXPECT_EQ(item.iconOnly, icons) << item.label.toStdString();
            EXPECT_EQ(item.toolTip(), icons ? item.label : QString()) << item.label.toStdString();
            if (icons) {
                EXPECT_EQ(item.rect.width(), 26) << "5 + the 16 px icon + 5";
            } else {
                EXPECT_GT(item.rect.width(), 26 + 4);
            }
        }
        // QRect::right() is the last column inside the rectangle, so a line of 448 px ends at 447.
        EXPECT_EQ(h.items.last().rect.right(), width - 1);
        // Because right() is inclusive, adding 1 gives the neighbour's left edge: no gap and no
        // overlap.
        for (int i = 1; i < h.items.size(); ++i) EXPECT_EQ(h.items[i - 1].rect.right() + 1, h.items[i].rect.left());
        EXPECT_GT(h.items.first().rect.left(), h.timeRect.right()) << "the buttons stay right of the time";
        // Each area answers for itself, and only it.
        for (int i = 0; i < h.items.size(); ++i) EXPECT_EQ(h.itemAt(h.items[i].rect.center()), i);
        // A point on the time belongs to no item, and itemAt answers -1.
        EXPECT_EQ(h.itemAt(h.timeRect.center()), -1);
    }
}

TEST_F(NoteCardTest, FavouriteAndToDoShowTheirStateAndSendTheOppositeKey) {
    const struct {
        qint64 collect, todo;
        const char *favorLabel, *todoLabel, *favorKey, *todoKey;
    } cases[] = {
        {1, 1, "已收藏", "取消待办", "cancelCollect", "cancelTodo"},
        {0, 0, "收藏", "待办", "favor", "todo"},
    };
    for (const auto& c : cases) {
        ContentBean n = noteOf(QStringLiteral("text"));
        n.isCollect = c.collect;
        n.isTodo = c.todo;
        const NoteHeader h = header(n);
        const QColor expected = c.collect ? ViewTheme::kGreen : CardLook::kButton;
        EXPECT_EQ(h.find(Kind::favor)->label, QString::fromUtf8(c.favorLabel));
        EXPECT_EQ(h.find(Kind::favor)->color, expected);
        EXPECT_EQ(h.find(Kind::todo)->label, QString::fromUtf8(c.todoLabel));
        EXPECT_EQ(h.find(Kind::todo)->color, expected);
        // The to-do button uses this icon in both states; only its colour and label change.
        EXPECT_EQ(h.find(Kind::todo)->icon, QStringLiteral("assets/svg/ic_collection.svg"));
        // The list gathers keys for the whole test, so those of the case before are removed first.
        dispatched.clear();
        tap(n, Kind::favor);
        tap(n, Kind::todo);
        // Neither key comes with a copy type, hence the empty optionals.
        EXPECT_EQ(dispatched, (QList<Dispatched>{{n.id, QString::fromLatin1(c.favorKey), std::nullopt},
                                                 {n.id, QString::fromLatin1(c.todoKey), std::nullopt}}));
    }
}

TEST_F(NoteCardTest, AVoiceNoteWithoutTranscriptHasPaleButtonsThatAskForOne) {
    ContentBean voice = noteOf(QStringLiteral("voice"), QString());
    const NoteHeader h = header(voice);
    // The pale copy button stands next to pale edit, while the working copy button at the end of
    // this test comes after the to-do button.
    EXPECT_EQ(kindsOf(h), (QList<Kind>{Kind::paleEdit, Kind::paleCopy, Kind::favor, Kind::todo, Kind::more}));
    EXPECT_EQ(h.find(Kind::paleEdit)->label, QStringLiteral("编辑"));
    EXPECT_EQ(h.find(Kind::paleCopy)->label, QStringLiteral("复制"));
    EXPECT_EQ(h.find(Kind::paleEdit)->hoverColor, CardLook::kPale) << "no hover look on a disabled button";
    tap(voice, Kind::paleEdit);
    tap(voice, Kind::paleCopy);
    // One warning for each of the two taps, with the same text.
    EXPECT_EQ(warnings, QStringList(2, QStringLiteral("请先将语音转写后再操作")));
    EXPECT_TRUE(dispatched.isEmpty());
    EXPECT_EQ(usage.size(), 1) << "the pale edit reports its usage event";

    // Both the text and the success state are needed: transcribed() is false with either one
    // missing, and the buttons would stay pale.
    voice.content = noteOf(QStringLiteral("text"), QStringLiteral("转写的文字")).content;
    voice.isTranslationText = TransTexting::transTextSuccess;
    EXPECT_EQ(kindsOf(header(voice)), (QList<Kind>{Kind::edit, Kind::favor, Kind::todo, Kind::copyText, Kind::more}));
}

TEST_F(NoteCardTest, AFailedVideoUploadIsSentAgainWithItsAttachments) {
    QList<QList<Media>> sent;
    // Replaces the upload with a recorder, which tap reaches because it passes the fixture's
    // actions on.
    actions.fileReUpload = [&](const QList<Media>& files, const ContentBean&) { sent << files; };
    ContentBean video = noteOf(QStringLiteral("video"), QString());
    video.isUploadSuccess = UploadStatusType::uploadFail;
    tap(video, Kind::uploadFail);
    // The failed sign is there without an attachment too, but tapping it must not start an empty
    // upload.
    EXPECT_TRUE(sent.isEmpty()) << "nothing to send";
    video.attachment = {attachment(QStringLiteral("/tmp/a.mp4"))};
    tap(video, Kind::uploadFail);
    // The first tap left no entry, so this one accounts for the only upload.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().first().path, QStringLiteral("/tmp/a.mp4"));
}

TEST_F(NoteCardTest, ARunningExtractionAndAnOpenEditorChangeTheHeader) {
    ContentBean n = noteOf(QStringLiteral("text"));
    n.isParse = IsParse::parse;
    EXPECT_EQ(kindsOf(header(n)), (QList<Kind>{Kind::copyText, Kind::more})) << "no edit, favourite or to-do";
    // The same note runs through all the states, so each one is undone before the next is set;
    // otherwise the extraction would still hide buttons below.
    n.isParse = IsParse::unParse;
    n.isEditing = true;
    EXPECT_TRUE(header(n).empty);
    n.isEditing = false;
    n.isToBottom = 1;
    const NoteHeader h = header(n);
    EXPECT_TRUE(h.toBottom);
    // The pinned sign stands left of the time and must not touch it.
    EXPECT_LT(h.toBottomRect.right(), h.timeRect.left());
}

// What the body shows for each type; a link note has a header and no body.
TEST_F(NoteCardTest, TheBodyFollowsTheNotesType) {
    using P = CardContentWidget::Parts;
    // The first value says whether the text is shown, the second names the tile if there is one,
    // and the third is true for a place only. A text note names the image grid even though it has
    // no attachment. A failed or cancelled extraction takes the place of the grid or the video,
    // and a successful one gives the grid back.
    const struct {
        const char* type;
        IsParse parse;
        P parts;
    } cases[] = {
        {"text", IsParse::unParse, {true, CardTile::imageGrid, false}},
        {"textAndImage", IsParse::parseFail, {true, CardTile::extraction, false}},
        {"textAndImage", IsParse::parseSuccess, {true, CardTile::imageGrid, false}},
        {"image", IsParse::unParse, {false, CardTile::imageGrid, false}},
        {"textAndVideo", IsParse::unParse, {true, CardTile::video, false}},
        {"textAndVideo", IsParse::cancelParse, {true, CardTile::extraction, false}},
        {"video", IsParse::unParse, {false, CardTile::video, false}},
        {"file", IsParse::unParse, {false, CardTile::file, false}},
        {"location", IsParse::unParse, {false, std::nullopt, true}},
        {"voice", IsParse::unParse, {false, CardTile::voice, false}},
        {"audio", IsParse::unParse, {false, CardTile::voice, false}},
        {"link", IsParse::unParse, {false, std::nullopt, false}},
        {"textAndAudio", IsParse::unParse, {false, std::nullopt, false}},
        {"", IsParse::unParse, {false, std::nullopt, false}},
    };
    for (const auto& c : cases) {
        // Each note carries the default text, so a false first value comes from the type and not
        // from missing text.
        ContentBean n = noteOf(QString::fromLatin1(c.type));
        n.isParse = c.parse;
        EXPECT_EQ(CardContentWidget::partsOf(n), c.parts) << c.type << " " << int(c.parse);
    }
    const ContentBean link = noteOf(QStringLiteral("link"));
    const auto& tiles = PlaceholderTileService::instance();
    const CustomCard::Geometry g = CustomCard::layout(link, QRect(15, 0, 600, 200), 40, tiles);
    EXPECT_EQ(g.body.height(), 0);
    EXPECT_TRUE(g.text.isEmpty());
    // With no body the height is the two paddings, the header line and the gap under it; the gap
    // stays even though nothing follows.
    EXPECT_EQ(CustomCard::height(link, 600, 40, tiles),
              CustomCard::kPadTop + NoteHeader::lineHeight() + CustomCard::kHeaderGap + CustomCard::kPadBottom);
    EXPECT_FALSE(header(link).empty);
}

// The label is split at its comma, the title before it and the address after. Without a comma the
// whole label is the title, and without a label both are empty whether or not a location is given.
TEST_F(NoteCardTest, APlaceReadsItsTitleAndAddressFromTheLabel) {
    const struct {
        const char* name;
        QJsonObject attr;
        const char *title, *address;
    } cases[] = {
        {"no attr", {}, "", ""},
        {"no label", {{"location", "116.39,39.9"}}, "", ""},
        {"label without a comma", {{"label", "天安门"}}, "天安门", ""},
        {"title and address", {{"label", "天安门,北京市东城区"}, {"location", "116.39,39.9"}}, "天安门", "北京市东城区"},
    };
    for (const auto& c : cases) {
        ContentBean n = noteOf(QStringLiteral("location"));
        n.attr = c.attr;
        const LocationWidget::Place place = LocationWidget::placeOf(n);
        EXPECT_EQ(place.title, QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(place.address, QString::fromUtf8(c.address)) << c.name;
    }
}

// The marker page's address holds the two numbers read from the note and
// nothing else of its text, on the host the settings name.
TEST_F(NoteCardTest, APlaceOpensItsMarkerPageBuiltFromTheTwoNumbers) {
    // Spaces around a number are dropped, and a part that is not a number as a whole becomes 0, so
    // "2&src=evil#x" gives 0 and not 2. A third part is ignored. With fewer than two parts nothing
    // opens.
    const struct {
        const char* location;
        const char* url;  // nullptr: nothing opens
    } cases[] = {
        {"116.397428,39.90923", "https://maps.example.test/marker?position=116.397428,39.90923"},
        {" 116.4 , 39.9 ", "https://maps.example.test/marker?position=116.4,39.9"},
        {"abc,39.9", "https://maps.example.test/marker?position=0,39.9"},
        {"1,2&src=evil#x", "https://maps.example.test/marker?position=1,0"},
        {"1,2,3", "https://maps.example.test/marker?position=1,2"},
        {"116.4", nullptr},
        {"", nullptr},
    };
    QStringList opened;
    // Records the address instead of starting a browser, and answers true as if the page had
    // opened. It refers to the local list, and TearDown takes it out again.
    Utils::setUrlOpener([&](const QUrl& url) {
        opened << url.toString(QUrl::FullyEncoded);
        return true;
    });
    // The variable is changed several times in this test and each open must follow the value it
    // then has, so the host cannot be remembered from the first use.
    qputenv("PARVOK_MAP_HOST", "https://maps.example.test");
    for (const auto& c : cases) {
        opened.clear();
        LocationWidget::open({QString::fromLatin1(c.location), {}, {}});
        EXPECT_EQ(opened, c.url ? QStringList{QString::fromLatin1(c.url)} : QStringList()) << c.location;
    }
    qunsetenv("PARVOK_MAP_HOST");
    opened.clear();
    LocationWidget::open({QStringLiteral("1.5,2.5"), {}, {}});
    EXPECT_EQ(opened, QStringList{LocationWidget::kDefaultMapHost + QStringLiteral("/marker?position=1.5,2.5")})
        << "without a setting, the default map host";
    // A value that is set but is no web address does not fall back to the default host.
    qputenv("PARVOK_MAP_HOST", "javascript:alert(1)");
    opened.clear();
    LocationWidget::open({QStringLiteral("1.5,2.5"), {}, {}});
    EXPECT_TRUE(opened.isEmpty()) << "a host that is no web address opens nothing";

    // The widget form opens the same page on a tap.
    qputenv("PARVOK_MAP_HOST", "https://maps.example.test");
    ContentBean n = noteOf(QStringLiteral("location"));
    n.attr = QJsonObject{{"location", "1,2"}, {"label", "某地,某路"}};
    LocationWidget view(n, m_window.get());
    EXPECT_EQ(view.sizeHint().width(), LocationWidget::kPictureWidth);
    test::click(&view);
    // One entry is enough: the list was cleared before the rejected host, and that opened nothing.
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://maps.example.test/marker?position=1,2")});
}

class NoteViewerTest : public NoteCardTest {
protected:
    // Gives the viewer inside the page, or null when no page was opened. The flush lets the page
    // settle before a test looks at its parts.
    ShowNoteInfo* open(const ContentBean& n) {
        page = ShowNoteInfo::show(m_window.get(), n);
        flush();
        return page ? qobject_cast<ShowNoteInfo*>(page->content()) : nullptr;
    }
    // Turns null by itself when the page is deleted, which is how the tests see that the viewer is
    // closed.
    QPointer<ShowBasePage> page;
};

TEST_F(NoteViewerTest, TheViewerShowsTheHeaderAndTheBodyByType) {
    // textAndVideo shows its text but has no copy button, so the two flags are kept apart. Voice
    // and audio have no body view here, although the card gives them a voice tile.
    const struct {
        const char* type;
        bool text, copy;
        int bodyViews;
    } cases[] = {
        {"text", true, true, 1},
        {"textAndImage", true, true, 1},
        {"image", false, false, 1},
        {"textAndVideo", true, false, 1},
        {"video", false, false, 1},
        {"file", false, false, 1},
        {"location", false, false, 1},
        {"voice", false, false, 0},
        {"audio", false, false, 0},
        {"link", false, false, 0},
    };
    for (const auto& c : cases) {
        ContentBean n = noteOf(QString::fromLatin1(c.type));
        // The types that show pictures or files need an attachment; the others get the same one,
        // which must not add a body view to them.
        n.attachment = {attachment(QStringLiteral("/tmp/a.png"))};
        ShowNoteInfo* viewer = open(n);
        ASSERT_NE(viewer, nullptr) << c.type;
        EXPECT_EQ(viewer->textView() != nullptr, c.text) << c.type;
        EXPECT_EQ(viewer->copyButton() != nullptr, c.copy) << c.type;
        EXPECT_EQ(viewer->bodyViews().size(), c.bodyViews) << c.type;
        EXPECT_NE(viewer->closeButton(), nullptr);
        if (c.copy) {
            EXPECT_EQ(viewer->copyButton()->textLabel()->text(), QStringLiteral("复制文字"));
        }
        if (c.text) {
            // The viewer shows the text in full, with no way to fold it.
            EXPECT_FALSE(viewer->textView()->canCollapse());
        }
        // Each case closes its viewer before the next opens. The flush is needed because the page
        // goes away through the event loop, and page would otherwise still be set.
        test::click(viewer->closeButton());
        flush();
        EXPECT_TRUE(page.isNull()) << "the close button closes the viewer";
        EXPECT_FALSE(isDetailViewOpen);
    }
}

TEST_F(NoteViewerTest, ANoteWaitingForUploadSaysSoInTheViewer) {
    // A running upload is not marked as waiting here, unlike in the card's header, where uploading
    // shows the waiting badge.
    const struct {
        UploadStatusType state;
        bool waiting;
    } cases[] = {
        {UploadStatusType::notUpload, true},
        {UploadStatusType::uploadFail, true},
        {UploadStatusType::uploading, false},
        {UploadStatusType::uploadSuccess, false},
    };
    for (const auto& c : cases) {
        ContentBean n = noteOf(QStringLiteral("text"));
        n.isUploadSuccess = c.state;
        ShowNoteInfo* viewer = open(n);
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->waitingTag() != nullptr, c.waiting) << int(c.state);
        // Closes through the page itself, so this test does not depend on the close button.
        page->pop();
        flush();
    }
}

// With PARVOK_SCREENSHOT_DIR set, the viewer of a text note and of a place
// are saved there.
TEST_F(NoteViewerTest, ScreenshotsOfTheViewer) {
    const QString dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "PARVOK_SCREENSHOT_DIR is not set";
    m_window->resize(1200, 760);
    ContentBean text = noteOf(QStringLiteral("textAndImage"),
                              QStringLiteral("被引用的笔记：周三下午三点在三楼会议室讨论新版本的发布计划。\n"
                                             "需要准备的材料：\n"));
    ContentItem tag;
    tag.insert = QStringLiteral("#工作");
    tag.attributes.type = ElementType::tag;
    ContentItem end;
    end.insert = QStringLiteral("\n");
    // The tag is an item of its own between the text and the closing line break, so the shot shows
    // it set off from plain text.
    text.content << tag << end;
    // Real pictures, so the shot shows the grid as the user sees it.
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    // Draws a disc in the upper right and a hill at the lower left. The hill's ellipse covers x
    // -160 to 480 and y 290 to 770, so in a 640 x 480 picture only its upper part shows.
    const auto picture = [&](const QString& name, QColor color) {
        QImage image(QSize(640, 480), QImage::Format_RGB32);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(image.rect(), color.lighter(150));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xF4, 0xD6));
        p.drawEllipse(QPoint(430, 120), 60, 60);
        p.setBrush(color.darker(130));
        p.drawEllipse(QRect(-160, 290, 640, 480));
        // The painter must let go of the image before it is saved and returned from here.
        p.end();
        const QString path = pictures.filePath(name);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda has to
        // return a Media.
        EXPECT_TRUE(image.save(path));
        return attachment(path);
    };
    text.attachment = {picture(QStringLiteral("a.png"), QColor(0x5B, 0x8F, 0xF9)),
                       picture(QStringLiteral("b.png"), QColor(0x61, 0xDD, 0xAA))};
    text.isUploadSuccess = UploadStatusType::notUpload;
    text.isToBottom = 1;
    ASSERT_NE(open(text), nullptr);
    flush();
    // Thumbnails load in the background; a grab taken at once could show empty places. The key is
    // built from the attachment's id and a size of 200, and must match the one the viewer loads
    // under, or the wait runs to its limit.
    test::waitUntil([&] {
        for (const Media& m : text.attachment)
            if (ImageStore::instance().state(ImageStore::thumbnailKey(m.id, 200)) != ImageStore::State::loaded) return false;
        return true;
    }, 5000);
    flush();
    m_window->grab().save(QDir(dir).filePath(QStringLiteral("note-viewer-text.png")));
    // The first viewer has to be gone before the second opens, or both could be in the next shot.
    page->pop();
    flush();
    // Made without text; title and address come from the two halves of the label.
    ContentBean place = noteOf(QStringLiteral("location"), QString());
    place.attr = QJsonObject{{"location", "116.397428,39.90923"}, {"label", "天安门广场,北京市东城区东长安街"}};
    ASSERT_NE(open(place), nullptr);
    flush();
    m_window->grab().save(QDir(dir).filePath(QStringLiteral("note-viewer-location.png")));
}

}  // namespace
