// Writes a picture of every shared view at text scales 1.0 and 1.4:
//   views_gallery <output folder>   (QT_QPA_PLATFORM=offscreen or under Xvfb)
#include "app/app_service.h"
#include "constants/operate_item.h"
#include "utils/toast_util.h"
#include "widget/common/contact_us.h"
#include "widget/common/feedback_widget.h"
#include "widget/common/mouse_regions.h"
#include "widget/common/progress_indicators.h"
#include "widget/common/shapes.h"
#include "widget/common/show_base_page.h"
#include "widget/common/status_views.h"
#include "widget/dialog/affirm_dialog_widget.h"
#include "widget/dialog/common_dialog.h"
#include "widget/dialog/file_exist_dialog.h"
#include "widget/image_widget.h"
#include "widget/menu/drop_menu_widget.h"
#include "widget/menu/menu_bottom_widget.h"
#include "widget/overlay_host.h"
#include "widget/toast/top_toast.h"
#include "widget/tooltip/custom_tooltip.h"
#include "widget/tooltip/extended_tool_tip.h"
#include "widget/tooltip/simple_popover_widget.h"
#include "widget/view_theme.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <functional>
#include <memory>

namespace {

// One picture of the gallery. The window already has its overlay and is visible when build
// receives it, and it is destroyed once the picture is taken. What build creates should therefore
// belong to the window, and build must not keep the pointer.
struct Scene {
    QString caption;
    QSize size;
    std::function<void(QWidget* window)> build;
};

// Puts a line of page text into the window, so that a scene has some content behind its overlays.
// The font is set before adjustSize(), because the label's size is computed from it. The window
// owns the label that is returned.
QLabel* pageText(QWidget* window, const QString& text, QPoint at) {
    auto* label = new QLabel(text, window);
    label->setStyleSheet(QStringLiteral("color: #C9CDD4;"));
    label->setFont(ViewTheme::font(13));
    label->move(at);
    label->adjustSize();
    return label;
}

// Brings the views to their final look without waiting for real time to pass. It jumps each
// running one-shot animation below the window to its end, then delivers the events that this has
// queued. Animations with another loop count are left alone, as an endless one has no last frame.
void finishAnimations(QWidget* window) {
    // The end of one animation can start another, so the search is repeated. A chain of up to
    // three is finished this way; a longer one would be caught half done in the picture.
    for (int round = 0; round < 3; ++round)
        for (auto* anim : window->findChildren<QVariantAnimation*>())
            if (anim->loopCount() == 1 && anim->state() == QAbstractAnimation::Running) anim->setCurrentTime(anim->duration());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Makes a widget believe the pointer has entered it, as no real pointer takes part in a run. The
// event is sent straight to the widget at its centre.
void hover(QWidget* w) {
    const QPointF at = QPointF(w->rect().center());
    // The event wants the same point three times: in the widget, in its window and on the screen.
    QEnterEvent event(at, w->mapTo(w->window(), at), w->mapToGlobal(at));
    // sendEvent() returns after the event has been handled, so the event may live on the stack. A
    // posted event would have to be allocated.
    QApplication::sendEvent(w, &event);
}

// The label is created without a parent, so the caller has to hand it to something that takes it
// over.
QWidget* menuLabel(const QString& text) {
    auto* l = new QLabel(text);
    l->setFont(ViewTheme::font(14));
    return l;
}

// Lists the scenes in the order in which the gallery places them, three to a row. Nothing is built
// here: the lambdas run later, in renderScene(). No scene is wider than 480, which is the width of
// a gallery cell; a wider one would run into its neighbour.
QList<Scene> scenes() {
    QList<Scene> out;
    const std::pair<ToastUtil::Kind, QString> kinds[] = {
        {ToastUtil::Kind::success, QStringLiteral("保存成功")},
        {ToastUtil::Kind::error, QStringLiteral("网络异常，请稍后重试")},
        {ToastUtil::Kind::warning, QStringLiteral("标签名称不能为空")},
        {ToastUtil::Kind::info, ToastUtil::infoText()},
    };
    // The kind and the text are copied into the lambda, because the kinds array is gone by the
    // time the scene is built.
    for (const auto& entry : kinds)
        out.append({QStringLiteral("TopToast"), {380, 60}, [kind = entry.first, text = entry.second](QWidget* w) {
                        ToastOverlay::showTopToast(OverlayHost::of(w), kind, text);
                    }});
    out.append({QStringLiteral("ToastExt.toast"), {380, 120}, [](QWidget* w) {
                    ToastOverlay::showLoadingToast(OverlayHost::of(w), QStringLiteral("已复制到剪贴板"));
                }});
    out.append({QStringLiteral("CommonDialog"), {420, 220}, [](QWidget* w) {
                    DialogUtil::showCommonDialog(w, QStringLiteral("确定要删除这条笔记吗？"), {}, [] {});
                }});
    out.append({QStringLiteral("CommonDialog (one button)"), {420, 220},
                [](QWidget* w) { DialogUtil::showCommonDialogOneButton(w, [] {}); }});
    out.append({QStringLiteral("AffirmDialogWidget"), {460, 260}, [](QWidget* w) {
                    AffirmDialogWidget::show(w, QStringLiteral("删除标签"),
                                             QStringLiteral("删除后，该标签下的笔记不会被删除。确定删除吗？"),
                                             QStringLiteral("取消"), QStringLiteral("删除"), {});
                }});
    out.append({QStringLiteral("FileExistDialog"), {460, 420}, [](QWidget* w) {
                    FileExistDialog::show(w, QStringLiteral("a.png"), {});
                }});
    out.append({QStringLiteral("DropMenuWidget"), {420, 330}, [](QWidget* w) {
                    QList<OperateItem> rows{
                        {QStringLiteral("编辑"), "edit", QStringLiteral("assets/toast/info-circle.svg"), {}, {}},
                        {QStringLiteral("复制"), "copy", QStringLiteral("assets/toast/check-circle.svg"), {}, {}},
                        {QStringLiteral("删除"), "delete", QStringLiteral("assets/toast/close-circle.svg"),
                         QStringLiteral("#F53F3F"), QStringLiteral("#F53F3F")}};
                    auto* drop = new DropMenuWidget(rows, [](const QString&) {},
                                                    [] { return getExpandChild("2024-05-01 10:20", "2024-05-02 08:00", "128"); }, w);
                    // In this window, 420 wide, the trigger lands at x = 360, so the picture shows
                    // a menu opened close to the right edge.
                    drop->move(w->width() - 60, 16);
                    drop->resize(drop->sizeHint());
                    // The window is already visible, and a child added to a visible window stays
                    // hidden until it is shown. The menu is opened after that, when the trigger
                    // has its place and size.
                    drop->show();
                    drop->button()->showButtonMenu();
                }});
    out.append({QStringLiteral("MenuBottomWidget"), {360, 260}, [](QWidget* w) {
                    auto* tip = new CustomTooltip(ImageWidget::showSvg("assets/svg/ic_close.svg", ViewTheme::kGrey, 14),
                                                  [] { return new QLabel("x"); });
                    QStringList items{QStringLiteral("置顶"), QStringLiteral("重命名"), QStringLiteral("删除标签")};
                    auto* menu = new MenuBottomWidget(
                        items, std::function<ExpandPopupMenuEntry*(const QString&)>([](const QString& t) {
                            ExpandPopupMenuItem::Options o;
                            o.minHeight = 35;
                            return new ExpandPopupMenuItem(menuLabel(t), o);
                        }),
                        tip, [] {}, {}, 160, QMargins(0, 0, 0, 7), w);
                    menu->move(30, 16);
                    menu->resize(menu->sizeHint());
                    menu->show();
                    menu->button()->showButtonMenu();
                }});
    out.append({QStringLiteral("SelfTooltip / ExtendedToolTip"), {360, 120}, [](QWidget* w) {
                    auto* tip = new SelfTooltip(ImageWidget::showSvg("assets/toast/info-circle.svg", {}, 24),
                                                QStringLiteral("全部笔记"), w);
                    tip->setGeometry(40, 30, 24, 24);
                    tip->show();
                    tip->showOverlay();
                    // A second tooltip near the right edge: its icon covers x = 320 to 344 of 360,
                    // which leaves 16 pixels beside it. The picture shows where the text goes when
                    // it has no room on that side.
                    auto* edge = new SelfTooltip(ImageWidget::showSvg("assets/toast/check-circle.svg", {}, 24),
                                                 QStringLiteral("靠右时显示在左侧"), w);
                    edge->setGeometry(w->width() - 40, 80, 24, 24);
                    edge->show();
                    edge->showOverlay();
                }});
    out.append({QStringLiteral("CustomTooltip"), {360, 120}, [](QWidget* w) {
                    auto* tip = new CustomTooltip(ImageWidget::showSvg("assets/toast/info-circle.svg", {}, 20), [] {
                        auto* l = new QLabel(QStringLiteral("添加标签"));
                        l->setStyleSheet(QStringLiteral("color: white; background: rgba(0,0,0,160); padding: 4px; border-radius: 4px;"));
                        l->setFont(ViewTheme::font(12));
                        return l;
                    }, w);
                    tip->setGeometry(180, 70, 20, 20);
                    tip->show();
                    // This tooltip is opened by an enter event, where the two in the scene before
                    // are opened by a direct call. It has to be visible and in place first, since
                    // the event carries its position.
                    hover(tip);
                }});
    out.append({QStringLiteral("SimplePopoverWidget (fixed scale)"), {240, 80}, [](QWidget* w) {
                    auto* pop = new SimplePopoverWidget({}, w);
                    pop->move(65, 24);
                    pop->show();
                }});
    out.append({QStringLiteral("ShowBasePage"), {460, 300}, [](QWidget* w) {
                    auto* card = new QLabel(QStringLiteral("笔记详情"));
                    card->setAlignment(Qt::AlignCenter);
                    card->setFixedSize(260, 150);
                    card->setFont(ViewTheme::font(16));
                    card->setStyleSheet(QStringLiteral("background: white; border-radius: 8px; color: #081131;"));
                    ShowBasePage::show(w, card);
                }});
    out.append({QStringLiteral("ContactUs"), {360, 380}, [](QWidget* w) { ContactUs::show(w); }});
    out.append({QStringLiteral("Small views"), {480, 340}, [](QWidget* w) {
                    // The layout makes w the parent of the widgets added to it, so they can be
                    // created without one and still go away with the window. The page text is not
                    // in the layout and keeps its place.
                    auto* grid = new QGridLayout(w);
                    auto* empty = new EmptyView;
                    grid->addWidget(empty, 0, 0, 1, 2);
                    grid->addWidget(new NoNetWorkWidget, 1, 0, 1, 2);
                    auto* row = new QHBoxLayout;
                    row->addWidget(new Circle(true));
                    QPixmap avatar(64, 64);
                    avatar.fill(QColor(0x8F, 0xC8, 0xA8));
                    row->addWidget(new CircleImage(avatar, 44));
                    row->addWidget(new UnderlineMouseRegion(QStringLiteral("用户协议"), [] {}));
                    auto* spinner = new CustomCircularProgressIndicator;
                    spinner->setFixedSize(36, 36);
                    // A spinner has no end state to jump to, so a moment is picked by hand, 3000
                    // ms into its animation.
                    spinner->animation()->setCurrentTime(3000);
                    row->addWidget(spinner);
                    row->addWidget(new FeedbackWidget(ImageWidget::showSvg("assets/toast/check-circle.svg", {}, 24), [] {}));
                    row->addStretch(1);
                    grid->addLayout(row, 2, 0, 1, 2);
                    auto* bar = new CustomLinearProgressIndicator;
                    bar->setFixedHeight(6);
                    grid->addWidget(bar, 3, 0, 1, 2);
                    auto* inside = new QLabel(QStringLiteral("BaseContainer"));
                    inside->setFont(ViewTheme::font(14));
                    grid->addWidget(new BaseContainer(inside), 4, 0, 1, 2);
                    // Sent last, when the views of this scene exist, so that one listening for
                    // this event is there to receive the 0.6.
                    eventBus().emit(QStringLiteral("sysUpdata"), 0.6);
                }});
    return out;
}

// Renders one scene in a window of its own, so nothing carries over from one picture to the next
// through the widgets. The order matters: the overlay must exist before build asks for it, and the
// animations must be finished before the window is grabbed.
QImage renderScene(const Scene& scene) {
    auto window = std::make_unique<QWidget>();
    window->setObjectName(QStringLiteral("page"));
    // The #page selector keeps the background on the window itself. A plain rule without a
    // selector would pass down to the child widgets as well.
    window->setStyleSheet(QStringLiteral("#page { background: #FAFAFA; }"));
    window->resize(scene.size);
    // The toasts look the overlay up with OverlayHost::of(), and a dialog shown in a window
    // without one does not appear.
    OverlayHost::attach(window.get());
    pageText(window.get(), QStringLiteral("页面内容 页面内容 页面内容"), {12, scene.size.height() - 28});
    window->show();
    scene.build(window.get());
    finishAnimations(window.get());
    // The grabbed image is a copy, so it outlives the window, which is destroyed on return.
    return window->grab().toImage();
}

// Works in two passes. The scenes are rendered first, because the height of the sheet depends on
// the tallest picture in each row, and then they are painted below their captions.
QImage gallery() {
    const QList<Scene> all = scenes();
    const int columns = 3;
    const int cellWidth = 480;
    const int gap = 16;
    const QFont captionFont = ViewTheme::font(13, QFont::DemiBold, true);
    const int captionHeight = 24;
    QList<QImage> images;
    for (const Scene& s : all) images.append(renderScene(s));

    QList<int> rowHeights;
    for (int i = 0; i < images.size(); i += columns) {
        int h = 0;
        // The last row may be short, hence the upper bound: 17 scenes give five full rows and one
        // of two. The cast is there because qMin() wants both arguments to be of the same type.
        for (int j = i; j < qMin(i + columns, int(images.size())); ++j) h = qMax(h, images[j].height());
        // A row whose tallest picture is 60 high takes 60 + 24 + 16 = 100 pixels.
        rowHeights.append(h + captionHeight + gap);
    }
    // The first 52 pixels hold the heading. The starting y further down uses the same sum, and the
    // two must be changed together.
    int total = gap + 36;
    for (int h : rowHeights) total += h;
    // Three cells of 480, each followed by a gap, and one gap in front make 3 * 496 + 16 = 1504
    // pixels.
    QImage out(columns * (cellWidth + gap) + gap, total, QImage::Format_ARGB32);
    out.fill(QColor(0xE8, 0xEA, 0xED));
    QPainter p(&out);
    p.setFont(ViewTheme::font(16, QFont::Bold, true));
    p.drawText(QPoint(gap, 30), QStringLiteral("Shared views, text scale %1").arg(ViewTheme::textScale(), 0, 'f', 2));
    int y = gap + 36;
    for (int i = 0; i < images.size(); ++i) {
        const int col = i % columns;
        // At the start of each row but the first, moves down by the height of the row just
        // finished. For i = 3 that is rowHeights[0], so after a row of 100 y goes from 52 to 152.
        if (col == 0 && i > 0) y += rowHeights[i / columns - 1];
        const int x = gap + col * (cellWidth + gap);
        p.setFont(captionFont);
        p.setPen(QColor(0x4E, 0x59, 0x69));
        p.drawText(QPoint(x, y + 16), all[i].caption);
        // Pictures are drawn at their own size, at the left of the cell, so a narrow scene leaves
        // the rest of its cell empty.
        p.drawImage(QPoint(x, y + captionHeight), images[i]);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ViewTheme::apply(app);
    // Without an argument the pictures go to "docs" below the current folder.
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(outDir);
    for (double scale : {1.0, 1.4}) {
        // The scale is set before gallery() creates its fonts and views, so the whole sheet is
        // built at that scale. The two runs write views-gallery-1.0.png and views-gallery-1.4.png.
        textScaleNotifier.set(scale);
        const QString path = QStringLiteral("%1/views-gallery-%2.png").arg(outDir, QString::number(scale, 'f', 1));
        // A failed save ends the program with status 1, without trying the remaining scale.
        if (!gallery().save(path)) return 1;
    }
    return 0;
}
