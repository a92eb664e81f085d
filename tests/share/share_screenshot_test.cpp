// With PARVOK_SCREENSHOT_DIR set: the picture shared for a sample note
// (shared-note.png) and the dialog around it (share-dialog.png).
#include "share_fixture.h"

#include "pages/content/widget/share_helper.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace test {
namespace {

TEST_F(ShareTest, ScreenshotOfASharedNote) {
    const QString dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "PARVOK_SCREENSHOT_DIR not set";
    // One square and one wide picture, so the screenshot shows how both shapes are laid out
    // together.
    const QString a = writePicture(QStringLiteral("a.png"), QColor(0x8E, 0xC5, 0xFC), {300, 300});
    const QString b = writePicture(QStringLiteral("b.png"), QColor(0xF7, 0xB7, 0x6B), {300, 200});
    ContentBean note = imageNote(a);
    ContentItem first;
    first.insert = QStringLiteral("周末去山里走了一圈，记下几件事：\n");
    ContentItem second;
    second.insert = QStringLiteral("早上七点出发，路上人很少；山顶的风很大，带一件外套。\n回来的路上在村口买了新鲜的栗子。\n");
    // Replaces the single text item that imageNote put in.
    note.content = {first, second};
    // The copy keeps the type "image", so the second attachment needs only its own id and path.
    Media other = note.attachment.first();
    other.id = QStringLiteral("pic2");
    other.path = b;
    note.attachment << other;
    open(note);
    const std::optional<QByteArray> png = capture();
    ASSERT_TRUE(png.has_value());
    // The target folder may be missing; without this the open below would fail.
    QDir().mkpath(dir);
    QFile file(QDir(dir).filePath(QStringLiteral("shared-note.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*png);
    file.close();
    // Grabs the whole window, while capture above rendered only the panel's sheet.
    window->grab().save(QDir(dir).filePath(QStringLiteral("share-dialog.png")));
}

}  // namespace
}  // namespace test
