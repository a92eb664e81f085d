/*
 * Runs the share flow with its process-wide hooks replaced by recorders, so a test needs no native
 * dialog, no toast window and no usage request. SetUp points the picker, the overwrite question,
 * toasts and usage reports at members of the fixture; those lambdas hold `this`, so TearDown has
 * to take them out before the fixture dies. The two open methods build a window around a note and
 * keep its panel in `page`, which capture renders, so one of them has to run before capture.
 */
#include "share_fixture.h"

#include "media/image_store.h"
#include "pages/content/widget/share_helper.h"
#include "point/send_point_manager.h"
#include "utils/debouncer_fun_ext.h"
#include "utils/toast_util.h"
#include "widget/dialog/file_select_helper.h"
#include "widget/overlay_host.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QVBoxLayout>

namespace test {

void ShareTest::SetUp() {
    DataRootTest::SetUp();
    DebouncerFunExt::reset();
    ImageStore::instance().clear();
    folder = std::make_unique<QTemporaryDir>();
    // The picker answers with a subfolder, so source pictures that writePicture puts beside it are
    // not counted by savedFiles.
    pickedFolder = folder->path() + QStringLiteral("/out");
    QDir().mkpath(pickedFolder);
    FileSelectHelper::setPickers({{}, [this] {
                                      ++pickerCalls;
                                      return pickedFolder;
                                  }});
    FileSelectHelper::setExistAsker([this](const QString& name, QWidget*, Completion<std::optional<bool>> done) {
        existQuestions << name;
        done(existAnswer);
    });
    ToastUtil::setPresenter([this](ToastUtil::Kind, const QString& text) { toasts << text; });
    // Keeps the last path segment without its query: "/a/b/12?x=1" is recorded as "12", the text
    // form of a code that countPoints looks for.
    SendPointManager::setHttpGet([this](const QString& path) { points << path.section('/', -1).section('?', 0, 0); });
}

void ShareTest::TearDown() {
    window.reset();
    qApp->setStyleSheet(QString());
    // Objects released with deleteLater are destroyed here, while the recorders are still in
    // place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FileSelectHelper::setPickers({});
    FileSelectHelper::setExistAsker({});
    ToastUtil::setPresenter({});
    SendPointManager::setHttpGet(nullptr);
    DebouncerFunExt::reset();
    ImageStore::instance().clear();
    DataRootTest::TearDown();
}

ContentBean ShareTest::textNote(const QString& text) {
    ContentBean note;
    note.id = QStringLiteral("n1");
    note.uniqueId = QStringLiteral("u1");
    note.type = QStringLiteral("text");
    ContentItem item;
    item.insert = text + QLatin1Char('\n');
    note.content = {item};
    return note;
}

ContentBean ShareTest::imageNote(const QString& picturePath) {
    ContentBean note = textNote(QStringLiteral("一张图"));
    note.type = QStringLiteral("textAndImage");
    Media picture;
    picture.id = QStringLiteral("pic1");
    picture.path = picturePath;
    picture.type = QStringLiteral("image");
    note.attachment = {picture};
    return note;
}

SharePage* ShareTest::open(const ContentBean& note) {
    // The panel is a child of this window, so a second call also deletes the panel returned by the
    // first.
    window = std::make_unique<QWidget>();
    OverlayHost::attach(window.get());
    auto* column = new QVBoxLayout(window.get());
    page = new SharePage(note, window.get());
    column->addWidget(page);
    window->resize(SharePage::kWidth, page->sizeHint().height());
    window->show();
    QCoreApplication::processEvents();
    return page;
}

SharePage* ShareTest::openDialog(const ContentBean& note) {
    window = std::make_unique<QWidget>();
    OverlayHost::attach(window.get());
    window->resize(1280, 800);
    window->show();
    ShareHelper().showSharePage(note, window.get());
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    // Null when no panel came up below the window, so callers have to check before using it.
    page = window->findChild<SharePage*>();
    return page;
}

std::optional<QByteArray> ShareTest::capture() {
    std::optional<QByteArray> out;
    bool done = false;
    ShareHelper::captureUint8List(page->sheet(), [&](std::optional<QByteArray> bytes) {
        out = std::move(bytes);
        done = true;
    });
    // A wait that gives up returns nullopt, just like a capture without bytes.
    waitUntil([&] { return done; });
    return out;
}

QImage ShareTest::decode(const QByteArray& png) { return QImage::fromData(png, "PNG"); }

QString ShareTest::writePicture(const QString& name, QColor colour, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = folder->filePath(name);
    image.save(path, "PNG");
    return path;
}

// Hidden files are listed too, so a leftover temporary file with a leading dot would show up in a
// test.
QStringList ShareTest::savedFiles() const { return QDir(pickedFolder).entryList(QDir::Files | QDir::Hidden); }

}  // namespace test
