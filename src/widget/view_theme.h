#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>
#include <functional>

class QApplication;
class QObject;

// The look shared by every view of the main window: the font family with its
// fallback, the cursor and selection colours, and text sizes that follow the
// user's text scale (textScaleNotifier).
namespace ViewTheme {

inline const QColor kGreen{0x08, 0xB8, 0x60};      // accents, text cursor
inline const QColor kSelection{0xBD, 0xD8, 0xF5};  // text selection
inline const QColor kDark{0x08, 0x11, 0x31};       // default dark text
inline const QColor kGrey{0x99, 0x99, 0x99};
inline const QColor kRed{0xF5, 0x3F, 0x3F};

// "Microsoft YaHei" where installed, else the CJK face of the Noto family.
QStringList fontFamilies();

// The current text scale (one of the steps of AppService).
double textScale();

// A font of `px` logical pixels, times the text scale unless `fixedScale`.
QFont font(double px, QFont::Weight weight = QFont::Normal, bool fixedScale = false);

// Runs `apply` now and again on every change of the text scale while
// `owner` lives: views re-set their fonts and sizes there.
void followTextScale(QObject* owner, std::function<void()> apply);

// The application-wide font and palette (selection colour); called once by
// the application root.
void apply(QApplication& app);

}  // namespace ViewTheme
