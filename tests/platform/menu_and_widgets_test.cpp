/*
 * Checks the context menu, the copy button, the tray, the parsing of sub window arguments, the
 * native calls and the global hot key. Widgets are driven by events sent straight to them, and
 * callbacks record what happened in lists or counters that the test then compares. The menu area
 * and the tray also depend on the globals isTextSelected, hoverCopyType and isLoginPage; tests set
 * these before sending an event, and the fixtures put them back so that no state reaches the next
 * test. Rules that need no widget, such as which rows a menu gets, are run as tables of inputs and
 * expected results.
 */
#include "config/global.h"
#include "constants/nte_operate_event.h"
#include "platform/hot_key.h"
#include "platform/native_utils.h"
#include "platform/ui/sub_window_host.h"
#include "platform/ui/tray.h"
#include "support/test_env.h"
#include "widget/copy_info_widget.h"
#include "widget/menu/contextual_menu_area.h"

#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>
#include <QUrl>
#include <QUuid>
#include <QJsonArray>

namespace {

// The second field is the label in lower case, so row("A") carries "A" and "a"; the remaining
// fields stay empty.
OperateItem row(const char* label) { return {label, QString::fromUtf8(label).toLower(), {}, {}, {}}; }

QStringList labels(const QList<OperateItem>& rows) {
    QStringList out;
    for (const OperateItem& r : rows) out << r.label;
    return out;
}

// menuRows takes the selection and the hovered type as arguments, so the table needs neither a
// widget nor the globals. The copy row replaces the others only when text is both selected and
// under the pointer. Over an image, save-as goes in before the last row: A, B, C becomes A, B,
// save-as, C. A single row keeps its first place and save-as follows it, and a list that already
// has save-as is left as it is.
TEST(ContextMenuRows, FollowSelectionAndHover) {
    const QList<OperateItem> abc{row("A"), row("B"), row("C")};
    struct Case {
        const char* name;
        QList<OperateItem> rows;
        bool selected;
        std::optional<CopyType> hover;
        QStringList expected;
    } cases[] = {
        {"plain rows", abc, false, std::nullopt, {"A", "B", "C"}},
        {"selected text under the pointer", abc, true, CopyType::text, {"复制"}},
        {"selection elsewhere keeps the rows", abc, true, std::nullopt, {"A", "B", "C"}},
        {"text hover without selection", abc, false, CopyType::text, {"A", "B", "C"}},
        {"image: save-as before the last row", abc, false, CopyType::image, {"A", "B", "另存为", "C"}},
        {"image with a single row: at the end", {row("A")}, false, CopyType::image, {"A", "另存为"}},
        {"image with a selection still adds save-as", abc, true, CopyType::image, {"A", "B", "另存为", "C"}},
        {"save-as already there", {row("A"), NteOperateEventExtension::description(NteOperateEvent::downloadOther), row("C")}, false, CopyType::image,
         {"A", "另存为", "C"}},
        {"no rows: no menu", {}, false, CopyType::image, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(labels(ContextualMenuArea::menuRows(c.rows, c.selected, c.hover)), c.expected) << c.name;
}

// An area with three rows whose callbacks write to one list, so a test can check the order of
// selection and closing as well as their number.
class ContextMenuAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        child = new QLabel(QStringLiteral("note body"));
        area = std::make_unique<ContextualMenuArea>(
            child, QList<OperateItem>{row("A"), row("B"), row("C")},
            [this](const QString& value, std::optional<CopyType> type) {
                events << QStringLiteral("select:") + value;
                // Closing does not touch this value, so it can still be checked after the menu has
                // gone.
                selectedType = type;
            },
            [this] { events << QStringLiteral("close"); });
        area->resize(300, 200);
        area->show();
    }
    // These globals outlive the area; left set, they would change the menu the next test opens.
    void TearDown() override {
        isTextSelected = false;
        hoverCopyType.reset();
    }
    // Sends a press and a release directly to the child. The button counts as held during the
    // press and no longer at the release, as with a real click. The device can be exchanged to
    // imitate a finger.
    void click(Qt::MouseButton button, const QPointingDevice* device = QPointingDevice::primaryPointingDevice()) {
        const QPointF pos(20, 20);
        QMouseEvent press(QEvent::MouseButtonPress, pos, child->mapToGlobal(pos), button, button, Qt::NoModifier, device);
        QApplication::sendEvent(child, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, pos, child->mapToGlobal(pos), button, Qt::NoButton,
                            Qt::NoModifier, device);
        QApplication::sendEvent(child, &release);
    }
    // Chooses an entry the way a user does: the menu hides, then the action fires.
    void choose(const QString& label) {
        QMenu* menu = area->openMenu();
        ASSERT_NE(menu, nullptr);
        // Making the entry active first lets the Return key below trigger it, so the menu's own
        // key handling runs rather than a direct call to the action.
        for (QAction* action : menu->actions())
            if (action->text() == label) menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
        // Anything queued while the menu closes is delivered here, so events can be compared right
        // after choose() returns.
        QCoreApplication::processEvents();
    }
    // Separators appear as "|" so that their places can be compared too. A menu must be open, as
    // the pointer is used unchecked.
    QStringList menuLabels() const {
        QStringList out;
        for (QAction* action : area->openMenu()->actions()) out << (action->isSeparator() ? "|" : action->text());
        return out;
    }

    QLabel* child = nullptr;
    std::unique_ptr<ContextualMenuArea> area;
    QStringList events;
    std::optional<CopyType> selectedType;
};

TEST_F(ContextMenuAreaTest, RightClickOverAnImageOffersSaveAsOnceAndReportsInOrder) {
    hoverCopyType = CopyType::image;
    click(Qt::RightButton);
    ASSERT_NE(area->openMenu(), nullptr);
    EXPECT_EQ(menuLabels(), (QStringList{"A", "|", "B", "|", "另存为", "|", "C"}));
    // With the global empty by the time of the choice, a callback that read it only then would
    // report no type instead of image.
    hoverCopyType.reset();  // the pointer moves on while the menu is open
    choose(QStringLiteral("另存为"));
    EXPECT_EQ(events, (QStringList{"select:downOther", "close"}));
    EXPECT_EQ(selectedType, CopyType::image) << "the copy type of the moment the menu opened";
    // Save-as was added for the opened menu only. The area's own rows stay at three, so opening
    // again starts from the same list.
    EXPECT_EQ(labels(area->rows()), (QStringList{"A", "B", "C"}));
}

TEST_F(ContextMenuAreaTest, SelectedTextGivesTheCopyRowAlone) {
    // Both globals are needed: a selection without text under the pointer would keep the normal
    // rows.
    isTextSelected = true;
    hoverCopyType = CopyType::text;
    click(Qt::RightButton);
    EXPECT_EQ(menuLabels(), QStringList{"复制"});
    choose(QStringLiteral("复制"));
    EXPECT_EQ(events, (QStringList{"select:copy", "close"}));
    EXPECT_EQ(selectedType, CopyType::text);
}

TEST_F(ContextMenuAreaTest, DismissalStillRunsTheCloseAction) {
    click(Qt::RightButton);
    ASSERT_NE(area->openMenu(), nullptr);
    // Hides the menu without choosing, so the close action has to run with no selection before it.
    area->openMenu()->hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(events, QStringList{"close"});
}

TEST_F(ContextMenuAreaTest, OnlyASecondaryMouseClickOnAnEnabledAreaOpensAMenu) {
    click(Qt::LeftButton);
    EXPECT_EQ(area->openMenu(), nullptr) << "left button";

    // The event below still carries the right button, so only the kind of device can be the reason
    // for refusing it.
    const QPointingDevice touch(QStringLiteral("touch"), 99, QInputDevice::DeviceType::TouchScreen,
                                QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 1, 0);
    click(Qt::RightButton, &touch);
    EXPECT_EQ(area->openMenu(), nullptr) << "touch";

    area->setMenuDisabled(true);
    click(Qt::RightButton);
    EXPECT_EQ(area->openMenu(), nullptr) << "disabled (recycle bin)";

    // Enabled again first, so that the empty list alone accounts for the missing menu.
    area->setMenuDisabled(false);
    area->setRows({});
    click(Qt::RightButton);
    EXPECT_EQ(area->openMenu(), nullptr) << "no rows";
    // The close action belongs to a menu that was opened; none of the refused clicks may run it.
    EXPECT_TRUE(events.isEmpty());
}

// The first colour is for hovering, the second the normal one: the widget starts grey and turns
// green on entry. Setting blue as the normal colour replaces the green at once, though the pointer
// is still inside, and leaving keeps the blue.
TEST(CopyInfoWidgetTest, ColoursFollowThePointerAndANewNormalColourShowsAtOnce) {
    int taps = 0;
    CopyInfoWidget widget(Qt::green, Qt::gray, QStringLiteral("复制"), QStringLiteral(":/svg/ic_app.svg"), [&] { ++taps; });
    widget.show();
    EXPECT_EQ(widget.currentColor(), QColor(Qt::gray));
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&widget, &enter);
    EXPECT_EQ(widget.currentColor(), QColor(Qt::green));
    widget.setNormalColor(Qt::blue);
    EXPECT_EQ(widget.currentColor(), QColor(Qt::blue)) << "rebuilt with a new normal colour while hovered";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
    EXPECT_EQ(widget.currentColor(), QColor(Qt::blue));
    ASSERT_NE(widget.textLabel(), nullptr);
    EXPECT_EQ(widget.textLabel()->text(), QStringLiteral("复制"));
    QTest::mouseClick(&widget, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(widget.cursor().shape(), Qt::PointingHandCursor);
}

// The last argument asks for the icon alone. No text label is made then, so the tooltip is where
// the text can still be read.
TEST(CopyInfoWidgetTest, IconOnlyShowsTheLabelAsTooltip) {
    CopyInfoWidget widget(Qt::green, Qt::gray, QStringLiteral("编辑"), QStringLiteral("assets/svg/ic_app.svg"), {}, true);
    EXPECT_EQ(widget.textLabel(), nullptr);
    EXPECT_EQ(widget.iconLabel()->toolTip(), QStringLiteral("编辑"));
    // Measured in device-independent pixels, so the check holds on scaled screens: at a ratio of 2
    // the pixmap is 32 pixels wide and this still gives 16.
    EXPECT_EQ(widget.iconLabel()->pixmap().deviceIndependentSize().width(), 16);
}

class TrayTest : public test::DataRootTest {
protected:
    void TearDown() override {
        isLoginPage = false;
        test::DataRootTest::TearDown();
    }
};

TEST_F(TrayTest, MenuAndEventsFollowTheLoginPage) {
    // Declared before the tray, which holds a pointer to it, and therefore destroyed after it.
    QWindow window;
    Tray tray(&window, nullptr);
    QStringList entries;
    for (QAction* action : tray.menu()->actions()) entries << (action->isSeparator() ? "|" : action->text());
    // The two neighbouring separators are both expected, because actions() lists every action
    // added, even where a menu draws adjacent separators as one.
    EXPECT_EQ(entries, (QStringList{"打开主面板", "|", "|", "退出Parvok"}));
    EXPECT_FALSE(tray.icon()->icon().isNull());
    int menus = 0;
    QObject::connect(&tray, &Tray::menuRequested, [&] { ++menus; });

    isLoginPage = true;
    tray.handleActivation(QSystemTrayIcon::Trigger);
    tray.handleActivation(QSystemTrayIcon::Context);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(menus, 0);

    isLoginPage = false;
    // Has to come before Trigger: once the window is visible, a double click that wrongly showed
    // it would go unnoticed.
    tray.handleActivation(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(window.isVisible()) << "other events do nothing";
    tray.handleActivation(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    tray.handleActivation(QSystemTrayIcon::Context);
    EXPECT_EQ(menus, 1);
    // Closes the menu in case the Context event has popped it up.
    tray.menu()->hide();
}

// The first argument must be a whole number above zero; "abc", "0", "-4" and an empty list are
// refused with an error text. The second is optional and never causes a refusal: broken JSON, or
// valid JSON that is not an object such as [1,2], gives window 3 with empty arguments.
TEST(SubWindowArgumentsTest, Table) {
    struct Case {
        QStringList args;
        bool ok;
        int id;
        QJsonObject arguments;
    } cases[] = {
        {{"3", ""}, true, 3, {}},
        {{"3"}, true, 3, {}},
        {{"3", R"({"args1":"Sub window","currentIndex":1})"}, true, 3, {{"args1", "Sub window"}, {"currentIndex", 1}}},
        {{"3", "{broken"}, true, 3, {}},
        {{"3", "[1,2]"}, true, 3, {}},
        {{"abc", "{}"}, false, 0, {}},
        {{"0"}, false, 0, {}},
        {{"-4"}, false, 0, {}},
        {{}, false, 0, {}},
    };
    for (const Case& c : cases) {
        QString error;
        const auto parsed = SubWindowArguments::parse(c.args, &error);
        // An ASSERT, because the lines below dereference the result whenever success was expected.
        ASSERT_EQ(parsed.has_value(), c.ok) << c.args.join(' ').toStdString();
        if (!c.ok) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(parsed->windowId, c.id);
        EXPECT_EQ(parsed->arguments, c.arguments);
    }
}

TEST(NativeUtilsTest, LauncherChannelMethods) {
    const QVariantMap size = NativeUtils::sendNativeData("getScreenSize", QVariantMap()).toMap();
    EXPECT_GT(size.value("width").toDouble(), 0);
    EXPECT_GT(size.value("height").toDouble(), 0);
    EXPECT_TRUE(NativeUtils::sendNativeData("noSuchMethod").isNull());

    QApplication::clipboard()->setText("plain text");
    EXPECT_TRUE(NativeUtils::sendNativeData("readFileFromClipboard", QVariantMap()).isNull());
    auto* data = new QMimeData;
    // One local file and one web address. The path comes back as plain text with its space, not as
    // a URL with %20.
    data->setUrls({QUrl::fromLocalFile("/tmp/a b.png"), QUrl("https://example.com/x.png")});
    // The clipboard takes ownership of data, so the test does not delete it.
    QApplication::clipboard()->setMimeData(data);
    const QVariant files = NativeUtils::sendNativeData("readFileFromClipboard", QVariantMap());
    // The offscreen clipboard may not keep URLs; when it does, only local files come back.
    if (!files.isNull()) {
        EXPECT_EQ(files.toStringList(), QStringList{"/tmp/a b.png"});
    }

    // Replaces the handler with one that throws; the exception must not leave sendNativeData.
    NativeUtils::setHandler("getMacAddress", [](const QVariant&) -> QVariant { throw std::runtime_error("boom"); });
    EXPECT_TRUE(NativeUtils::sendNativeData("getMacAddress", "").isNull()) << "a failing handler gives null";
    // An empty function takes the replacement away and the usual handler answers again. Only the
    // type of its answer is checked, as the address differs between machines.
    NativeUtils::setHandler("getMacAddress", {});
    EXPECT_EQ(NativeUtils::sendNativeData("getMacAddress", "").typeId(), QMetaType::QString);
}

TEST(HotKeyTest, OpenKeyIsCtrlAltOWithOneUuidPerProcess) {
    const HotKey& key = iOpenKey();
    EXPECT_EQ(key.key, Qt::Key_O);
    EXPECT_EQ(key.modifiers, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(key.scope, "system");
    // A random UUID differs from one process to the next, so the test checks its version and that
    // a second call repeats it, not a fixed value.
    EXPECT_EQ(QUuid::fromString(key.identifier).version(), QUuid::Random);
    EXPECT_EQ(iOpenKey().identifier, key.identifier);
    // One entry each for Ctrl and Alt.
    EXPECT_EQ(key.toJson().value("modifiers").toArray().size(), 2);
}

// Where registration is not possible it returns false instead of failing hard, and hotKey is then
// destroyed without ever having been registered, which must work too.
TEST(HotKeyTest, WithoutX11TheHotKeyIsUnavailableAndNothingBreaks) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) GTEST_SKIP() << "an X11 session";
    GlobalHotKey hotKey;
    EXPECT_FALSE(hotKey.registerHotKey(iOpenKey(), [] {}, [] {}));
    EXPECT_FALSE(hotKey.isRegistered());
}

}  // namespace
