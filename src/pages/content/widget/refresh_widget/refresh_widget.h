#pragma once

#include "utils/observable.h"

#include <QWidget>
#include <functional>

class QLabel;
class SvgIcon;

// The top bar's sync button: the refresh icon with "立即同步" while idle,
// whose tap runs the action; while a refresh runs, the running icon and
// "同步中...", with nothing to tap.
class Refresh : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 20;
    static inline const QString kIdleTip = QStringLiteral("立即同步");
    static inline const QString kRunningText = QStringLiteral("同步中...");

    Refresh(std::function<void()> onTap, Observable<bool>& running, QWidget* parent = nullptr);

    bool isRunning() const { return m_running; }
    SvgIcon* icon() const { return m_icon; }
    QLabel* label() const { return m_label; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void applyState(bool running);

    std::function<void()> m_onTap;
    SvgIcon* m_icon = nullptr;
    QLabel* m_label = nullptr;
    bool m_running = false;
};
