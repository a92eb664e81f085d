#pragma once

#include <Qt>
#include <QString>
#include <QUrl>

#include <functional>

// The desktop's side of the shared Utils helpers: keys held down, the
// clipboard and the browser.
namespace Utils {
// Whether the key is held down now. Modifier keys are read from the
// system; other keys from the key-state tracker (KeyStateTracker).
bool isDownKeyWord(Qt::Key key);

// --- Clipboard and links ----------------------------------------------

// Puts the text on the clipboard, shows "复制成功" and reports copyText.
// Without a clipboard the failure is logged and nothing is shown.
void copyTextToClipboard(const QString& text);
// Opens an http or https link in the system browser ("www." gets
// "https://"). Anything else shows "请确认链接是否正确"; a link the system
// cannot open shows "打开遇到错误". Returns whether it was opened.
bool openUrl(const QString& text);
// The same for links the user did not type (a page of the service): a
// missing or unusable link is only logged.
bool openUrlQuietly(const QString& text);
// What opens a checked link; the default hands it to the desktop. nullptr
// restores the default (tests install a recorder).
using UrlOpener = std::function<bool(const QUrl&)>;
void setUrlOpener(UrlOpener opener);
}  // namespace Utils
