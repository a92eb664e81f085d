#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class CircleImage;
class SvgIcon;

// The avatar control of the settings page: the user's avatar as a small
// circle, the album icon at its top right while hovered; a click (online)
// picks one png or jpg picture, uploads it as an avatar and hands the stored
// path to the change callback. Offline it warns "网络异常，请检查网络".
class UserAvatarWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDiameter = 44;
    // pathUrl, updataAvatar: the page's setUserInfo.
    using ChangeCallback = std::function<void(const QString& pathUrl, bool updataAvatar)>;

    UserAvatarWidget(const QString& avatarPath, ChangeCallback onChange, QWidget* parent = nullptr);

    // Loads the signed address again when the path differs from the last one.
    void setAvatarPath(const QString& path);
    QString avatarPath() const { return m_path; }
    QString signedUrl() const { return m_url; }
    bool isHovering() const { return m_hovering; }
    bool hasPicture() const;
    // What a click does.
    void pick();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void load(const QString& path);
    void upload(const QString& file);

    ChangeCallback m_onChange;
    CircleImage* m_image;
    SvgIcon* m_album;
    bool m_hovering = false;
    QString m_path;
    QString m_url;
};
