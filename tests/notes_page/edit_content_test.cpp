// The in-place editor over local notes: loading a note, what typed
// characters and the buttons do, the strip, the save and cancel buttons,
// the follow-up dialog's form, the note list's editor row, and (with
// PARVOK_SCREENSHOT_DIR set) a screenshot of a card being edited.
#include "notes_list_fixture.h"

#include "note_test_data.h"

#include "app/app_service.h"
#include "connectivity/connectivity_manager.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "pages/content/widget/content_bottom_controller.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list/content_list.h"
#include "pages/content/widget/content_list/note_list_delegate.h"
#include "pages/content/widget/content_list/note_list_model.h"
#include "pages/content/widget/content_list_controller.h"
#include "pages/content/widget/edit_content/edit_content.h"
#include "pages/content/widget/edit_content/edit_content_controller.h"
#include "pages/content/widget/edit_content/edit_content_strip.h"
#include "utils/event_bus.h"
#include "utils/path_helper.h"
#include "utils/toast_util.h"
#include "widget/overlay_host.h"
#include "widget/quill_screen/candidate_popup.h"
#include "widget/quill_screen/custom_quill_controller.h"
#include "widget/quill_screen/my_quill_editor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

TagList tag(qint64 id, const QString& name) { return test::listedTag(id, name); }

class EditContentTest : public test::NotesListTest {
protected:
    void SetUp() override {
        NotesListTest::SetUp();
        AppService::to()->keyBoardSendDataType.set(KeyboardSetType::enter);
        page->tagList.setAndNotify({tag(1, "abc"), tag(2, "xab"), tag(3, "cd")});
        ToastUtil::setPresenter([this](ToastUtil::Kind, const QString& t) { toasts << t; });
        EditContent::hasPastedImage = false;
    }
    void TearDown() override {
        TagHeaper::instance().clearTagsRes(true);
        NoteListHelper::instance().clearTagsRes(true);
        window.reset();
        settle();
        ToastUtil::setPresenter({});
        EditContent::hasPastedImage = false;
        NotesListTest::TearDown();
    }
    // The editor in a window of its own, focused as the row's is.
    EditContent* open(const ContentBean& n, EditContent::Settings settings) {
        window = std::make_unique<QWidget>();
        auto* box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        view = new EditContent(n, [this] { ++cancels; }, settings, window.get());
        box->addWidget(view);
        box->addStretch(1);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        window->setGeometry(screen.left() + 10, screen.top() + 10, 700, 600);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
        view->editor()->setFocus();
        settle();
        return view;
    }
    EditContent* open(const ContentBean& n) { return open(n, EditContent::listRow(n)); }
    EditContentController* vm() const { return view->controller(); }
    CustomQuillController* quill() const { return vm()->controller(); }
    QString text() const { return quill()->plainText(); }
    void type(const QString& keys) { QTest::keyClicks(view->editor(), keys); }
    QString picture(const QString& name) {
        const QString dir = PathHelper::instance().getHomePath() + "/image";
        QDir().mkpath(dir);
        const QString path = dir + "/" + name;
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(QColor(0x5B, 0x8D, 0xEF));
        EXPECT_TRUE(image.save(path));
        return path;
    }
    static Media uploaded(const QString& id) {
        Media m;
        m.id = id;
        m.url = "https://cdn.example/" + id + ".png";
        m.path = "image/" + id + ".png";
        m.action = 0;
        return m;
    }
    ContentBean storedNote(const QString& id) const {
        const db::Rows rows = DBActionHelper::findOrcondition(DbTables::noteList, {{"unique_id", id}});
        return rows.isEmpty() ? ContentBean() : ContentBean::fromJson(rows.first());
    }

    std::unique_ptr<QWidget> window;
    EditContent* view = nullptr;
    int cancels = 0;
    QStringList toasts;
};

// The text gets its final line end, an empty note is one empty line; the
// caret stands at the end of an editor that has the focus. Removed files
// and local files that are gone stay out of the strip.
TEST_F(EditContentTest, ANoteLoadsWithItsLineEndItsCaretAtTheEndAndOnlyFilesThatAreThere) {
    ContentBean n = note(1, "no line end");
    n.content.first().insert = "no line end";
    Media removed = uploaded("gone-on-server");
    removed.action = 2;
    Media missing;
    missing.id = "missing";
    missing.path = missing.url = root() + "/missing.png";
    missing.action = 1;
    Media here;
    here.id = "here";
    here.path = here.url = picture("here.png");
    here.action = 1;
    n.attachment = {uploaded("up"), removed, missing, here};
    n.type = "textAndImage";
    open(n);
    EXPECT_EQ(text(), QString("no line end\n"));
    EXPECT_EQ(quill()->selection(), (QuillSelection{11, 11}));
    EXPECT_TRUE(view->editor()->hasFocus());
    QStringList ids;
    for (const Media& m : vm()->imageList.value()) ids << m.id;
    EXPECT_EQ(ids, (QStringList{"up", "here"}));
    EXPECT_EQ(view->strip()->tileCount(), 2);
    EXPECT_FALSE(vm()->isChanged) << "loading is no change";

    ContentBean empty = note(2);
    empty.content.clear();
    open(empty);
    EXPECT_EQ(text(), QString("\n"));
    EXPECT_EQ(quill()->selection(), (QuillSelection{0, 0}));
    EXPECT_FALSE(view->strip()->isVisible());
}

// A blank inside an @ token is part of it; "#" without any tag of the user
// opens nothing; a blank ends a tag's mark.
TEST_F(EditContentTest, TypedCharactersFollowTheInPlaceRules) {
    storeNotes(1, 1, "ab c d");
    storeNotes(2, 2, "ab x");
    open(note(3, "x"));
    quill()->setDelta({QJsonObject{{"insert", "\n"}}});
    type("@ab");
    ASSERT_TRUE(waitUntil([&] { return vm()->noteCandidates.value().size() == 2; }));
    type(" c");
    EXPECT_EQ(vm()->noteHelper()->token, QString("@ab c")) << "the blank stays inside the token";
    ASSERT_TRUE(waitUntil([&] { return vm()->noteCandidates.value().size() == 1; }));
    EXPECT_EQ(vm()->noteCandidates.value().first().uniqueId, key(1));
    NoteListHelper::instance().clearTagsRes(true);

    quill()->setDelta({QJsonObject{{"insert", "\n"}}});
    vm()->noteHelper()->resetHoverTagState();
    type("#ab x");
    const QJsonArray ops = quill()->toDelta();
    ASSERT_GE(ops.size(), 2);
    EXPECT_EQ(ops.at(0).toObject().value("insert").toString(), QString("#ab"));
    EXPECT_EQ(ops.at(0).toObject().value("attributes").toObject().value("type").toString(), QString("tag"));
    EXPECT_FALSE(ops.at(1).toObject().value("attributes").toObject().contains("type")) << "the blank ends the mark";

    page->tagList.setAndNotify({});
    quill()->setDelta({QJsonObject{{"insert", "\n"}}});
    type("#");
    EXPECT_FALSE(TagHeaper::instance().isOpen());
    EXPECT_EQ(text(), QString("#\n"));
}

// With "#ab" typed and "abc" the first candidate, Enter writes "#abc " with
// the caret behind the blank and saves nothing; without a pop-up it saves.
TEST_F(EditContentTest, EnterTakesTheFirstTagWhileThePopUpOffersOneAndSavesOtherwise) {
    storeNotes(4, 4);
    page->refreshPage();
    ContentController::isInPlaceEditing = true;
    open(page->noteList.value().first());
    quill()->setDelta({QJsonObject{{"insert", "\n"}}});
    type("#ab");
    ASSERT_TRUE(TagHeaper::instance().isOpen());
    EXPECT_EQ(vm()->tagCandidates.value().first().name, QString("abc"));
    vm()->onEnterPressed();
    EXPECT_EQ(text(), QString("#abc \n"));
    EXPECT_EQ(quill()->selection(), (QuillSelection{5, 5}));
    EXPECT_FALSE(TagHeaper::instance().isOpen());
    EXPECT_EQ(getCopyValue(storedNote(key(4)).content), QString("note 4")) << "nothing saved";
    EXPECT_TRUE(ContentController::isInPlaceEditing);

    type("milk");
    QTest::keyClick(view->editor(), Qt::Key_Return);
    const ContentBean saved = storedNote(key(4));
    EXPECT_EQ(getCopyValue(saved.content), QString("#abc milk"));
    EXPECT_FALSE(ContentController::isInPlaceEditing) << "the save ended the edit";
    EXPECT_FALSE(page->noteList.value().first().isEditing);
    // Enter saves without the save button's checks: offline, the send fails.
    ASSERT_TRUE(waitUntil([&] { return storedNote(key(4)).isUploadSuccess == UploadStatusType::uploadFail; }));
}

// The save button: offline it only warns; with nothing changed it ends the
// edit through onCancel; a pasted picture saves an unchanged text. The
// cancel button ends the edit.
TEST_F(EditContentTest, TheSaveButtonWarnsOfflineCancelsWithoutAChangeAndSavesAPastedPicture) {
    storeNotes(5, 5);
    page->refreshPage();
    const ContentBean listed = page->noteList.value().first();
    open(listed);
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    EXPECT_EQ(toasts, QStringList{EditContent::kOffline});
    EXPECT_EQ(cancels, 0);

    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    EXPECT_EQ(cancels, 1) << "nothing changed: the edit just ends";
    EXPECT_EQ(storedNote(key(5)).isUploadSuccess, UploadStatusType::uploadSuccess);

    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancels, 2);

    // The notes page hands a pasted picture over under the note's id.
    eventBus().emit(listed.id, QVariant(picture("pasted.png")));
    EXPECT_TRUE(EditContent::hasPastedImage);
    ASSERT_EQ(view->strip()->tileCount(), 1);
    vm()->isChanged = false;
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    EXPECT_EQ(cancels, 2);
    EXPECT_FALSE(EditContent::hasPastedImage) << "cleared by the save button's save";
    EXPECT_EQ(storedNote(key(5)).type, QString("textAndImage"));
    EXPECT_NE(storedNote(key(5)).isUploadSuccess, UploadStatusType::uploadSuccess);
    ASSERT_TRUE(waitUntil([&] { return storedNote(key(5)).isUploadSuccess == UploadStatusType::uploadFail; }));
}

// The limits of a pick, each with its warning; nothing is added then.
TEST_F(EditContentTest, PickedFilesAreCheckedAgainstTheStripsLimits) {
    open(note(6));
    QStringList pictures;
    for (int i = 0; i < 9; ++i) pictures << picture(QString("p%1.png").arg(i));
    const QString big = root() + "/big.jpg";
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(20'971'521));
    }
    const QStringList videos{root() + "/a.mp4", root() + "/b.mp4", root() + "/c.mp4"};
    const auto strip = [](int n) {
        QList<Media> out;
        for (int i = 0; i < n; ++i) {
            Media m;
            m.id = QString("m%1").arg(i);
            m.url = "https://cdn.example/m.png";
            m.action = 0;
            out << m;
        }
        return out;
    };
    struct Case {
        const char* name;
        int existing;
        bool videoChosen;
        QStringList picked;
        std::optional<QString> warning;
    };
    const QList<Case> cases{
        {"nine in all", 8, false, {pictures.first()}, std::nullopt},
        {"a tenth picture", 9, false, {pictures.first()}, ContentBottomController::kTooManyPictures},
        {"a picture over 20 MiB", 0, false, {pictures.first(), big}, ContentBottomController::kPictureTooLarge},
        {"a picture with a video", 0, false, {pictures.first(), videos.first()}, ContentBottomController::kMixed},
        {"a video beside pictures", 1, false, {videos.first()}, ContentBottomController::kMixed},
        {"two videos", 0, false, videos.mid(0, 2), std::nullopt},
        {"three videos", 0, false, videos, ContentBottomController::kTooManyVideos},
        {"anything while a video is in the strip", 0, true, {pictures.first()}, EditContentController::kVideoChosen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vm()->imageList.setAndNotify(strip(c.existing));
        vm()->isVideoSelected = c.videoChosen;
        EXPECT_EQ(vm()->checkPicked(c.picked), c.warning);
        toasts.clear();
        if (!c.warning) continue;
        vm()->isChanged = false;
        bool done = false;
        vm()->addPicked(c.picked, [&] { done = true; });
        EXPECT_TRUE(done);
        EXPECT_EQ(toasts, QStringList{*c.warning});
        EXPECT_EQ(vm()->imageList.value().size(), c.existing) << "nothing added";
        EXPECT_FALSE(vm()->isChanged);
    }
}

// The badge: an uploaded picture leaves the strip at once but stays in the
// list, marked removed; a picture added in this edit goes for good.
TEST_F(EditContentTest, RemovingAnUploadedPictureHidesItAndRemovingAnAddedOneDropsIt) {
    ContentBean n = note(7);
    n.type = "textAndImage";
    n.attachment = {uploaded("up")};
    open(n);
    bool added = false;
    vm()->addPicked({picture("added.png")}, [&] { added = true; });
    ASSERT_TRUE(added);
    ASSERT_EQ(view->strip()->tileCount(), 2);

    QWidget* badge = view->strip()->tile(0)->findChild<QWidget*>("editStripRemove");
    ASSERT_NE(badge, nullptr);
    QTest::mouseClick(badge, Qt::LeftButton);
    EXPECT_EQ(view->strip()->tileCount(), 1);
    ASSERT_EQ(vm()->imageList.value().size(), 2);
    EXPECT_EQ(vm()->imageList.value().first().action, 2);

    settle();
    QTest::mouseClick(view->strip()->tile(0)->findChild<QWidget*>("editStripRemove"), Qt::LeftButton);
    EXPECT_EQ(view->strip()->tileCount(), 0);
    ASSERT_EQ(vm()->imageList.value().size(), 1) << "only the removed uploaded one remains";
    EXPECT_EQ(vm()->imageList.value().first().id, QString("up"));
    EXPECT_FALSE(view->strip()->isVisible());
    EXPECT_TRUE(vm()->isChanged);
}

// The tag button: at a collapsed caret a blank and "#", as typed; with a
// range selected nothing is typed, but every tag is offered. The quote
// button types a blank and "@". A voice note has no add-pictures button.
TEST_F(EditContentTest, TheTagAndQuoteButtonsAndTheVoiceNotesBar) {
    open(note(8, "hi"));
    QTest::mouseClick(view->button("editTag"), Qt::LeftButton);
    EXPECT_EQ(text(), QString("hi #\n"));
    EXPECT_TRUE(TagHeaper::instance().isOpen());
    TagHeaper::instance().clearTagsRes(true);

    quill()->setDelta({QJsonObject{{"insert", "word\n"}}});
    quill()->updateSelection({0, 4});
    QTest::mouseClick(view->button("editTag"), Qt::LeftButton);
    EXPECT_EQ(text(), QString("word\n"));
    EXPECT_TRUE(TagHeaper::instance().isOpen());
    EXPECT_EQ(vm()->tagCandidates.value().size(), 3) << "all of the user's tags";
    TagHeaper::instance().clearTagsRes(true);

    quill()->setDelta({QJsonObject{{"insert", "x\n"}}});
    quill()->moveCursor(1);
    QTest::mouseClick(view->button("editQuote"), Qt::LeftButton);
    EXPECT_EQ(text(), QString("x @\n"));
    EXPECT_TRUE(view->button("editAlbum")->isVisibleTo(view));

    ContentBean voice = note(9, "spoken", "voice");
    open(voice);
    EXPECT_FALSE(view->button("editAlbum")->isVisibleTo(view));
}

// In the follow-up dialog: 208 high, 268 with the strip, no cancel button,
// and a save asks the dialog to close at once.
TEST_F(EditContentTest, TheFollowUpDialogsEditorHasItsFixedHeightsAndClosesOnSave) {
    ContentBean record = note(10, "record");
    record.parentId = key(99);
    view = nullptr;
    open(record, EditContent::appendRecord());
    EXPECT_TRUE(view->isAppend());
    EXPECT_EQ(view->cancelButton(), nullptr);
    EXPECT_EQ(view->height(), EditContent::kAppendHeight);
    view->copyImg(picture("in-dialog.png"));
    EXPECT_EQ(view->height(), EditContent::kAppendHeightWithStrip);

    // The record constructor the dialog uses gives the same form.
    EditContent same(note(11, "another record"), [] {}, true);
    EXPECT_TRUE(same.isAppend());
    EXPECT_EQ(same.cancelButton(), nullptr);
    EXPECT_EQ(same.height(), EditContent::kAppendHeight);

    QSignalSpy closing(view, &EditContent::closeRequested);
    type("!");
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    EXPECT_EQ(closing.count(), 1);
}

// The card's "编辑" opens the editor itself in the note's row, as tall as
// the editor, growing with its strip; "取消" turns it back into the card.
TEST_F(EditContentTest, TheCardsEditButtonOpensTheEditorInItsRow) {
    storeNotes(1, 3);
    page->refreshPage();
    window = std::make_unique<QWidget>();
    auto* box = new QVBoxLayout(window.get());
    box->setContentsMargins(0, 0, 0, 0);
    auto* list = new ContentList(page, listVm, {}, window.get());
    box->addWidget(list);
    window->resize(700, 800);
    window->show();
    settle();
    listVm->contentOperation(page->noteList.value().at(1), "edit", list);
    settle();
    auto* editor = qobject_cast<EditContent*>(list->editorRow());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->controller()->controller()->plainText(), QString("note 2\n"));
    NoteListModel* model = list->noteModel();
    const QModelIndex row = model->index(model->rowOf(key(2)));
    EXPECT_EQ(list->visualRect(row).height(), editor->sizeHint().height());
    EXPECT_EQ(editor->geometry(), list->visualRect(row));
    const int before = list->visualRect(row).height();
    // The room under the bar with "保存", down to the editor's bottom.
    const auto underBar = [&] {
        QWidget* cancel = editor->cancelButton();
        return editor->height() - cancel->mapTo(editor, QPoint(0, cancel->height())).y();
    };
    const int roomUnderBar = underBar();

    eventBus().emit(key(2), QVariant(picture("row.png")));
    ASSERT_TRUE(waitUntil([&] { return list->visualRect(row).height() > before; }));
    settle();
    EXPECT_EQ(list->visualRect(row).height(), editor->sizeHint().height());
    // The row's frame lies under the editor: with the pasted picture's strip
    // the editor still covers its whole row, and nothing empty is left under its bar.
    EXPECT_EQ(editor->geometry(), list->visualRect(row));
    EXPECT_EQ(underBar(), roomUnderBar);

    QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(list->editorRow(), nullptr);
    EXPECT_FALSE(ContentController::isInPlaceEditing);
    EXPECT_EQ(EditContentControllers::find(key(2)), nullptr) << "the controller went with its view";
}

// With PARVOK_SCREENSHOT_DIR set: a card being edited in place, between
// two cards, with a tag, a picture and the toolbar.
TEST_F(EditContentTest, ScreenshotOfACardBeingEditedInPlace) {
    const QString dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "PARVOK_SCREENSHOT_DIR is not set";
    QList<ContentBean> notes;
    const QStringList texts{"周五前把发布计划发给大家", "读书笔记：第三章讲的是习惯的力量", "下午三点和设计组开会"};
    for (int i = 0; i < 3; ++i) {
        ContentBean b = note(i + 1, texts.at(i));
        b.createTime = b.updateTime = 1'765'800'000 + i * 3'700;
        b.isUploadSuccess = UploadStatusType::syncSuccess;
        notes << b;
    }
    ContentItem tagItem;
    tagItem.insert = "#工作";
    tagItem.attributes.type = ElementType::tag;
    ContentItem rest;
    rest.insert = " 周五前把发布计划发给大家，附上测试报告\n";
    notes[0].content = {tagItem, rest};
    Media shot;
    shot.id = "shot";
    shot.path = shot.url = picture("plan.png");
    shot.action = 0;
    {
        QImage image(120, 120, QImage::Format_RGB32);
        image.fill(QColor(0xF2, 0xF5, 0xFA));
        QPainter p(&image);
        p.fillRect(10, 20, 100, 14, QColor(0x08, 0xB8, 0x60));
        p.fillRect(10, 48, 80, 10, QColor(0xC9, 0xCD, 0xD4));
        p.fillRect(10, 68, 90, 10, QColor(0xC9, 0xCD, 0xD4));
        p.end();
        image.save(shot.path);
    }
    shot.locationPath = shot.path;
    notes[0].type = "textAndImage";
    notes[0].attachment = {shot};
    for (ContentBean& b : notes) ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, b.toDBJson()));
    page->refreshPage();

    window = std::make_unique<QWidget>();
    OverlayHost::attach(window.get());
    auto* box = new QVBoxLayout(window.get());
    box->setContentsMargins(0, 0, 0, 0);
    auto* list = new ContentList(page, listVm, {}, window.get());
    box->addWidget(list);
    window->resize(760, 470);
    window->show();
    settle();
    for (const ContentBean& b : page->noteList.value())
        if (b.uniqueId == key(1)) listVm->editContent(b);
    settle();
    auto* editor = qobject_cast<EditContent*>(list->editorRow());
    ASSERT_NE(editor, nullptr);
    list->scrollToNewest();
    settle();
    ASSERT_TRUE(window->grab().save(QDir(dir).filePath("edit-in-place.png")));
}

}  // namespace
