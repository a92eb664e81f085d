/*
 * Routes toasts to whichever presenter is installed and logs them when there is none. The
 * ToastUtil calls all end in present(), the owner-bound ones after a check that the owner still
 * exists. ToastExt has a separate presenter and a completion callback. The presenters are
 * process-wide state without locking.
 */
#include "utils/toast_util.h"

#include "utils/log_utils.h"

namespace {
// A local static is built on first use, so a presenter can be installed during static
// initialisation of another file.
ToastUtil::Presenter& presenter() {
    static ToastUtil::Presenter p;
    return p;
}
ToastUtil::OwnedPresenter& ownedPresenter() {
    static ToastUtil::OwnedPresenter p;
    return p;
}
ToastExt::Presenter& extPresenter() {
    static ToastExt::Presenter p;
    return p;
}
}  // namespace

QString ToastUtil::infoText() { return QStringLiteral("请填写所有信息后再点完成"); }

void ToastUtil::showSuccess(const QString& text) { show(Kind::success, text); }
void ToastUtil::showError(const QString& text) { show(Kind::error, text); }
void ToastUtil::showWarning(const QString& text) { show(Kind::warning, text); }
void ToastUtil::showInfo(const QString& text) { show(Kind::info, text); }
void ToastUtil::show(Kind kind, const QString& text) { present(kind, text, nullptr); }

void ToastUtil::showSuccessToast(QObject* owner, const QString& text) { showTopToast(owner, Kind::success, text); }
void ToastUtil::showErrorToast(QObject* owner, const QString& text) { showTopToast(owner, Kind::error, text); }
void ToastUtil::showWaringToast(QObject* owner, const QString& text) { showTopToast(owner, Kind::warning, text); }
void ToastUtil::showInfoToast(QObject* owner) { showTopToast(owner, Kind::info, infoText()); }

void ToastUtil::showTopToast(QObject* owner, Kind kind, const QString& text) {
    if (!owner) {
        LogUtils::d(QStringLiteral("toast dropped, its owner is gone: ") + text);
        return;
    }
    present(kind, text, owner);
}

void ToastUtil::present(Kind kind, const QString& text, QObject* owner) {
    // Only one presenter gets the toast. The plain one is asked first and is not told the owner.
    if (presenter()) {
        presenter()(kind, text);
    } else if (ownedPresenter()) {
        ownedPresenter()(kind, text, owner);
    } else {
        LogUtils::i(QStringLiteral("toast: ") + text);
    }
}

// Setting an empty function uninstalls the presenter, and present() moves on to the next choice.
void ToastUtil::setPresenter(Presenter p) { presenter() = std::move(p); }
void ToastUtil::setOwnedPresenter(OwnedPresenter p) { ownedPresenter() = std::move(p); }

void ToastExt::toast(const QString& text, QObject* context, Completion<QString> done) {
    if (text.isEmpty()) {
        if (done) done(QStringLiteral("toast msg not null"));
        return;
    }
    if (extPresenter()) {
        // From here the presenter holds `done` and has to run it; it is not called again below.
        extPresenter()(text, context, std::move(done));
        return;
    }
    LogUtils::i(QStringLiteral("toast: ") + text);
    // With nothing on screen to wait for, completion is reported at once, with an empty error, so
    // callers chained on it continue without a window.
    if (done) done(QString());
}

void ToastExt::setPresenter(Presenter p) { extPresenter() = std::move(p); }
