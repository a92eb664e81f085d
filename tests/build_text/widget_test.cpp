/*
 * Drives a real BuildText widget with hand-made mouse, focus and enter events and checks what
 * comes out: callbacks, toasts, opened links, the document's formats and the widget's height.
 * Events are sent synchronously, so a result can be read on the next line. The view also works
 * with process-wide state, namely isTextSelected, hoverCopyType, textScaleNotifier and the event
 * bus, which the fixture resets or a test has to leave in order. The static paint and height
 * helpers, which draw a document without a widget, are checked against the same cut at 220.
 */
#include "app/app_service.h"
#include "build_text_fixture.h"
#include "platform/utils_system.h"
#include "support/log_capture.h"
#include "support/test_env.h"
#include "utils/event_bus.h"
#include "utils/toast_util.h"
#include "utils/utils.h"
#include "widget/build_text/build_text.h"
#include "widget/menu/contextual_menu_area.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <gtest/gtest.h>

using namespace test;

namespace {

// Stands in for the note card around the view: it keeps the selection flag up to date from the
// view's reports and records toasts and opened links.
class BuildTextViewTest : public DataRootTest {
protected:
    void SetUp() override {
        DataRootTest::SetUp();
        // TearDown does not restore the scale, so a test that changed it would otherwise alter the
        // heights and positions of the next one.
        textScaleNotifier.set(1.0);
        isTextSelected = false;
        hoverCopyType.reset();
        m_window = std::make_unique<QWidget>();
        m_window->resize(600, 900);
        view = new BuildText(m_window.get());
        view->setNoteId("n1");
        // What the note card does with a selection report.
        view->onSelectText = [this](const QString& text, bool cleared) {
            reports.append({text, cleared});
            // A selection of nothing but white space is still reported, yet does not count as
            // selected text.
            isTextSelected = !cleared && !text.trimmed().isEmpty();
        };
        m_window->show();
        ToastUtil::setPresenter([this](ToastUtil::Kind, const QString& text) { toasts << text; });
        Utils::setUrlOpener([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
    }
    void TearDown() override {
        // The widget goes first, while the presenter and opener it might call still exist; the
        // flags are reset after it, so whatever it writes on its way out is wiped.
        m_window.reset();
        ToastUtil::setPresenter({});
        Utils::setUrlOpener(nullptr);
        isTextSelected = false;
        hoverCopyType.reset();
        DataRootTest::TearDown();
    }

    // Setting the content does not size the view, so the height is asked for at the same width it
    // is then given. Clicks are placed by the laid-out text and need this done first.
    void show(const QList<ContentItem>& content) {
        view->setContent(content);
        view->resize(400, view->heightForWidth(400));
    }
    QTextDocument& doc() { return *view->document(); }
    QWidget* viewport() { return view->textView()->viewport(); }
    // offset counts document positions from the start of the found text, which lets a test hit the
    // middle of a word.
    QPointF at(const QString& text, int offset = 0) { return pointOf(doc(), positionOf(doc(), text) + offset); }

    // button is the one that changed and buttons the ones held after the event, as Qt reports
    // them: a press includes its own button, a release no longer does, and a move changes none.
    void mouse(QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, p, viewport()->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &e);
    }
    void press(QPointF p, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonPress, p, b, b); }
    void release(QPointF p, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonRelease, p, b, Qt::NoButton); }
    void move(QPointF p, Qt::MouseButtons held = Qt::NoButton) { mouse(QEvent::MouseMove, p, Qt::NoButton, held); }
    void tap(QPointF p) {
        press(p);
        release(p);
    }
    // The anchor is set first and then kept, so the selection runs from one position to the other
    // as a user's drag would leave it.
    void select(int from, int to) {
        QTextCursor c(&doc());
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        view->textView()->setTextCursor(c);
    }
    // characterCount includes the closing paragraph separator, so the last position a cursor can
    // take is one less: 11 for hello world.
    void selectAll() { select(0, doc().characterCount() - 1); }
    bool hasSelection() { return view->textView()->textCursor().hasSelection(); }

    std::unique_ptr<QWidget> m_window;
    // Owned by m_window as its child. A test that deletes it sets this to null; the deleted widget
    // leaves its parent, so TearDown does not free it twice.
    BuildText* view = nullptr;
    QList<std::pair<QString, bool>> reports;
    QStringList toasts;
    QStringList opened;
};

// Read-only text never shows a caret, whichever document it shows and
// however it got the focus (a closing overlay hands the focus back to it).
TEST_F(BuildTextViewTest, NoDocumentShownBringsACaret) {
    ContentItem first;
    first.insert = QStringLiteral("你好，我是助手\n");
    ContentItem second;
    second.insert = QStringLiteral("换了一段文字\n");
    show({first});
    EXPECT_EQ(view->textView()->cursorWidth(), 0);
    show({second});
    // Holding the document here keeps it alive while the view shows none.
    auto shared = view->document();
    view->setDocument(nullptr);
    view->setDocument(shared);
    view->textView()->setFocus();
    EXPECT_EQ(view->textView()->cursorWidth(), 0);
    // The caret width is kept in the document's layout, so each new document brings its own and
    // the view has to set it again.
    EXPECT_EQ(view->document()->documentLayout()->property("cursorWidth").toInt(), 0);
}

TEST_F(BuildTextViewTest, ATagTapGivesTheNameAfterItsFirstHash) {
    // The name is what follows the first hash, so a#b#c gives b#c. With no hash, or nothing after
    // it, the whole text is the name.
    const QList<std::pair<QString, QString>> cases = {
        {"#work", "work"}, {"#", "#"}, {"plain", "plain"}, {"a#b#c", "b#c"}, {"ab#", "ab#"}};
    for (const auto& [tagText, expected] : cases) {
        QStringList names;
        view->onTagTap = [&](const QString& name) { names << name; };
        show({textItem("x "), tagItem(tagText)});
        tap(at(tagText));
        EXPECT_EQ(names, QStringList({expected})) << tagText.toStdString();
        EXPECT_EQ(hoverCopyType, CopyType::text);
    }
}

TEST_F(BuildTextViewTest, ACheckBoxTapAsksForTheOtherState) {
    QList<std::pair<int, QString>> changes;
    view->checkedChange = [&](int index, const QString& state) { changes.append({index, state}); };
    show({textItem("head\n"), textItem("done"), listEnd("checked"), textItem("todo"), listEnd("unchecked")});
    const QTextBlock done = doc().findBlock(positionOf(doc(), "done"));
    const QTextBlock todo = done.next();
    tap(pointOf(doc(), done.position() + 2));
    tap(pointOf(doc(), todo.position() + 2));
    tap(pointOf(doc(), todo.position()));  // the spacing before the box is no box
    EXPECT_EQ(changes, (QList<std::pair<int, QString>>{{1, "unchecked"}, {3, "checked"}}));
}

TEST_F(BuildTextViewTest, ALinkTapOpensItWithASchemeAndADragDoesNot) {
    show({textItem("see "), linkItem("example.com/a"), textItem(" and "), linkItem("http://b.example.org")});
    tap(at("example.com/a", 2));
    tap(at("b.example.org"));
    EXPECT_EQ(opened, QStringList({"https://example.com/a", "http://b.example.org"}));

    press(at("example.com/a", 1));
    // The left button must be reported as held, or the text view would take this for plain
    // hovering and select nothing.
    move(at("example.com/a", 9), Qt::LeftButton);
    release(at("example.com/a", 9));
    EXPECT_EQ(opened.size(), 2) << "selecting inside a link does not open it";
    EXPECT_TRUE(hasSelection());
}

TEST_F(BuildTextViewTest, AQuoteTapGoesToTheInstalledViewerOrTheLog) {
    show({textItem("see "), quoteItem("Plan", "u-1")});
    {
        // With no viewer installed the quote's id goes to the log. The block ends the capture
        // before the second half of the test.
        LogCapture log(true);
        tap(at("Plan"));
        EXPECT_TRUE(log.lines().join('\n').contains("u-1"));
    }
    QStringList ids;
    view->onQuoteTap = [&](const QString& id) { ids << id; };
    tap(at("Plan", 1));
    EXPECT_EQ(ids, QStringList({"u-1"}));
}

TEST_F(BuildTextViewTest, HoveringALinkOrQuoteSetsTheHoverIndexUnlessTextIsSelected) {
    show({textItem("go "), linkItem("a.cn"), textItem(" "), quoteItem("Q", "u"), textItem(" end")});
    // The position is kept so that the link's format can be read again after the pointer has gone
    // elsewhere.
    const int link = positionOf(doc(), "a.cn");
    move(at("a.cn"));
    // The hover index counts content items: go is 0, the link 1, the space 2 and the quote 3.
    EXPECT_EQ(view->hoverIndex(), 1);
    EXPECT_TRUE(formatAt(doc(), link).fontUnderline());
    EXPECT_EQ(viewport()->cursor().shape(), Qt::PointingHandCursor);
    move(at("Q"));
    EXPECT_EQ(view->hoverIndex(), 3);
    EXPECT_FALSE(formatAt(doc(), link).fontUnderline());
    move(at("end"));
    EXPECT_EQ(view->hoverIndex(), std::nullopt);
    EXPECT_EQ(viewport()->cursor().shape(), Qt::IBeamCursor);

    // Nothing is selected in this view; the flag alone is enough to stop hovering.
    isTextSelected = true;
    move(at("a.cn"));
    EXPECT_EQ(view->hoverIndex(), std::nullopt) << "no hover while text is selected";
    isTextSelected = false;
    move(at("end"));
    move(at("a.cn"));
    EXPECT_EQ(view->hoverIndex(), 1);

    // The list paints the document again once the view moved on.
    auto shared = view->document();
    // Hovering writes its underline and index into the document, so the view must remove both when
    // it lets the document go, or the link would stay underlined wherever else it is painted.
    view->setDocument(BuildTextDocument::build({textItem("other")}));
    EXPECT_FALSE(formatAt(*shared, link).fontUnderline());
    EXPECT_EQ(BuildTextDocument::hoverIndexOf(*shared), std::nullopt);
}

TEST_F(BuildTextViewTest, TheSelectionIsReportedAsShown) {
    show({textItem("list\n"), textItem("done"), listEnd("checked"), textItem("see "), quoteItem("Plan", "u"),
          listEnd("bullet")});
    selectAll();
    ASSERT_FALSE(reports.isEmpty());
    // The text is what a reader sees: the box and the bullet are left out, the quote appears as
    // its title, and lines are parted by plain newlines. The false says that this is not a
    // clearing.
    EXPECT_EQ(reports.last(), std::make_pair(QStringLiteral("list\ndone\nsee Plan"), false));
    EXPECT_TRUE(isTextSelected);

    view->textView()->copy();
    // Copying has to give the same text as the report, not the document's raw characters.
    EXPECT_EQ(QApplication::clipboard()->text(), "list\ndone\nsee Plan");
}

TEST_F(BuildTextViewTest, TheSelectionRightAfterASecondaryPressIsNotReported) {
    show({textItem("hello world")});
    press(at("world"), Qt::RightButton);
    release(at("world"), Qt::RightButton);
    // A secondary press holds back one selection report. The next change is reported again, which
    // is why exactly one arrives below.
    select(0, 5);
    EXPECT_TRUE(reports.isEmpty());
    select(0, 11);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].first, "hello world");
}

TEST_F(BuildTextViewTest, ADoubleTapIsReported) {
    int doubleTaps = 0;
    view->onDoubleTap = [&] { ++doubleTaps; };
    show({textItem("hello world")});
    const QPointF p = at("world", 1);
    press(p);
    release(p);
    // Qt sends a double click in place of the second press, so the order is press, release, double
    // click, release.
    mouse(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    release(p);
    EXPECT_EQ(doubleTaps, 1);
    EXPECT_EQ(reports.last(), std::make_pair(QStringLiteral("world"), false)) << "the word it selected";
}

TEST_F(BuildTextViewTest, LosingFocusDropsTheSelectionButAPopupDoesNot) {
    show({textItem("hello world")});
    select(0, 5);
    ASSERT_TRUE(isTextSelected);
    // The key must go up by exactly one for the drop, so its value is taken beforehand.
    const int key = view->selectKeyIndex();

    // Opening a menu also takes the focus, and only the reason tells it from a click elsewhere.
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(view->textView(), &popup);
    EXPECT_TRUE(hasSelection()) << "the card's context menu is open over it";

    const qsizetype before = reports.size();
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(view->textView(), &out);
    ASSERT_EQ(reports.size(), before + 1) << "dropping it is one report, not two";
    // An empty text with true is how the view reports that its selection was cleared.
    EXPECT_EQ(reports.last(), std::make_pair(QString(), true));
    EXPECT_FALSE(hasSelection());
    EXPECT_FALSE(isTextSelected);
    EXPECT_EQ(view->selectKeyIndex(), key + 1);
}

TEST_F(BuildTextViewTest, TheCardsMenuClosingDropsTheSelectionOfItsNoteOnly) {
    show({textItem("hello world")});
    select(0, 5);
    // The event's name begins with the note's id, so another note's menu must not touch this view.
    eventBus().emit("n2_contextualMenuArea");
    EXPECT_TRUE(hasSelection());
    eventBus().emit("n1_contextualMenuArea");
    EXPECT_EQ(reports.last(), std::make_pair(QString(), true));
    EXPECT_FALSE(hasSelection());

    // An owner that keeps the copy state: the selection stays.
    view->onSelectText = {};
    select(0, 5);
    // With no callback installed nothing sets this flag from the view's reports, so the test
    // raises it by hand.
    isTextSelected = true;
    eventBus().emit("n1_contextualMenuArea");
    EXPECT_TRUE(hasSelection());

    view->setNoteId("n3");
    // A new id has to move the subscription, not add one; otherwise the old note's menu would
    // still clear this view.
    EXPECT_EQ(eventBus().listenerCount("n1_contextualMenuArea"), 0);
    EXPECT_EQ(eventBus().listenerCount("n3_contextualMenuArea"), 1);
    delete view;
    view = nullptr;
    // The bus outlives the view, so a listener left behind would call into a deleted widget.
    EXPECT_EQ(eventBus().listenerCount("n3_contextualMenuArea"), 0);
}

TEST_F(BuildTextViewTest, ALongNoteIsCutWithAToggle) {
    QList<ContentItem> lines;
    for (int i = 0; i < 40; ++i) lines << textItem(QStringLiteral("line %1\n").arg(i));
    QList<bool> expandReports;
    view->onExpandChanged = [&](bool expanded) { expandReports << expanded; };
    // Must come before show, which fixes the height: without it the view would be as tall as its
    // text.
    view->setCanCollapse(true);
    show(lines);
    const qreal full = doc().size().height();
    // Makes sure the text is long enough to be cut, as the rest of the test means nothing
    // otherwise.
    ASSERT_GT(full, 221);
    EXPECT_EQ(view->height(), 220);
    const QRect toggle = view->toggleGeometry();
    ASSERT_FALSE(toggle.isEmpty());
    // QRect's bottom is the last row inside the rectangle, hence the added one.
    EXPECT_EQ(toggle.bottom() + 1, 220) << "the toggle text ends at 220";

    // The toggle is found as a user's click would find it, by the child at that point, and the
    // events need its own coordinates.
    QWidget* toggleWidget = view->childAt(toggle.center());
    ASSERT_NE(toggleWidget, nullptr);
    const QPointF inToggle = toggleWidget->mapFrom(view, toggle.center());
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, inToggle, toggleWidget->mapToGlobal(inToggle), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(toggleWidget, &e);
    }
    EXPECT_TRUE(view->isExpanded());
    EXPECT_EQ(expandReports, QList<bool>({true}));
    EXPECT_EQ(view->heightForWidth(400), qCeil(full + 14 * 1.2));
    // The toggle's rectangle is in whole pixels while the text height is not, so the comparison
    // rounds down.
    EXPECT_GE(view->toggleGeometry().top(), qFloor(full)) << "收起 stands below the text";

    QList<ContentItem> shortNote = {textItem("short")};
    view->setExpanded(false);
    show(shortNote);
    EXPECT_TRUE(view->toggleGeometry().isEmpty());
    EXPECT_EQ(view->height(), qCeil(doc().size().height()));
}

TEST_F(BuildTextViewTest, PaintHelperDrawsTheCutTextAndItsToggle) {
    QList<ContentItem> lines;
    for (int i = 0; i < 40; ++i) lines << textItem(QStringLiteral("line %1\n").arg(i));
    auto document = BuildTextDocument::build(lines, BuildTextStyle{});
    // The last two arguments are whether the text may be collapsed and whether it is expanded.
    const qreal collapsed = BuildText::heightFor(*document, 300, true, false);
    EXPECT_EQ(collapsed, 220);
    EXPECT_GT(BuildText::heightFor(*document, 300, false, false), 221);

    // The image starts out transparent, so a pixel with some alpha was drawn by paint. Its 900
    // rows reach well beyond the cut, which makes ink below 220 visible as an error.
    auto paint = [&](bool expanded) {
        QImage image(300, 900, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        BuildText::paint(&p, *document, QRectF(0, 0, 300, 900), true, expanded);
        return image;
    };
    auto inkBelow = [](const QImage& image, int y) {
        for (int row = y; row < image.height(); ++row)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, row)) != 0) return true;
        return false;
    };
    // The limits are loose because the edges of letters are blended; one clearly green pixel is
    // enough to show that the toggle was drawn.
    auto greenIn = [](const QImage& image, QRect r) {
        for (int row = r.top(); row <= r.bottom(); ++row)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, row);
                if (c.alpha() > 200 && c.green() > 150 && c.red() < 100) return true;
            }
        return false;
    };
    const QImage cut = paint(false);
    EXPECT_FALSE(inkBelow(cut, 220));
    // Rounds outwards to whole pixels, so no part of the toggle's text falls outside the searched
    // area.
    const QRect toggle = BuildText::toggleRectFor(*document, 300, true, false).toAlignedRect();
    EXPECT_TRUE(greenIn(cut, toggle)) << "展开 is drawn";
    const QImage whole = paint(true);
    EXPECT_TRUE(inkBelow(whole, 300));
    EXPECT_TRUE(greenIn(whole, BuildText::toggleRectFor(*document, 300, true, true).toAlignedRect())) << "收起";
}

TEST_F(BuildTextViewTest, ThePointerOverTheTextSetsTheCopyType) {
    show({textItem("hello")});
    // Enter and leave go to the view itself, not to the viewport that gets the mouse events.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), view->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(view, &enter);
    EXPECT_EQ(hoverCopyType, CopyType::text);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    EXPECT_EQ(hoverCopyType, std::nullopt);
}

TEST_F(BuildTextViewTest, TheSameContentListKeepsItsDocument) {
    const QList<ContentItem> content = {textItem("a")};
    view->setContent(content);
    auto first = view->document();
    // A copied QList shares its storage with the original, and this is the case in which the
    // document is kept. The list built below has equal items in storage of its own and gets a new
    // document.
    const QList<ContentItem> copy = content;
    view->setContent(copy);
    EXPECT_EQ(view->document(), first);
    view->setContent({textItem("a")});
    // first still holds the old document, so a new one cannot land at its address and the
    // comparison is sound.
    EXPECT_NE(view->document(), first) << "another list is built again";
    EXPECT_EQ(rendered(*view->document()), "a");

    textScaleNotifier.set(1.5);
    // Changing the notifier is enough; the view's document takes the new scale without another
    // setContent.
    EXPECT_EQ(BuildTextDocument::textScaleOf(*view->document()), 1.5);
}

}  // namespace

namespace {

TEST_F(BuildTextViewTest, ShowingASharedDocumentLeavesItAsTheListPaintsIt) {
    // The long address has no spaces, so the height depends on the wrap mode as well as on the
    // width.
    auto shared = BuildTextDocument::build({textItem("a long line of words to wrap "), linkItem("https://example.com/" + QString(80, 'x')),
                                            textItem("\nend")},
                                           BuildTextStyle{});
    const qreal height = BuildText::heightFor(*shared, 300, false, false);
    const QFont font = shared->defaultFont();
    const auto wrap = shared->defaultTextOption().wrapMode();
    // A text view may point the layout at its own viewport for measuring, so the device from
    // before is kept to compare once the view is gone.
    QPaintDevice* device = shared->documentLayout()->paintDevice();

    view->setDocument(shared);
    view->resize(300, view->heightForWidth(300));
    // Measured while the view shows the document: its font, wrap mode and device must not change
    // what others measure.
    EXPECT_EQ(BuildText::heightFor(*shared, 300, false, false), height);
    EXPECT_EQ(view->height(), qCeil(height));
    EXPECT_EQ(shared->defaultFont(), font);
    EXPECT_EQ(shared->defaultTextOption().wrapMode(), wrap);

    delete view;
    view = nullptr;
    EXPECT_EQ(shared->documentLayout()->paintDevice(), device) << "no pointer to a gone widget stays behind";
    EXPECT_EQ(BuildText::heightFor(*shared, 300, false, false), height);
    QImage image(300, 400, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    // The pixels are not looked at; painting must simply work with the view deleted.
    BuildText::paint(&p, *shared, QRectF(0, 0, 300, 400), false, false);
}

}  // namespace
