#pragma once

#include <QWidget>

class QLabel;

// The strip of the notes page while offline.
class NoNetWorkWidget : public QWidget {
    Q_OBJECT
public:
    static QString message();
    explicit NoNetWorkWidget(QWidget* parent = nullptr);

private:
    QLabel* m_text;
};

// The shared empty state: the no-data picture and "暂无数据", centred.
class EmptyView : public QWidget {
    Q_OBJECT
public:
    explicit EmptyView(QWidget* parent = nullptr);
    QLabel* label() const { return m_text; }

private:
    QLabel* m_text;
};
