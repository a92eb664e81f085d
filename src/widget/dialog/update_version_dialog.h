#pragma once

#include "widget/overlay_host.h"

#include <QStringList>
#include <functional>

class QLabel;
class TextButton;

// The update offer: a 450 x 480 box with the offered and the running
// version, the change lines behind green dots and the buttons. A forced
// offer has "立即升级" alone, centred; otherwise "暂不升级" (grey) stands at
// the left. Neither a click outside nor Escape closes it. Each button closes
// the dialog and then runs its action.
class UpdateVersionDialog : public OverlayRoute {
    Q_OBJECT
public:
    static constexpr QSize kBoxSize{450, 480};

    struct Options {
        QString latestVersion;
        QString currentVersion;
        QStringList lines;
        bool forced = false;
        std::function<void()> onUpgrade;
        std::function<void()> onLater;
    };

    UpdateVersionDialog(OverlayHost* host, Options options);

    QWidget* box() const { return m_box; }
    TextButton* upgradeButton() const { return m_upgrade; }
    TextButton* laterButton() const { return m_later; }  // hidden for a forced offer
    QStringList shownLines() const;

protected:
    void layoutContent() override;

private:
    QWidget* buildHeader();
    QWidget* buildLines();
    QWidget* buildButtons();
    void upgrade();
    void later();

    Options m_options;
    QWidget* m_box;
    QList<QLabel*> m_lineLabels;
    TextButton* m_upgrade = nullptr;
    TextButton* m_later = nullptr;
};
