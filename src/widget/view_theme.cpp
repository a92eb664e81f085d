#include "widget/view_theme.h"

#include "app/app_service.h"

#include <QApplication>
#include <QPalette>

namespace ViewTheme {

QStringList fontFamilies() { return {QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC")}; }

double textScale() { return textScaleNotifier.value(); }

QFont font(double px, QFont::Weight weight, bool fixedScale) {
    QFont f;
    f.setFamilies(fontFamilies());
    f.setPixelSize(qMax(1, qRound(px * (fixedScale ? 1.0 : textScale()))));
    f.setWeight(weight);
    return f;
}

void followTextScale(QObject* owner, std::function<void()> apply) {
    apply();
    textScaleNotifier.listen(owner, [apply](const double&) { apply(); });
}

void apply(QApplication& app) {
    QFont f = app.font();
    f.setFamilies(fontFamilies());
    app.setFont(f);
    QPalette p = app.palette();
    p.setColor(QPalette::Highlight, kSelection);
    p.setColor(QPalette::HighlightedText, kDark);
    app.setPalette(p);
}

}  // namespace ViewTheme
