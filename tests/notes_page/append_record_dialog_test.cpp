// The follow-up dialog over local notes: the parent preview, the new-record
// editor and its send, the tag tapped in the preview, the editor of an
// existing record, and what opening and closing the dialog leaves behind.
#include "notes_list_fixture.h"

#include "note_test_data.h"
#include "db/db_manager.h"

#include "pages/content/conten_right.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/append_record/append_record_dialog_widget.h"
#include "pages/content/widget/edit_content/edit_content.h"
#include "pages/content/widget/append_record/append_record_edit_controller.h"
#include "pages/content/widget/append_record/append_record_edit_widget.h"
#include "pages/content/widget/content_bottom/composer_strip.h"
#include "pages/content/widget/content_bottom/content_bottom.h"
#include "pages/content/widget/content_bottom_controller.h"
#include "pages/content/widget/content_bottom/content_bottom_state.h"
#include "pages/content/widget/content_bottom/send_button.h"
#include "connectivity/connectivity_manager.h"
#include "utils/event_bus.h"
#include "utils/service_registry.h"
#include "platform/video_thumbnailer.h"
#include "utils/toast_util.h"
#include "widget/build_text/build_text.h"
#include "widget/image_widget.h"
#include "widget/quill_screen/candidate_popup.h"
#include "widget/quill_screen/custom_quill_controller.h"
#include "widget/quill_screen/my_quill_editor.h"
#include "widget/overlay_host.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

TagList tag(qint64 id, const QString& name) { return test::listedTag(id, name); }

QList<ContentItem> textWithTag(const QString& before, const QString& name) {
    ContentItem text;
    text.insert = before;
    ContentItem tagged;
    tagged.insert = "#" + name;
    tagged.attributes = Attributes::ofType(ElementType::tag);
    ContentItem end;
    end.insert = QStringLiteral("\n");
    return {text, tagged, end};
}

class AppendRecordDialogTest : public test::NotesListTest {
protected:
    void SetUp() override {
        NotesListTest::SetUp();
        // Records made here wait offline; their sending is the controller's tests' business.
        ConnectivityManager::getInstance().update({QStringLiteral("none")});
        ToastUtil::setPresenter([this](ToastUtil::Kind, const QString& t) { toasts << t; });
        page->tagList.setAndNotify({tag(1, "work"), tag(2, "home")});
        storeNotes(1, 1, QStringLiteral("周三的项目会议 #work"));
        page->refreshPage();
        composer = ContentBottomController::registerInstance();
        window = std::make_unique<QWidget>();
        OverlayHost::attach(window.get());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        window->setGeometry(screen.left() + 10, screen.top() + 10, 900, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        TagHeaper::instance().clearTagsRes(true);
        NoteListHelper::instance().clearTagsRes(true);
        AppendRecordDialogWidget::setRecordEditorFactory({});
        window.reset();
        settle();
        ToastUtil::setPresenter({});
        NotesListTest::TearDown();
    }
    ContentBean parent() const { return page->noteList.value().value(0); }
    AppendRecordDialogWidget* open(std::optional<ContentBean> record = std::nullopt) {
        AppendRecordDialogService service;
        if (record)
            service.showAppendRecordEditDialog(window.get(), parent(), *record);
        else
            service.showAppendRecordDialog(window.get(), parent());
        settle();
        return shown();
    }
    AppendRecordDialogWidget* shown() const {
        for (QWidget* e : OverlayHost::of(window.get())->entries())
            if (auto* d = qobject_cast<AppendRecordDialogWidget*>(e); d && !d->isPopped()) return d;
        return nullptr;
    }
    static AppendRecordEditWidget* editorOf(AppendRecordDialogWidget* dialog) {
        return qobject_cast<AppendRecordEditWidget*>(dialog->editor());
    }
    static QString marks(const CustomQuillController* quill) {
        QString out;
        for (const QJsonValue& v : quill->toDelta()) {
            const QJsonObject op = v.toObject();
            const bool tagged = op.value("attributes").toObject().value("type").toString() == "tag";
            out += QString(op.value("insert").toString().size(), tagged ? QLatin1Char('t') : QLatin1Char('.'));
        }
        return out;
    }

    QStringList toasts;
    ContentBottomController* composer = nullptr;
    std::unique_ptr<QWidget> window;
};

TEST_F(AppendRecordDialogTest, ThePreviewTimeHasNoLeadingZeros) {
    ContentBean note;
    EXPECT_EQ(AppendRecordDialogWidget::previewTimeText(note), QString());
    note.createTime = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)).toSecsSinceEpoch();
    EXPECT_EQ(AppendRecordDialogWidget::previewTimeText(note), QStringLiteral("2024/3/5 7:8:9"));
    note.createTime = QDateTime(QDate(2025, 12, 25), QTime(23, 59, 10)).toSecsSinceEpoch();
    EXPECT_EQ(AppendRecordDialogWidget::previewTimeText(note), QStringLiteral("2025/12/25 23:59:10"));
}

// The dialog shows the parent's text over the editor; a send, by the button
// or by Enter, makes a record under the parent and closes the dialog.
TEST_F(AppendRecordDialogTest, ANewRecordIsMadeUnderTheParentAndTheSendClosesTheDialog) {
    AppendRecordDialogWidget* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title()->text(), AppendRecordDialogWidget::kNewTitle);
    ASSERT_NE(dialog->preview(), nullptr);
    EXPECT_EQ(dialog->previewTime()->text(), AppendRecordDialogWidget::previewTimeText(parent()));
    EXPECT_EQ(dialog->box()->width(), AppendRecordDialogWidget::kMaxWidth);
    AppendRecordEditWidget* editor = editorOf(dialog);
    ASSERT_NE(editor, nullptr);
    // Everything stands inside the box, the box in the middle of the window.
    EXPECT_TRUE(dialog->box()->rect().contains(editor->geometry())) << editor->geometry().y() << " " << dialog->box()->height();
    EXPECT_EQ(editor->height(), AppendRecordEditWidget::kHeight);
    EXPECT_NEAR(dialog->box()->geometry().center().x(), window->width() / 2, 1);
    EXPECT_EQ(editor->editor()->placeholderText(), AppendRecordEditWidget::kPlaceholder);
    EXPECT_EQ(editor->sendButton()->keyMenu(), nullptr) << "no send-key menu";
    ASSERT_EQ(ServiceRegistry::find<AppendRecordEditController>(), editor->controller());
    EXPECT_EQ(editor->controller()->parentNote().uniqueId, key(1));

    editor->editor()->setFocus();
    QTest::keyClicks(editor->editor(), "abc");
    QTest::mouseClick(editor->sendButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(shown(), nullptr);
    EXPECT_FALSE(ServiceRegistry::isRegistered<AppendRecordEditController>());
    ASSERT_EQ(parent().appendRecords.size(), 1);
    EXPECT_EQ(parent().appendRecords.first().content.first().insert, QStringLiteral("abc\n"));
    EXPECT_EQ(parent().appendRecords.first().parentId, key(1));
    EXPECT_EQ(page->noteList.value().size(), 1);
    EXPECT_TRUE(toasts.contains(AppendRecordEditController::kAdded));

    dialog = open();
    ASSERT_NE(dialog, nullptr);
    editor = editorOf(dialog);
    editor->editor()->setFocus();
    QTest::keyClicks(editor->editor(), "def");
    QTest::keyClick(editor->editor(), Qt::Key_Return);
    settle();
    EXPECT_EQ(shown(), nullptr);
    ASSERT_EQ(parent().appendRecords.size(), 2);
    EXPECT_EQ(parent().appendRecords.last().content.first().insert, QStringLiteral("def\n")) << "listed last";

    // An empty editor makes nothing, and the dialog still closes.
    dialog = open();
    QTest::mouseClick(editorOf(dialog)->sendButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(parent().appendRecords.size(), 2);
}

// A record the database refuses: the dialog stays open with its text, no
// record is listed and "保存失败，请重试" is shown; the next send stores it.
TEST_F(AppendRecordDialogTest, ARecordThatCannotBeStoredKeepsTheDialogOpenWithItsText) {
    const auto refuseNotes = [](bool on) {
        ASSERT_TRUE(DBManager::instance().outsideSql([on](db::Connection& c) {
            c.execute(on ? "CREATE TRIGGER refuse_notes BEFORE INSERT ON TABLE_NOTE_LIST BEGIN SELECT RAISE(ABORT, 'no'); END"
                         : "DROP TRIGGER refuse_notes");
        }));
    };
    AppendRecordDialogWidget* dialog = open();
    ASSERT_NE(dialog, nullptr);
    AppendRecordEditWidget* editor = editorOf(dialog);
    editor->editor()->setFocus();
    QTest::keyClicks(editor->editor(), "abc");
    refuseNotes(true);
    QTest::mouseClick(editor->sendButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(shown(), dialog);
    EXPECT_EQ(editor->editor()->toPlainText(), QStringLiteral("abc"));
    EXPECT_TRUE(parent().appendRecords.isEmpty());
    EXPECT_EQ(toasts, QStringList{ContentBottomController::kStoreFailed});

    refuseNotes(false);
    QTest::mouseClick(editor->sendButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(shown(), nullptr);
    ASSERT_EQ(parent().appendRecords.size(), 1);
    EXPECT_EQ(parent().appendRecords.first().content.first().insert, QStringLiteral("abc\n"));
}

// Pasted text goes in plain, #words and all; a tag picked from the pop-up
// is written as plain text too.
TEST_F(AppendRecordDialogTest, PastedHashWordsAndAPickedTagStayPlainText) {
    AppendRecordEditWidget* editor = editorOf(open());
    ASSERT_NE(editor, nullptr);
    CustomQuillController* quill = editor->state()->controller();
    editor->editor()->setFocus();
    ASSERT_TRUE(quill->pasteUsingPlainOrDelta(QStringLiteral("see #abc #def")));
    EXPECT_EQ(quill->plainText(), QStringLiteral("see #abc #def\n"));
    EXPECT_EQ(marks(quill), QStringLiteral("..............")) << "no tag marks";
    EXPECT_FALSE(TagHeaper::instance().isOpen());

    quill->setDelta({});
    QTest::keyClicks(editor->editor(), "#w");
    ASSERT_TRUE(TagHeaper::instance().isOpen());
    QTest::keyClick(editor->editor(), Qt::Key_Return);
    settle();
    EXPECT_EQ(quill->plainText(), QStringLiteral("#work \n")) << "the first candidate, not a send";
    EXPECT_EQ(marks(quill).count(QLatin1Char('t')), 0);
    EXPECT_NE(shown(), nullptr);
}

// Writes a small picture for each first frame asked for.
class FrameWriter : public VideoThumbnailer {
public:
    void writeFirstFrame(const QString&, const QString& jpegPath, QObject*, Completion<bool> done) override {
        QImage frame(16, 9, QImage::Format_RGB32);
        frame.fill(Qt::darkGreen);
        done(frame.save(jpegPath, "JPG"));
    }
};

// Ctrl+V puts the clipboard's picture into the one strip from the composer
// and from the follow-up dialog alike. The video choice is one too: a video
// chosen in the dialog refuses pasted pictures in both editors, and sent
// from the composer it is a video note, not its frame.
TEST_F(AppendRecordDialogTest, CtrlVPastesIntoTheOneStripAndAVideoChosenInTheDialogIsTheComposersToo) {
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto* right = new ContentRight(window.get());
    column->addWidget(right);
    QApplication::setActiveWindow(window.get());
    settle();
    ContentBottom* bar = right->findChild<ContentBottom*>();
    ASSERT_NE(bar, nullptr);
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QApplication::clipboard()->setImage(red);
    const auto paste = [](QWidget* editor) {
        editor->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), editor);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        settle();
    };

    AppendRecordDialogWidget* dialog = open();
    ASSERT_NE(dialog, nullptr);
    paste(editorOf(dialog)->editor());
    ASSERT_EQ(page->pickedImages.value().size(), 1) << "pasted in the dialog";
    EXPECT_EQ(editorOf(dialog)->strip()->paths(), page->pickedImages.value());
    paste(bar->editor());
    ASSERT_EQ(page->pickedImages.value().size(), 2) << "pasted in the composer";

    page->pickedImages.set({});
    ServiceRegistry::put<VideoThumbnailer>(std::make_unique<FrameWriter>());
    const QString video = root() + QStringLiteral("/clip.mp4");
    QFile clip(video);
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.write("mp4");
    clip.close();
    dialog = open();
    bool picked = false;
    editorOf(dialog)->controller()->addPicked({video}, [&] { picked = true; });
    ASSERT_TRUE(test::waitUntil([&] { return picked; }));
    ASSERT_EQ(page->pickedImages.value().size(), 1) << "the video's frame";
    EXPECT_TRUE(composer->isVideoSelected());
    paste(editorOf(dialog)->editor());
    EXPECT_EQ(page->pickedImages.value().size(), 1) << "no picture beside a chosen video";
    QTest::mouseClick(dialog->closeIcon(), Qt::LeftButton);
    settle();
    paste(bar->editor());
    EXPECT_EQ(page->pickedImages.value().size(), 1) << "nor in the composer";

    composer->mainContent = QJsonArray{QJsonObject{{"insert", "\n"}}};
    composer->mainContentStr = QStringLiteral("\n");
    ASSERT_TRUE(composer->recordMessage());
    const ContentBean sent = page->noteList.value().first();  // the newest
    EXPECT_EQ(sent.type, QStringLiteral("video"));
    ASSERT_EQ(sent.attachment.size(), 1);
    EXPECT_TRUE(sent.attachment.first().path.endsWith(QStringLiteral("clip.mp4"))) << sent.attachment.first().path.toStdString();
    EXPECT_FALSE(composer->isVideoSelected());
    QApplication::clipboard()->clear();
}

// A click on the tag in the preview selects it on the notes page and closes
// the dialog; a name the user no longer has does nothing. The selection
// replaces the page's tag list while the tag is still read (a read after
// free before the fix, under the address sanitizer).
TEST_F(AppendRecordDialogTest, ATagTappedInThePreviewSelectsItAndClosesTheDialog) {
    page->changeListedNotes([](ContentBean& n) {
        n.content = textWithTag(QStringLiteral("周三的项目会议 "), "work");
        return true;
    });
    const auto clickTag = [](AppendRecordDialogWidget* dialog) {
        QTextEdit* edit = dialog->preview()->textView();
        const int at = edit->toPlainText().indexOf(QStringLiteral("#work"));
        EXPECT_GE(at, 0);
        QTextCursor cursor(edit->document());
        cursor.setPosition(at + 2);
        const QPoint point = edit->cursorRect(cursor).center();
        QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, point);
        settle();
    };
    page->tagList.setAndNotify({tag(2, "home")});
    AppendRecordDialogWidget* dialog = open();
    ASSERT_NE(dialog->preview(), nullptr);
    clickTag(dialog);
    EXPECT_EQ(shown(), dialog);
    EXPECT_EQ(page->currentView.value(), ElementEvent::mainBtn);

    page->tagList.setAndNotify({tag(1, "work"), tag(2, "home")});
    clickTag(dialog);
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(page->currentView.value(), ElementEvent::tagListBtn);
    EXPECT_EQ(page->currentTag, QStringLiteral("work"));
    EXPECT_EQ(page->title.value(), QStringLiteral("work"));

    // A parent without text shows no preview.
    page->changeListedNotes([](ContentBean& n) {
        n.content.clear();
        return true;
    });
    dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->preview(), nullptr);
}

// The fault mended: the dialog's controller takes its own "appOnResume"
// listener along when it goes, and the editor its hold on the page's
// strip; the composer keeps hearing "appOnResume".
TEST_F(AppendRecordDialogTest, OpeningAndClosingTheDialogLeavesNoListenerBehind) {
    const int resumeListeners = eventBus().listenerCount(QStringLiteral("appOnResume"));
    ASSERT_EQ(resumeListeners, 1) << "the composer's";
    page->pickedImages.notify();
    const int stripListeners = page->pickedImages.listenerCount();
    for (int i = 0; i < 5; ++i) {
        AppendRecordDialogWidget* dialog = open();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(eventBus().listenerCount(QStringLiteral("appOnResume")), resumeListeners + 1);
        EXPECT_EQ(eventBus().listenerCount(QStringLiteral("multiWindowManager")), 1) << "the dialog answers no sub-window";
        QTest::mouseClick(dialog->closeIcon(), Qt::LeftButton);
        settle();
        EXPECT_EQ(shown(), nullptr);
    }
    EXPECT_EQ(eventBus().listenerCount(QStringLiteral("appOnResume")), resumeListeners);
    EXPECT_EQ(page->pickedImages.listenerCount(), stripListeners);
    EXPECT_FALSE(ServiceRegistry::isRegistered<AppendRecordEditController>());

    QSignalSpy focus(composer, &ContentBottomController::focusRequested);
    eventBus().emit(QStringLiteral("appOnResume"));
    EXPECT_EQ(focus.count(), 1);
}

// An existing record opens in the in-place editor's follow-up form (no
// "取消"; the dialog closes once a save starts), or in the editor put in place.
TEST_F(AppendRecordDialogTest, ARecordOpensInTheRecordEditorPutInPlace) {
    ContentBean record = note(100, QStringLiteral("早先的追记"));
    record.parentId = key(1);
    AppendRecordDialogWidget* dialog = open(record);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title()->text(), AppendRecordDialogWidget::kEditTitle);
    auto* inPlace = qobject_cast<EditContent*>(dialog->editor());
    ASSERT_NE(inPlace, nullptr);
    EXPECT_FALSE(ServiceRegistry::isRegistered<AppendRecordEditController>());
    const auto* cancel = inPlace->findChild<QPushButton*>(QStringLiteral("editContentClose"));
    EXPECT_TRUE(cancel == nullptr || !cancel->isVisibleTo(inPlace)) << "no cancel in the dialog";
    Q_EMIT inPlace->closeRequested();
    settle();
    EXPECT_EQ(shown(), nullptr);

    std::function<void()> close;
    QString edited;
    AppendRecordDialogWidget::setRecordEditorFactory(
        [&](const ContentBean& r, std::function<void()> closeDialog, QWidget* parentWidget) -> QWidget* {
            edited = r.uniqueId;
            close = std::move(closeDialog);
            return new QLabel(QStringLiteral("editor"), parentWidget);
        });
    dialog = open(record);
    ASSERT_NE(qobject_cast<QLabel*>(dialog->editor()), nullptr);
    EXPECT_EQ(edited, record.uniqueId);
    close();  // as the save does once it has started
    settle();
    EXPECT_EQ(shown(), nullptr);
}

// With PARVOK_SCREENSHOT_DIR set: the dialog with the parent's text, a
// typed record and a picture waiting to go with it.
TEST_F(AppendRecordDialogTest, ScreenshotOfTheDialog) {
    const QString dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "PARVOK_SCREENSHOT_DIR is not set";
    QImage picture(80, 80, QImage::Format_RGB32);
    picture.fill(QColor(0x7F, 0xB8, 0xE6));
    const QString path = QDir(root()).filePath(QStringLiteral("whiteboard.png"));
    ASSERT_TRUE(picture.save(path));
    page->pickedImages.set({path});
    page->changeListedNotes([](ContentBean& n) {
        n.createTime = 1'765'800'000;
        n.content = textWithTag(QStringLiteral("周三的项目会议：预算、排期和人手三件事都要在月底前定下来 "), "work");
        return true;
    });
    AppendRecordDialogWidget* dialog = open();
    ASSERT_NE(dialog, nullptr);
    AppendRecordEditWidget* editor = editorOf(dialog);
    editor->editor()->setFocus();
    editor->editor()->insertTextAtCaret(QStringLiteral("会后补充：白板的照片在下面"));
    settle();
    window->grab().save(QDir(dir).filePath(QStringLiteral("append-record-dialog.png")));
}

}  // namespace
