#pragma once

#include "utils/async.h"

#include <QObject>
#include <QString>
#include <functional>

// Top toasts, reachable from every layer. The window layer installs the
// presenter that draws them; until then (and in headless tests) a toast is
// logged and handed to whatever presenter a test installed.
//
// The *Toast forms take the object the toast belongs to (a view, a page
// controller): a null owner means the owner is gone, and the toast is
// dropped, so a late completion never reports into a closed page. Pass a
// QPointer's value, never a raw pointer that may dangle. The short forms
// belong to the main window.
class ToastUtil {
public:
    enum class Kind { success, error, warning, info };
    using Presenter = std::function<void(Kind, const QString&)>;
    // Told the owner as well (nullptr: the main window).
    using OwnedPresenter = std::function<void(Kind, const QString&, QObject* owner)>;

    // The one text of the info toast.
    static QString infoText();

    static void showSuccess(const QString& text);
    static void showError(const QString& text);
    static void showWarning(const QString& text);
    static void showInfo(const QString& text);
    static void show(Kind kind, const QString& text);

    static void showSuccessToast(QObject* owner, const QString& text);
    static void showErrorToast(QObject* owner, const QString& text);
    static void showWaringToast(QObject* owner, const QString& text);
    static void showInfoToast(QObject* owner);
    static void showTopToast(QObject* owner, Kind kind, const QString& text);

    // A presenter set here wins over an owned presenter (tests capture toasts).
    static void setPresenter(Presenter presenter);
    static void setOwnedPresenter(OwnedPresenter presenter);

private:
    static void present(Kind kind, const QString& text, QObject* owner);
};

// The short toast of the loading overlay, with that overlay's own look and
// display time.
class ToastExt {
public:
    // Shows `text`; `done` runs when the toast has gone, with an empty error,
    // or at once with "toast msg not null" when the text is empty (nothing is
    // shown then). `done` is dropped when `context` is destroyed first.
    using Presenter = std::function<void(const QString& text, QObject* context, Completion<QString> done)>;
    static void toast(const QString& text, QObject* context = nullptr, Completion<QString> done = {});
    static void setPresenter(Presenter presenter);
};
