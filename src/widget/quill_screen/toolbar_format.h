#pragma once

#include <QList>
#include <QString>
#include <utility>

class QuillController;

// The six buttons of the formatting toolbar, in the order of the bar and of
// its "more" menu.
enum class ToolbarButtonType { bold, underline, highlight, ul, ol, check };

struct ToolbarButtonInfo {
    QString label;
    QString iconOff;
    QString iconOn;
};

// What each toolbar button shows and which format it applies to a
// controller's selection. No view: the toolbar and the tests use the same
// rules.
class ToolbarFormat {
public:
    ToolbarFormat() = delete;

    static constexpr int kButtonNeed = 30;  // a button and its gap
    static constexpr int kLastNeed = 28;    // the last button has no gap
    static constexpr int kMoreNeed = 28;    // the "more" button
    static inline const QString kHighlightColor = QStringLiteral("#FFEBF338");

    static const QList<ToolbarButtonType>& allButtons();
    static ToolbarButtonInfo info(ToolbarButtonType type);

    // The buttons that stand in the bar and those that go to the "more"
    // menu, for the width the bar gets. A button that does not fit goes to
    // the menu and the walk goes on, since a later, narrower one may fit;
    // when the menu is needed and no room is left for its button, the bar's
    // last button moves to the front of the menu.
    static std::pair<QList<ToolbarButtonType>, QList<ToolbarButtonType>> splitButtons(int width);

    // Whether the selection has the button's format: every character of a
    // range (the character before a collapsed caret) has the inline
    // attribute, or every line the selection touches has the list kind.
    static bool isOn(const QuillController& controller, ToolbarButtonType type);
    // Whether the selection has a background other than white.
    static bool isHighlighted(const QuillController& controller);
    // Sets the format on the selection, or removes it when the selection
    // has it already (for highlight: when `highlightOn` says so).
    static void toggle(QuillController& controller, ToolbarButtonType type, bool highlightOn = false);
};
