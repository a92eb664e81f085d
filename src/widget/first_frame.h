#pragma once

#include <QObject>
#include <functional>

class QWidget;

// Work a window's first frame does not show (counts, the pull, the channel,
// services) waits for that frame, so the window comes up first. A window
// paints and flushes its first frame as it handles its first expose from the
// platform, which comes on a later turn of the event loop than anything
// posted while the window was being built: work merely posted would run
// before the frame.
namespace FirstFrame {

// Runs `fn` on the turn after the first frame of `widget`'s window, unless
// `context` is gone by then; at once posted when that window has already
// shown a frame.
void after(QWidget* widget, QObject* context, std::function<void()> fn);

}  // namespace FirstFrame
