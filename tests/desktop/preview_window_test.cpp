// The image-preview window as users get it: a second process of the
// program, sized from its picture, that receives its gallery over the
// sub-window messenger (never on its command line) and shows the picture it
// was opened at, from a local file or the development server.
#include "dev_server.h"
#include "media/preview_gallery.h"
#include "media/window_manager_helper.h"
#include "platform/app_shutdown.h"
#include "platform/multi_window_manager.h"
#include "support/test_env.h"
#include "support/x_tool.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

namespace {

using test::geometryOf;
using test::windowOfProcess;
using test::xdotool;

// A small landscape in one colour family.
QImage landscape(QColor color, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, color.lighter(150));
    sky.setColorAt(1, color);
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xF4, 0xD6));
    p.drawEllipse(QPoint(size.width() * 2 / 3, size.height() / 4), size.height() / 9, size.height() / 9);
    p.setBrush(color.darker(150));
    p.drawEllipse(QRect(-size.width() / 4, size.height() * 3 / 5, size.width(), size.height()));
    p.setBrush(color.darker(200));
    p.drawEllipse(QRect(size.width() / 3, size.height() * 7 / 10, size.width(), size.height()));
    return image;
}

QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class PreviewWindowTest : public test::DataRootTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
        if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "needs xdotool";
        test::DataRootTest::SetUp();
        MultiWindowManager& manager = MultiWindowManager::getInstance();
        manager.setProgram(QStringLiteral(PARVOK_EXECUTABLE));
        manager.initListen();
        QObject::connect(&manager, &MultiWindowManager::windowConnected, &owner, [this](int) { ++connected; });
    }
    void TearDown() override {
        WindowManagerHelper::closeWindow();
        MultiWindowManager::resetInstance();
        AppShutdown::resetForTest();
        test::DataRootTest::TearDown();
    }
    QString writePicture(const QString& name, const QImage& image) {
        const QString path = root() + QLatin1Char('/') + name;
        EXPECT_TRUE(image.save(path));
        return path;
    }
    static QJsonObject entry(const QString& id, const QString& url) {
        Media m;
        m.id = id;
        m.path = QStringLiteral("user-1/") + id + QStringLiteral(".png");
        m.url = url;
        return m.toJson();
    }
    // The preview window of the last opening, once it shows with that size
    // in the middle of the screen.
    QRect previewOnScreen(QSize size, qint64* pid = nullptr) {
        const int id = WindowManagerHelper::currentWindowId();
        EXPECT_GT(id, 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return connected > 0; }, 10000)) << "the window presented its secret";
        const qint64 process = MultiWindowManager::getInstance().processId(id);
        if (pid) *pid = process;
        const quint32 window = windowOfProcess(process);
        EXPECT_NE(window, 0u);
        QRect expected(QPoint(0, 0), size);
        expected.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
        QRect frame;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (frame = geometryOf(window)) == expected; }, 10000))
            << frame.width() << "x" << frame.height() << " at " << frame.x() << "," << frame.y();
        return frame;
    }
    // Whether the middle of the area shows a colour like `like` (hue and
    // strength), polled until the picture has been drawn.
    static bool showsColour(const QRect& area, QColor like) {
        return QTest::qWaitFor(
            [&] {
                const QImage shot = QGuiApplication::primaryScreen()
                                        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                        .toImage();
                const QColor c = shot.pixelColor(shot.width() / 3, shot.height() / 2);
                return qAbs(c.hsvHue() - like.hsvHue()) < 20 && c.hsvSaturation() > 60;
            },
            10000);
    }

    QObject owner;
    int connected = 0;
};

TEST_F(PreviewWindowTest, AGalleryTooLongForACommandLineArrivesOverTheMessengerAtItsStart) {
    const QString red = writePicture("red.png", landscape(QColor(0xE8, 0x40, 0x40), {400, 300}));
    const QString green = writePicture("green.png", landscape(QColor(0x2E, 0xA0, 0x5A), {1200, 900}));
    // Some 3,000 pictures: far past what a command line should carry, and in several parts.
    QJsonArray gallery;
    for (int i = 0; i < 3000; ++i) gallery.append(entry(QStringLiteral("f%1").arg(i), i == 2500 ? green : red));
    ASSERT_GT(PreviewTransfer::split(gallery, 2500).size(), 1);

    bool asked = false;
    WindowManagerHelper::imageShowWindow(green, gallery, 2500, [&] { asked = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked; }, 10000));
    // Sized from the picture's ratio: 80 % of the screen's width for a wide one.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const QSizeF wanted = WindowManagerHelper::previewSize(QSizeF(screen), {1200, 900});
    ASSERT_GT(wanted.width(), 720);
    qint64 pid = 0;
    const QRect frame = previewOnScreen(wanted.toSize(), &pid);

    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> argv = cmdline.readAll().split('\0');
        EXPECT_EQ(argv.value(1), "multi_window");
        EXPECT_EQ(argv.value(3), R"({"args1":"Sub window","currentIndex":2500})") << "no pictures on the command line";
    }
    EXPECT_TRUE(showsColour(frame, QColor(0x2E, 0xA0, 0x5A))) << "the picture at the start index shows";
    if (const QString dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR"); !dir.isEmpty()) {
        // With the pointer at the right edge, where the next arrow shows.
        const QPoint arrow(frame.right() - 10 - 30, frame.center().y() + 15);
        xdotool({"mousemove", QString::number(arrow.x()), QString::number(arrow.y())});
        // Only the picture waits for the arrow: it is taken either way.
        (void)QTest::qWaitFor(
            [&] {
                const QColor c = QGuiApplication::primaryScreen()
                                     ->grabWindow(0, arrow.x(), arrow.y(), 1, 1)
                                     .toImage()
                                     .pixelColor(0, 0);
                return c.lightness() > 200;  // the arrow's white stroke
            },
            3000);
        QGuiApplication::primaryScreen()
            ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
            .save(dir + QStringLiteral("/preview-window.png"));
    }
}

TEST_F(PreviewWindowTest, ANetworkPictureIsFetchedFromTheDevelopmentServerByThePreview) {
    DevServer server;
    ASSERT_TRUE(server.start());
    server.putBlob("blue.png", pngOf(landscape(QColor(0x3A, 0x6E, 0xE0), {500, 500})));
    const QString link = server.storeBase() + QStringLiteral("/files/blue.png");
    WindowManagerHelper::createOrShowWindow(QJsonArray{entry("b0", link)}, 0, 500, 720);
    const QRect frame = previewOnScreen({720, 500});
    EXPECT_TRUE(showsColour(frame, QColor(0x3A, 0x6E, 0xE0)));
    int fetched = 0;
    for (const auto& r : server.store().received(QStringLiteral("store"))) fetched += r.path == "/files/blue.png";
    EXPECT_EQ(fetched, 1);
}

// The window system shows no title on the preview (Qt alone would show the
// program's name there), and Escape from the keyboard closes it.
TEST_F(PreviewWindowTest, ThePreviewHasNoTitleAndEscapeClosesIt) {
    const QString red = writePicture("red.png", landscape(QColor(0xE8, 0x40, 0x40), {400, 300}));
    WindowManagerHelper::createOrShowWindow(QJsonArray{entry("r0", red)}, 0, 500, 720);
    qint64 pid = 0;
    const QRect frame = previewOnScreen({720, 500}, &pid);
    ASSERT_TRUE(showsColour(frame, QColor(0xE8, 0x40, 0x40)));
    const QString window = QString::number(windowOfProcess(pid));
    EXPECT_EQ(xdotool({"getwindowname", window}), QString());

    xdotool({"windowfocus", "--sync", window});
    xdotool({"key", "Escape"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }, 10000))
        << "the preview's process ends";
}

}  // namespace
