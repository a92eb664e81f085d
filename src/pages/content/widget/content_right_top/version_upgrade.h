#pragma once

#include <QWidget>

// The upgrade badge, 65 x 26: shown only while a newer version than the
// running one is known (Global::newVersion); a tap starts the update flow
// through VersionUpdateDialogManager.
class VersionUpgrade : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{65, 26};

    explicit VersionUpgrade(QWidget* parent = nullptr);

    // Whether the badge should show for the known versions.
    static bool updateAvailable();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void follow();
};
