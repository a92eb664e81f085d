// The anchor: a window of the given size ("<width> <height>") with nothing
// but QtWidgets behind it, showing what a first frame of the client shows at
// the least: a label and a list of 30 Chinese rows, in the client's fonts
// (so the anchor pays the same font look-ups a Chinese first frame needs);
// and the first-frame probe.
#include "first_frame_probe.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QFont font = app.font();
    font.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC")});
    app.setFont(font);
    const QStringList args = app.arguments();
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint, true);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("全部笔记")));
    QStringList rows;
    for (int i = 1; i <= 30; ++i) rows << QStringLiteral("第%1条笔记：今天下午三点开会，讨论服务器迁移和下周的计划").arg(i);
    auto* list = new QListView;
    list->setModel(new QStringListModel(rows, list));
    layout->addWidget(list);
    window.resize(args.value(1).toInt(), args.value(2).toInt());
    window.show();
    return QApplication::exec();
}
