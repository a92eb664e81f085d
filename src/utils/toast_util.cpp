#include "utils/toast_util.h"

#include "utils/log_utils.h"

namespace {
ToastUtil::Presenter& presenter() {
    static ToastUtil::Presenter p;
    return p;
}
}  // namespace

void ToastUtil::showSuccess(const QString& text) { show(Kind::success, text); }
void ToastUtil::showError(const QString& text) { show(Kind::error, text); }
void ToastUtil::showWarning(const QString& text) { show(Kind::warning, text); }
void ToastUtil::showInfo(const QString& text) { show(Kind::info, text); }

void ToastUtil::show(Kind kind, const QString& text) {
    if (presenter()) {
        presenter()(kind, text);
    } else {
        LogUtils::i(QStringLiteral("toast: ") + text);
    }
}

void ToastUtil::setPresenter(Presenter p) { presenter() = std::move(p); }
