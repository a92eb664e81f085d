#pragma once

#include <QWidget>
#include <functional>

// Wraps a column of the page and turns every Ctrl+V pressed inside it (a
// press or its repeat) into picture paths: the clipboard's picture files,
// copied, or its bitmap as a ".png" (ClipboardPictures::take). The
// callback gets each new path. Text pastes are the editors' own.
class CustomKeyboardListener : public QWidget {
    Q_OBJECT
public:
    CustomKeyboardListener(QWidget* child, std::function<void(const QString& path)> callback,
                           QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_child;
    std::function<void(const QString&)> m_callback;
};
