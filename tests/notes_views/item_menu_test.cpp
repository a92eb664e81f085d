/*
 * Tests one row of the left-hand menu: its colours when selected, hovered or plain, its counter,
 * and what a tap sets off. The fixture writes usage requests and tap callbacks into one log, so a
 * test can check their order as well as their content. Colours are read from the labels and icon
 * where possible, and from grabbed pixels where only the painting shows them. The ViewIconsTest
 * cases need no fixture and check that the icons and the place picture load from the resources and
 * draw as expected.
 */
#include "views/views_fixture.h"

#include "beans/menu_meta.h"
#include "constants/nte_operate_event.h"
#include "pages/content/widget/item_menu.h"
#include "point/send_point_manager.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QLabel>
#include <QMouseEvent>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

namespace {

using test::click;

QColor textColor(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

// The colour the row paints at its left edge, away from icon and text.
QColor groundPixel(ItemMenu* row) {
    // Paints at once, so a hover or selection change made just before is in the grab. Column 2 at
    // half height lies in the row's left margin.
    row->repaint();
    return row->grab().toImage().pixelColor(2, row->height() / 2);
}

class ItemMenuTest : public test::ViewsTest {
protected:
    void SetUp() override {
        test::ViewsTest::SetUp();
        SendPointManager::setHttpGet([this](const QString& path) { log << path; });
    }
    // The hook holds a pointer to this fixture, so it is taken out before the fixture goes.
    void TearDown() override {
        SendPointManager::setHttpGet(nullptr);
        test::ViewsTest::TearDown();
    }
    // The row is a child of m_window, which deletes it, so tests may create several and keep plain
    // pointers. The count defaults to 0 for tests that do not look at it.
    ItemMenu* row(ElementEvent view, ElementEvent selected, int count = 0) {
        auto* r = new ItemMenu(view, [this](ElementEvent v) { log << QStringLiteral("tap:%1").arg(int(v)); },
                               selected, count, m_window.get());
        r->resize(200, ItemMenu::kHeight);
        r->show();
        return r;
    }
    // Usage paths and "tap:<view>" entries in the order they happen.
    QStringList log;
};

TEST_F(ItemMenuTest, SelectedRowIsGreenWithBoldLabelAndCount) {
    ItemMenu* selected = row(ElementEvent::needBtn, ElementEvent::needBtn, 7);
    EXPECT_TRUE(selected->isSelected());
    EXPECT_EQ(selected->label()->text(), QStringLiteral("收藏"));
    EXPECT_EQ(selected->countLabel()->text(), QStringLiteral("7"));
    EXPECT_EQ(selected->icon()->color(), ItemMenu::kSelectedColor);
    EXPECT_EQ(textColor(selected->label()), ItemMenu::kSelectedColor);
    EXPECT_EQ(textColor(selected->countLabel()), ItemMenu::kSelectedColor);
    EXPECT_TRUE(selected->label()->font().bold());
    EXPECT_TRUE(selected->countLabel()->font().bold());
    // An alpha of 26 out of 255 is about a tenth, so this is the selected green at roughly 10
    // percent.
    EXPECT_EQ(selected->groundColor(), QColor(0x08, 0xB8, 0x60, 26));

    ItemMenu* other = row(ElementEvent::todoBtn, ElementEvent::needBtn, 3);
    EXPECT_FALSE(other->isSelected());
    EXPECT_EQ(other->icon()->color(), ViewTheme::kGrey);
    EXPECT_EQ(textColor(other->label()), ViewTheme::kDark);
    EXPECT_EQ(textColor(other->countLabel()), ViewTheme::kGrey);
    EXPECT_FALSE(other->label()->font().bold());
    EXPECT_FALSE(other->countLabel()->font().bold());
    EXPECT_EQ(groundPixel(other), QColor(0xF3, 0xF3, 0xF3));
    // The selected ground is a light tint of the green, not the plain grey.
    const QColor tint = groundPixel(selected);
    // rgb() leaves the alpha out, so the comparison below is about colour alone; the alpha is
    // checked here, since a fully transparent pixel would also differ from the grey.
    EXPECT_GT(tint.alpha(), 0);
    EXPECT_NE(tint.rgb(), QColor(0xF3, 0xF3, 0xF3).rgb());
}

TEST_F(ItemMenuTest, HoverDarkensAnotherRowButNotTheSelectedOne) {
    ItemMenu* selected = row(ElementEvent::mainBtn, ElementEvent::mainBtn);
    ItemMenu* other = row(ElementEvent::fileBtn, ElementEvent::mainBtn);
    test::enter(other);
    EXPECT_TRUE(other->isHovered());
    EXPECT_EQ(groundPixel(other), QColor(0xE8, 0xEA, 0xEA));
    // Leaving must bring the plain ground back, not just stop further darkening.
    test::leave(other);
    EXPECT_EQ(groundPixel(other), QColor(0xF3, 0xF3, 0xF3));

    test::enter(selected);
    // The selected ground is compared as the colour the row chooses, not as a pixel, because it is
    // translucent.
    EXPECT_EQ(selected->groundColor(), ItemMenu::kSelectedGround);
}

// One row is taken through unselected, selected and unselected again, so a style that is set but
// not undone shows up. The count is changed last, on an unselected row.
TEST_F(ItemMenuTest, FollowsTheCurrentViewAndItsCounter) {
    ItemMenu* text = row(ElementEvent::textBtn, ElementEvent::mainBtn, 1);
    text->setSelected(ElementEvent::textBtn);
    EXPECT_TRUE(text->isSelected());
    EXPECT_TRUE(text->countLabel()->font().bold());
    EXPECT_EQ(text->icon()->color(), ItemMenu::kSelectedColor);
    text->setSelected(ElementEvent::voiceBtn);
    EXPECT_FALSE(text->countLabel()->font().bold());
    EXPECT_EQ(textColor(text->label()), ViewTheme::kDark);
    text->setCount(42);
    EXPECT_EQ(text->countLabel()->text(), QStringLiteral("42"));
}

TEST_F(ItemMenuTest, TapReportsTheViewsUsageEventThenRunsTheAction) {
    const struct {
        ElementEvent view;
        const char* path;
    } rows[] = {
        {ElementEvent::mainBtn, "/v1/system/visitor/245"},
        {ElementEvent::needBtn, "/v1/system/visitor/246"},
        {ElementEvent::todoBtn, "/v1/system/visitor/247"},
        {ElementEvent::textBtn, "/v1/system/visitor/248"},
        {ElementEvent::imageAndViodeBtn, "/v1/system/visitor/249"},
        {ElementEvent::fileBtn, "/v1/system/visitor/250"},
        {ElementEvent::voiceBtn, "/v1/system/visitor/251"},
        {ElementEvent::locationBtn, "/v1/system/visitor/252"},
    };
    for (const auto& r : rows) {
        // The log belongs to the fixture and would otherwise still hold the entries of the view
        // before.
        log.clear();
        // The selected view is mainBtn throughout, so the first case taps the row that is already
        // selected, and it must report and act like the others.
        click(row(r.view, ElementEvent::mainBtn));
        EXPECT_EQ(log, (QStringList{QString::fromLatin1(r.path), QStringLiteral("tap:%1").arg(int(r.view))}))
            << int(r.view);
    }
}

// clickSend is called directly, without a row; the fixture's HTTP hook would log any path it asked
// for.
TEST_F(ItemMenuTest, ViewsWithoutARowReportNothing) {
    for (ElementEvent view : {ElementEvent::scanBtn, ElementEvent::tagListBtn, ElementEvent::linkBtn}) {
        log.clear();
        ElementEventExtension::clickSend(view);
        EXPECT_TRUE(log.isEmpty()) << int(view);
    }
}

TEST_F(ItemMenuTest, PressReleasedOutsideTheRowIsNoTap) {
    ItemMenu* r = row(ElementEvent::todoBtn, ElementEvent::mainBtn);
    const QPointF inside(10, 10), outside(10, 200);
    QMouseEvent press(QEvent::MouseButtonPress, inside, r->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(r, &press);
    // Sent to the row although the point is outside it, as Qt does for the widget that took the
    // press. The held buttons are NoButton because they describe the state after the release.
    QMouseEvent release(QEvent::MouseButtonRelease, outside, r->mapToGlobal(outside), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(r, &release);
    EXPECT_TRUE(log.isEmpty());
}

TEST(ViewIconsTest, EveryIconTheRowsAndTheHistoryNameIsInTheResources) {
    QStringList assets = {QStringLiteral("assets/svg/ic_delete.svg"), QStringLiteral("assets/svg/ic_searchHistory.svg")};
    // linkBtn sends no usage event, yet its icon is checked along with those of the tappable rows.
    for (ElementEvent view : {ElementEvent::mainBtn, ElementEvent::needBtn, ElementEvent::todoBtn, ElementEvent::textBtn,
                              ElementEvent::imageAndViodeBtn, ElementEvent::fileBtn, ElementEvent::voiceBtn,
                              ElementEvent::locationBtn, ElementEvent::linkBtn})
        assets << ConetentMenuMeta(view).icon;
    for (const QString& asset : assets)
        EXPECT_FALSE(ImageWidget::svgPixmap(asset, QSize(18, 18)).isNull()) << asset.toStdString();
}

// The icon drawn at 48 px in its own colours; a null image when the
// resource is missing or no valid SVG.
QImage renderedIcon(const QString& asset) {
    QSvgRenderer renderer(ImageWidget::resourcePath(asset));
    if (!renderer.isValid()) return {};
    QImage image(48, 48, QImage::Format_ARGB32);
    // A new QImage has undefined pixels; without the fill, leftovers could count as drawn colours.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(image.rect()));
    return image;
}

// The distinct colours of the drawn pixels, edges left out: a tint replaces
// every colour, so a second one (a white mark on a filled shape) would vanish.
QSet<QRgb> inkColours(const QImage& image) {
    // Only fully opaque pixels count, since smoothed edges against the transparent ground are
    // partly clear. The alpha bits are then masked off, so a colour is kept once as plain RGB.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QRgb px = image.pixel(x, y); qAlpha(px) == 255) colours.insert(px & 0xFFFFFF);
    return colours;
}

TEST(ViewIconsTest, EveryOperationAndCardIconIsInTheResourcesAndDraws) {
    struct Case {
        QString asset;
        bool tinted;  // drawn in the text colour of its menu entry or button
    };
    std::vector<Case> cases;
    // Walks the enum by number, so the operations must stay consecutive with favor first and
    // append last; one placed outside that range would not be checked.
    for (int e = int(NteOperateEvent::favor); e <= int(NteOperateEvent::append); ++e)
        cases.push_back({NteOperateEventExtension::description(NteOperateEvent(e)).icon, true});
    for (const char* name : {"ic_collection", "ic_copy_text", "ic_menu_more"})
        cases.push_back({QStringLiteral("assets/svg/%1.svg").arg(QLatin1String(name)), true});
    // The header's state signs keep their own colours.
    for (const char* name : {"ic_upload_fail", "ic_topSign", "ic_waiting_updata"})
        cases.push_back({QStringLiteral("assets/svg/%1.svg").arg(QLatin1String(name)), false});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.asset.toStdString());
        const QImage image = renderedIcon(c.asset);
        // A missing or invalid icon ends the whole test here, as there are no pixels to count; the
        // trace names the asset.
        ASSERT_FALSE(image.isNull());
        const QSet<QRgb> colours = inkColours(image);
        EXPECT_FALSE(colours.isEmpty()) << "draws nothing solid";
        // A one-colour icon loses nothing when tinted. A white mark on a green shape would give
        // two colours and fail.
        if (c.tinted) { EXPECT_EQ(colours.size(), 1); }
        // Also goes through the tinting path of ImageWidget, which renderedIcon does not use.
        EXPECT_FALSE(ImageWidget::svgPixmap(c.asset, QSize(16, 16), QColor(0x7C, 0x83, 0x8E)).isNull());
    }
}

TEST(ViewIconsTest, ThePlacePictureIsInTheResourcesAtItsSize) {
    const QImage picture(ImageWidget::resourcePath(QStringLiteral("assets/ic_location.jpg")));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(260, 80));
}

}  // namespace
