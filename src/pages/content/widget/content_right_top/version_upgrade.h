#pragma once

#include <QWidget>

// The upgrade badge: shown only while a newer version than the running one
// is known (Global::newVersion); a tap starts the update flow through
// VersionUpdateDialogManager. At the top bar's pill size it reads "升级"
// beside the icon; at any smaller size (the settings page's 20 x 20) it is
// the upgrade icon alone, filling the size it was given.
class VersionUpgrade : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{65, 26};
    static constexpr QSize kIconSize{20, 20};

    explicit VersionUpgrade(QWidget* parent = nullptr) : VersionUpgrade(kSize, parent) {}
    VersionUpgrade(QSize size, QWidget* parent = nullptr);

    // Whether the badge should show for the known versions.
    static bool updateAvailable();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // The release is the badge's too: inside the settings page's version row
    // it must not reach the row, which would start a second check.
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void follow();
    bool isPill() const { return width() > height() * 2; }
};
