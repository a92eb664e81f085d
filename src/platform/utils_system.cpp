/*
 * Reads held keys, fills the clipboard and opens web links, with a check for a GUI application
 * before the clipboard, modifier or desktop calls. Both link functions share openWebLink, which
 * checks the text with webLink, hands the URL to the installed opener or else to the desktop, and
 * reports a failure through the callback it was given. They differ only in that callback: one
 * shows a toast, the other writes to the log.
 */
#include "platform/utils_system.h"

#include "point/send_point_manager.h"
#include "utils/key_state_tracker.h"
#include "utils/log_utils.h"
#include "utils/toast_util.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace {
bool hasGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

bool openWithDesktop(const QUrl& url) { return hasGuiApplication() && QDesktopServices::openUrl(url); }

// One opener for the whole process, created empty on first use; an empty function means that the
// desktop opens the link.
Utils::UrlOpener& urlOpener() {
    static Utils::UrlOpener opener;
    return opener;
}

// The link to open, or an invalid URL when the text is no http(s) link.
QUrl webLink(QString text) {
    text = text.trimmed();
    if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) text.prepend(QStringLiteral("https://"));
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The host is tested separately because a URL can carry an accepted scheme and still name no
    // server.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return QUrl();
    return url;
}
}  // namespace

void Utils::copyTextToClipboard(const QString& text) {
    QClipboard* clipboard = hasGuiApplication() ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard) {
        LogUtils::e(QStringLiteral("copyTextToClipboard=======>no clipboard"));
        return;
    }
    clipboard->setText(text);
    ToastUtil::showSuccess(QStringLiteral("复制成功"));
    SendPointManager::instance().sendPointActionType(PointActionType::copyText);
}

namespace {
// Opens a checked web link; `failed` hears why it did not open.
bool openWebLink(const QString& text, const std::function<void(const QString& why)>& failed) {
    const QUrl url = webLink(text);
    if (!url.isValid()) {
        failed(QStringLiteral("请确认链接是否正确"));
        return false;
    }
    const bool opened = urlOpener() ? urlOpener()(url) : openWithDesktop(url);
    if (!opened) failed(QStringLiteral("打开遇到错误"));
    return opened;
}
}  // namespace

bool Utils::openUrl(const QString& text) {
    return openWebLink(text, [](const QString& why) { ToastUtil::showError(why); });
}

bool Utils::openUrlQuietly(const QString& text) {
    // Capturing text by reference works because openWebLink calls the callback before it returns
    // and does not keep it.
    return openWebLink(text, [&text](const QString& why) { LogUtils::e(QStringLiteral("openUrl ") + text + QStringLiteral(": ") + why); });
}

void Utils::setUrlOpener(UrlOpener opener) { urlOpener() = std::move(opener); }

bool Utils::isDownKeyWord(Qt::Key key) {
    Qt::KeyboardModifier modifier = Qt::NoModifier;
    switch (key) {
    case Qt::Key_Control: modifier = Qt::ControlModifier; break;
    case Qt::Key_Shift: modifier = Qt::ShiftModifier; break;
    case Qt::Key_Alt: modifier = Qt::AltModifier; break;
    case Qt::Key_Meta: modifier = Qt::MetaModifier; break;
    default: break;
    }
    // A modifier counts as held when either source says so: if the system does not report it, the
    // tracker is still asked.
    if (modifier != Qt::NoModifier && hasGuiApplication() && QGuiApplication::queryKeyboardModifiers().testFlag(modifier))
        return true;
    return KeyStateTracker::instance().isDown(key);
}
