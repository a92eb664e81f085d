#pragma once

#include "views_fixture.h"

#include "beans/content_bean.h"
#include "dev_server.h"

#include <QColor>
#include <QSize>
#include <QStringList>
#include <memory>

namespace test {

// One colour of a test clip, as its Y, Cb and Cr bytes.
struct ClipColour {
    int y = 200, u = 60, v = 200;
};

// Writes a short raw video (YUV4MPEG2, 4:2:0) of one colour, `frames`
// frames at `fps`: the player opens it like any video file.
QString writeClip(const QString& path, QSize size = {64, 36}, int frames = 12, int fps = 12, ClipColour colour = {});
// The same with vertical bars of the colours, left to right.
QString writeBarsClip(const QString& path, QSize size, int frames, int fps, const QList<ClipColour>& bars);
// What the player draws for that colour (studio-range BT.601), and whether
// a drawn pixel is that colour give or take a rounding.
QColor clipRgb(ClipColour colour = {});
bool nearColour(QColor drawn, QColor expected, int tolerance = 24);

// A signed-in user, a shown window with its overlay, and what the views
// hand to the outside recorded: toasts, usage events and the desktop's
// open and show calls (nothing is started for real).
class MediaTest : public ViewsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The user's data folder.
    static QString home();
    // A development server whose object store serves `path` of an
    // attachment as /files/<path>: the signed link of a path points there.
    void startServer();
    // The note-info frames, video dialogs and other routes now open.
    template <typename T>
    QList<T*> open() const {
        return entriesOf<T>(m_host);
    }

    static ContentBean videoNote(const QString& uniqueId, const Media& media, const QString& type = QStringLiteral("video"));
    static ContentBean fileNote(const QString& uniqueId, const QString& fileId, const QString& name,
                                const QString& path = QStringLiteral("user-1/file/blob"));

    std::unique_ptr<DevServer> server;
    QStringList toasts;       // "warning:<text>", "error:<text>", …
    QStringList usage;        // usage-event paths sent
    QStringList opened;       // URLs handed to the desktop
    QStringList started;      // "program|arg|arg"
    QStringList shownItems;   // paths shown selected in the file manager
    bool fileManagerService = true;
};

}  // namespace test
