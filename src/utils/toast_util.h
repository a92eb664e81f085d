#pragma once

#include <QString>
#include <functional>

// Top toasts, reachable from every layer. The window layer installs the
// presenter that draws them; until then (and in headless tests) a toast is
// logged and handed to whatever presenter a test installed.
class ToastUtil {
public:
    enum class Kind { success, error, warning, info };
    using Presenter = std::function<void(Kind, const QString&)>;

    static void showSuccess(const QString& text);
    static void showError(const QString& text);
    static void showWarning(const QString& text);
    static void showInfo(const QString& text);
    static void show(Kind kind, const QString& text);

    static void setPresenter(Presenter presenter);
};
