#pragma once

#include <QWidget>

class AiHelperContentWidget;

// The AI pane as a modal bottom sheet in a narrow window: a dim layer over
// the whole window and, at its bottom, the pane as wide as the window and
// 9/16 of its height (the standard sheet limit, which also bounds the
// content's 90 %). A click on the dim layer, Escape, or the pane's back
// button or title closes it; closed() tells the host whichever way it went.
class AiBottomSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHeightRatio = 9.0 / 16.0;

    explicit AiBottomSheet(QWidget* window);
    ~AiBottomSheet() override;

    AiHelperContentWidget* pane() const;
    QWidget* panel() const { return m_panel; }
    // Closes once; the sheet then goes.
    void dismiss();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place();

    QWidget* m_window;
    QWidget* m_panel = nullptr;
    bool m_closed = false;
};
