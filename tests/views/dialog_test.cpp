/*
 * Drives the dialog widgets with simulated clicks and key presses, then checks which callbacks ran
 * and whether the dialog is gone. Tests that follow a dialog through its closing hold it in a
 * QPointer, which turns null when the object is deleted, and call flush() before looking at it.
 * The callbacks write into local variables captured by reference, so a test can compare what they
 * recorded with what it expected. The last test does without the fixture: it opens Qt's own file
 * dialog on a temporary folder and reads its detail columns.
 */
#include "views_fixture.h"

#include "app/app_service.h"
#include "widget/common/text_button.h"
#include "widget/dialog/affirm_dialog_widget.h"
#include "widget/dialog/common_dialog.h"
#include "widget/dialog/file_dialog_look.h"
#include "widget/dialog/file_exist_dialog.h"
#include "widget/image_widget.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeView>

namespace {

using test::click;
using test::pressKey;

// The barrier point (3, 3) is in the route's own coordinates, so it misses the box just as long as
// the box stays clear of the top left corner. The two-button box, for example, starts at x = 40.
class DialogTest : public test::ViewsTest {
protected:
    // A press and release on the barrier, away from the dialog's box.
    void tapBarrier(OverlayRoute* route) { click(route, QPoint(3, 3)); }
};

// Each row of the table closes a fresh dialog one way and names the callbacks expected, in order.
// The cancel action belongs to the cancel button alone: barrier and Escape give just "closed" even
// when a cancel action was passed.
TEST_F(DialogTest, TwoButtonDialogClosesEveryWayAndRunsEachActionFirst) {
    enum class Way { barrier, escape, cancel, confirm };
    struct Case {
        Way way;
        bool withCancelAction;
        QStringList ran;
    } cases[] = {
        {Way::barrier, true, {"closed"}},
        {Way::escape, true, {"closed"}},
        {Way::cancel, true, {"cancel", "closed"}},
        {Way::cancel, false, {"closed"}},
        {Way::confirm, true, {"confirm", "closed"}},
    };
    for (const Case& c : cases) {
        QStringList ran;
        QPointer<CommonDialog> dialog;
        std::function<void()> onCancel;
        // The word recorded depends on whether the dialog is still unpopped when the action runs,
        // so an action that comes after the pop adds "cancel-late" and fails the comparison. The
        // lambda reads dialog at click time, after the assignment below has filled it. Without a
        // cancel action onCancel stays an empty function.
        if (c.withCancelAction) onCancel = [&] { ran << (dialog && !dialog->isPopped() ? "cancel" : "cancel-late"); };
        dialog = DialogUtil::showCommonDialog(
            m_window.get(), QStringLiteral("确定删除吗？"), onCancel,
            [&] { ran << (dialog && !dialog->isPopped() ? "confirm" : "confirm-late"); }, {}, [&] { ran << "closed"; });
        ASSERT_TRUE(dialog);
        switch (c.way) {
        case Way::barrier: tapBarrier(dialog); break;
        case Way::escape: pressKey(dialog, Qt::Key_Escape); break;
        case Way::cancel: click(dialog->cancelButton()); break;
        case Way::confirm: click(dialog->confirmButton()); break;
        }
        flush();
        // A scoped enum cannot be streamed, so a failure prints its number, from 0 for barrier to
        // 3 for confirm.
        EXPECT_EQ(ran, c.ran) << int(c.way);
        EXPECT_FALSE(dialog);
    }
}

TEST_F(DialogTest, TwoButtonDialogLabelsAndPlacement) {
    auto* plain = DialogUtil::showCommonDialog(m_window.get(), "m", {}, [] {});
    EXPECT_EQ(plain->cancelButton()->text(), QStringLiteral("取消"));
    EXPECT_EQ(plain->confirmButton()->text(), QStringLiteral("确定"));
    // The box leaves 40 pixels free on both sides, so a window 500 wide would get a box 420 wide.
    EXPECT_EQ(plain->box()->x(), 40);
    EXPECT_EQ(plain->box()->width(), m_window->width() - 80);
    // plain is a raw pointer, so it must not be read after this pop.
    plain->pop();
    auto* named = DialogUtil::showCommonDialog(m_window.get(), "m", {}, [] {}, QStringLiteral("删除"));
    EXPECT_EQ(named->confirmButton()->text(), QStringLiteral("删除"));
}

// The barrier and Escape must leave this dialog open and the counter at 0. The confirm button is
// then the way out, and it runs its action once.
TEST_F(DialogTest, OneButtonDialogIgnoresBarrierAndEscape) {
    int confirmed = 0;
    QPointer<CommonDialog> dialog = DialogUtil::showCommonDialogOneButton(m_window.get(), [&] { ++confirmed; });
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->message(), QStringLiteral("请重新登录"));
    EXPECT_FALSE(dialog->cancelButton()->isVisible());
    EXPECT_EQ(dialog->confirmButton()->width(), dialog->box()->width()) << "the confirm button spans the row";

    tapBarrier(dialog);
    pressKey(dialog, Qt::Key_Escape);
    flush();
    // This has to be an ASSERT, because the lines after it dereference the dialog.
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(confirmed, 0);

    click(dialog->confirmButton());
    flush();
    EXPECT_EQ(confirmed, 1);
    EXPECT_FALSE(dialog);
}

// Both calls must return null, first with no context at all and then with a widget that has no
// overlay to hold the dialog. Callers therefore have to expect a null result.
TEST_F(DialogTest, DialogForAGoneContextIsNotShown) {
    EXPECT_EQ(DialogUtil::showCommonDialog(nullptr, "m", {}, [] {}), nullptr);
    QWidget loose;  // a window without an overlay
    EXPECT_EQ(DialogUtil::showCommonDialogOneButton(&loose, [] {}), nullptr);
}

// The confirm action receives the dialog and has to pop it itself, while cancel, the close icon,
// the barrier and Escape close it without help.
TEST_F(DialogTest, AffirmDialogConfirmActsAloneAndOtherWaysClose) {
    int confirmed = 0;
    auto show = [&] {
        return QPointer<AffirmDialogWidget>(AffirmDialogWidget::show(m_window.get(), QStringLiteral("删除标签"),
                                                                     QStringLiteral("删除后无法恢复"), QStringLiteral("取消"),
                                                                     QStringLiteral("删除"),
                                                                     [&](AffirmDialogWidget*) { ++confirmed; }));
    };
    auto dialog = show();
    EXPECT_LE(dialog->box()->width(), AffirmDialogWidget::kMaxWidth);
    EXPECT_EQ(dialog->cancelButton()->text(), QStringLiteral("取消"));
    click(dialog->confirmButton());
    flush();
    EXPECT_EQ(confirmed, 1);
    ASSERT_TRUE(dialog) << "the red button does not close by itself";
    // Closes the first dialog by hand, so that the loop below starts without it.
    dialog->pop();
    flush();

    const std::function<void(AffirmDialogWidget*)> ways[] = {
        [](AffirmDialogWidget* d) { click(d->cancelButton()); },
        [](AffirmDialogWidget* d) { click(d->closeIcon()); },
        [this](AffirmDialogWidget* d) { tapBarrier(d); },
        [](AffirmDialogWidget* d) { pressKey(d, Qt::Key_Escape); },
    };
    for (const auto& way : ways) {
        auto d = show();
        way(d);
        flush();
        EXPECT_FALSE(d);
    }
    // Still 1 from the first click: none of the four other ways may run the confirm action.
    EXPECT_EQ(confirmed, 1);
}

TEST_F(DialogTest, FileExistDialogAnswersThroughItsButtonsOnly) {
    struct Case {
        bool replace;
    } cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        // The optional keeps three states apart: empty for no answer yet, true for replace and
        // false for cancel. A plain bool could not tell a cancel from silence.
        std::optional<bool> answer;
        QPointer<FileExistDialog> dialog =
            FileExistDialog::show(m_window.get(), QStringLiteral("a.png"), [&](bool yes) { answer = yes; });
        EXPECT_EQ(dialog->headlineText(), QStringLiteral("a.png 文件已存在 你要替换它吗？"));
        tapBarrier(dialog);
        pressKey(dialog, Qt::Key_Escape);
        flush();
        ASSERT_TRUE(dialog);
        // Tests that the optional is empty, not that its value is false.
        EXPECT_FALSE(answer);
        click(c.replace ? dialog->replaceButton() : dialog->cancelButton());
        flush();
        EXPECT_FALSE(dialog);
        EXPECT_EQ(answer, c.replace);
    }
}

// The dialog is clicked after the asker has been deleted, so it must outlive the widget it was
// shown for. The click may then no longer reach the callback.
TEST_F(DialogTest, FileExistAnswerIsDroppedWhenTheAskerIsGone) {
    auto* asker = new QWidget(m_window.get());
    bool answered = false;
    auto* dialog = FileExistDialog::show(asker, QStringLiteral("b.txt"), [&](bool) { answered = true; });
    delete asker;
    click(dialog->replaceButton());
    EXPECT_FALSE(answered);
}

TEST_F(DialogTest, DialogTextsFollowTheTextScale) {
    auto* dialog = DialogUtil::showCommonDialog(m_window.get(), "m", {}, [] {});
    auto* affirm = AffirmDialogWidget::show(m_window.get(), "t", "m", "取消", "删除", {});
    auto* message = dialog->findChild<QLabel*>();
    EXPECT_EQ(message->font().pixelSize(), 16);
    EXPECT_EQ(dialog->confirmButton()->font().pixelSize(), 16);
    // The scale changes while both dialogs are open, so their fonts have to be updated in place.
    // Sizes are whole pixels: 16 * 1.4 = 22.4 becomes 22.
    textScaleNotifier.set(1.4);
    EXPECT_EQ(message->font().pixelSize(), 22);
    EXPECT_EQ(dialog->confirmButton()->font().pixelSize(), 22);
    EXPECT_EQ(affirm->confirmButton()->font().pixelSize(), 20);
}

TEST_F(DialogTest, DialogIconsLoad) {
    for (const char* icon : {"assets/svg/ic_dialog_warning.svg", "assets/svg/ic_closeWindow.svg",
                             "assets/svg/ic_warning.svg", "assets/svg/ic_close.svg", "assets/ic_picPre_close.svg",
                             "assets/ic_picPre_close_hover.svg", "assets/ic_noData.svg", "assets/svg/ic_noNetWork.svg"})
        EXPECT_FALSE(ImageWidget::svgPixmap(QString::fromLatin1(icon), {16, 16}).isNull()) << icon;
}

// The file pickers speak Chinese whatever the system's language: the sizes,
// kinds and dates of their detail columns and the headers, and each column
// is as wide as what it shows.
TEST(FileDialogLookTest, ThePickersDetailsAreChineseAndTheirColumnsFitThem) {
    // The folder gets one subfolder and one file of 2048 bytes, which gives the two rows and the
    // "2.0 kB" that the checks below rely on.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("照片")));
    QFile file(dir.filePath(QStringLiteral("a.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'x'));
    file.close();

    QFileDialog dialog(nullptr, QString(), dir.path());
    // A native dialog is not built from Qt widgets, so without this option there would be no tree
    // view to find.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setViewMode(QFileDialog::Detail);
    FileDialogLook::prepare(dialog);
    dialog.show();
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    QAbstractItemModel* model = view->model();
    // Qt reads the folder in the background, so the rows arrive some time after show().
    ASSERT_TRUE(test::waitUntil([&] { return model->rowCount(view->rootIndex()) == 2; }));
    QCoreApplication::processEvents();
    // Keyed by file name, so the checks do not depend on how the view sorts its rows. The cells
    // are columns 1 to 3: size, kind and date.
    QHash<QString, QStringList> rows;
    for (int row = 0; row < 2; ++row) {
        QStringList cells;
        for (int column = 1; column < 4; ++column)
            cells << model->index(row, column, view->rootIndex()).data().toString();
        rows.insert(model->index(row, 0, view->rootIndex()).data().toString(), cells);
    }
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy/M/d"));
    ASSERT_TRUE(rows.contains(QStringLiteral("照片"))) << rows.keys().join(',').toStdString();
    EXPECT_EQ(rows.value(QStringLiteral("照片")).mid(0, 2), (QStringList{QString(), QStringLiteral("文件夹")}));
    EXPECT_EQ(rows.value(QStringLiteral("a.png")).mid(0, 2), (QStringList{QStringLiteral("2.0 kB"), QStringLiteral("PNG 文件")}));
    // Compares just the start of the cell, which leaves open what follows the day.
    EXPECT_TRUE(rows.value(QStringLiteral("a.png")).value(2).startsWith(today)) << rows.value("a.png").value(2).toStdString();
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("修改日期"));
    for (int column = 1; column < 4; ++column) {
        SCOPED_TRACE(column);
        // The cast is needed because sizeHintForColumn() is public in QAbstractItemView but
        // protected in QTreeView.
        EXPECT_GE(view->columnWidth(column), static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column))
            << "the contents fit";
        EXPECT_GE(view->columnWidth(column), view->header()->sectionSizeHint(column)) << "the header fits";
    }
}

}  // namespace
