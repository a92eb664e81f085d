// The anchor: a bare Qt window of the given size ("<width> <height>"), with
// nothing but QtWidgets behind it, and the first-frame probe.
#include "first_frame_probe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint, true);
    window.resize(args.value(1).toInt(), args.value(2).toInt());
    window.show();
    return QApplication::exec();
}
