/*
 * Shows the avatar and lets a click replace it. Displaying takes two asynchronous steps: load()
 * turns the stored path into a signed address, then downloads and decodes the picture. Changing
 * runs from pick() through the file dialog to upload(), which hands the new stored path to the
 * callback. The widget does not switch to that path itself, so the owner has to call
 * setAvatarPath() to show it. m_path and m_url tell which load is current, and late replies are
 * checked against them.
 */
#include "pages/setting/user_avatar_widget.h"

#include "config/model_creator.h"
#include "config/user_info_manager.h"
#include "connectivity/connectivity_manager.h"
#include "http/dio_manager.h"
#include "oss/signed_url.h"
#include "oss/upload_oss_helper.h"
#include "oss/upload_path_guard.h"
#include "point/log_point.h"
#include "utils/toast_util.h"
#include "widget/common/shapes.h"
#include "widget/dialog/file_select_helper.h"
#include "widget/image_widget.h"

#include "pages/setting/setting_resources.h"

#include <QFileInfo>
#include <QMouseEvent>

UserAvatarWidget::UserAvatarWidget(const QString& avatarPath, ChangeCallback onChange, QWidget* parent)
    : QWidget(parent), m_onChange(std::move(onChange)) {
    // Comes before the album icon is created below, so that the settings icons are registered by
    // then.
    initSettingResources();
    setObjectName(QStringLiteral("UserAvatarWidget"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // The circle takes its own size (the picture and its shadow); the album
    // icon overlaps its top right corner.
    m_image = new CircleImage(QPixmap(), kDiameter, this);
    m_image->move(0, 4);
    setFixedSize(m_image->width() + 6, m_image->height() + 4);
    // Neither child takes mouse events, so a click on the picture or on the icon reaches this
    // widget's own release handler.
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_album = ImageWidget::showSvg(QStringLiteral("assets/svg/ic_userAlbum.svg"), QColor(), 16, 16, {}, this);
    m_album->move(width() - 16, 0);
    m_album->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_album->hide();
    // The avatar of the current user record wins. The path given to the constructor is used only
    // when there is no record.
    const auto user = UserInfoManager::getUserInfo();
    load(user ? user->avatar : avatarPath);
}

// Tells whether a signed address is known, not whether a picture is visible: it turns true before
// the download ends and stays true if the download fails.
bool UserAvatarWidget::hasPicture() const { return !m_url.isEmpty(); }

void UserAvatarWidget::setAvatarPath(const QString& path) {
    if (path != m_path) load(path);
}

// Clears the old address and picture first, so the former avatar is not shown while the new one
// loads. setAvatarPath() skips an unchanged path, while calling this directly always starts again.
void UserAvatarWidget::load(const QString& path) {
    m_path = path;
    m_url.clear();
    m_image->setImage(QPixmap());
    SignedUrl::getOssUrl(path, this, [this, path](const QString& url) {
        if (path != m_path) return;  // a newer path is loading
        m_url = url;
        if (url.isEmpty()) return;  // no address: the empty picture
        DioManager::getInstance().download(url, this, [this, url](std::optional<QByteArray> bytes) {
            // Drops bytes that belong to an earlier address. A newer load() has cleared or
            // replaced m_url by then, so a slow old download cannot overwrite the newer picture.
            if (url != m_url) return;
            QPixmap image;
            // A failed download or undecodable bytes leave the pixmap null, which sets the empty
            // picture.
            if (bytes) image.loadFromData(*bytes);
            m_image->setImage(image);
        });
    });
}

void UserAvatarWidget::pick() {
    if (!ConnectivityManager::getInstance().isConnect()) {
        ToastUtil::showWaringToast(this, QStringLiteral("网络异常，请检查网络"));
        return;
    }
    LogPoint::logBurialPoint(QStringLiteral("310200001"));
    FileSelectHelper::onTapPickFromGallery(
        {QStringLiteral("png"), QStringLiteral("jpg")}, this,
        [this](std::optional<QStringList> files) {
            // No result, an empty list and an empty first name all end the pick without an upload.
            // Only the first file is used.
            if (!files || files->isEmpty() || files->first().isEmpty()) return;
            // The user chose it: the upload guard lets it leave.
            UploadPathGuard::allowPicked(files->first());
            upload(files->first());
        },
        false);
}

void UserAvatarWidget::upload(const QString& file) {
    Media media = ModelCreator::CreateMedia(file);
    media.size = QFileInfo(file).size();
    UploadOSSHelper::Options options;
    options.type = QStringLiteral("avatar-upload");
    UploadOSSHelper::getOssPaths(
        {media}, QStringLiteral("image"), this,
        [this](std::optional<QList<Media>> stored) {
            // A failed upload leaves the avatar as it was.
            if (!stored || stored->isEmpty() || stored->first().path.isEmpty()) return;
            // The true marks the change as an avatar change for the page's setUserInfo, whose
            // default is a nickname change.
            if (m_onChange) m_onChange(stored->first().path, true);
        },
        options);
}

void UserAvatarWidget::enterEvent(QEnterEvent* event) {
    m_hovering = true;
    m_album->show();
    // Keeps the icon above the circle, which it overlaps.
    m_album->raise();
    QWidget::enterEvent(event);
}

void UserAvatarWidget::leaveEvent(QEvent* event) {
    m_hovering = false;
    m_album->hide();
    QWidget::leaveEvent(event);
}

// Acts on release, so a press that is dragged off the widget before letting go does nothing.
void UserAvatarWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) pick();
}
