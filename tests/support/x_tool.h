#pragma once

// The X display as another program sees it, through xdotool: for tests
// under a real X server that check what the window system does (focus,
// placement, windows of other processes), not what Qt believes.

#include <QProcess>
#include <QRect>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTest>

namespace test {

// What xdotool printed for `args`, trimmed; nothing when it did not end
// within ten seconds.
inline QString xdotool(const QStringList& args) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), args);
    if (!tool.waitForFinished(10000)) {
        tool.kill();
        tool.waitForFinished();
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// The visible top-level window of a process, waiting up to ten seconds for
// it to appear; 0 when none did.
inline quint32 windowOfProcess(qint64 pid) {
    quint32 id = 0;
    // The id found says whether it appeared.
    (void)QTest::qWaitFor(
        [&] {
            id = xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)}).split('\n').value(0).toUInt();
            return id != 0;
        },
        10000);
    return id;
}

// A window's frame as the X server places it.
inline QRect geometryOf(quint32 window) {
    QHash<QString, int> values;
    for (const QString& line : xdotool({"getwindowgeometry", "--shell", QString::number(window)}).split('\n')) {
        const QStringList kv = line.split('=');
        if (kv.size() == 2) values.insert(kv[0], kv[1].toInt());
    }
    return {values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT")};
}

// The X window that has the keyboard focus, as the X server sees it.
inline quint32 focusedWindow() { return xdotool({"getwindowfocus"}).toUInt(); }

}  // namespace test
