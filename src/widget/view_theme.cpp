#include "widget/view_theme.h"

#include "app/app_service.h"

#include <QApplication>
#include <QPalette>

namespace ViewTheme {

namespace {
// The window's one scroll-bar look, 6 px wide (or high).
const QString kScrollBarStyle = QStringLiteral(
    "QScrollBar:vertical{width:6px;background:transparent;margin:0;border:none}"
    "QScrollBar:horizontal{height:6px;background:transparent;margin:0;border:none}"
    "QScrollBar::handle:vertical{background:#D4D4D4;border-radius:3px;min-height:24px}"
    "QScrollBar::handle:horizontal{background:#D4D4D4;border-radius:3px;min-width:24px}"
    "QScrollBar::handle:hover{background:#BDBDBD}"
    "QScrollBar::add-line,QScrollBar::sub-line{width:0;height:0;border:none;background:none}"
    "QScrollBar::add-page,QScrollBar::sub-page{background:none}");
}  // namespace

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
    // One scroll bar for the whole window: thin, no arrow buttons, a rounded
    // grey handle on a clear track. Areas show it only while their content
    // overflows (Qt's "as needed"), so nothing draws an empty strip.
    if (!app.styleSheet().contains(kScrollBarStyle)) app.setStyleSheet(app.styleSheet() + kScrollBarStyle);
}

}  // namespace ViewTheme
