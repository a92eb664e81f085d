#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class AppTimer;
class ContentController;
class QLineEdit;
class SearchClearButton;
class ShowMenuWidget;

// The search field at the top of the left pane, with its history overlay.
// The field edits ContentController's search text directly; Enter searches
// the current view and records the text, a history row searches again, and
// the clear button goes back to the unfiltered list. The view and the tag
// stay as they are throughout.
class SearchInput : public QWidget {
    Q_OBJECT
public:
    // How long the history stays after the field lost the focus, so that a
    // press on a row still reaches it.
    static constexpr int kHideDelayMs = 100;
    static constexpr double kClearOpacity = 0.2;
    static constexpr double kClearPressedOpacity = 0.1;

    explicit SearchInput(QWidget* parent = nullptr);
    ~SearchInput() override;

    QLineEdit* field() const { return m_field; }
    SearchClearButton* clearButton() const { return m_clear; }
    // The history overlay while it is shown, else null.
    ShowMenuWidget* historyOverlay() const;
    bool isShowClear() const { return m_showClear; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ContentController* controller();
    void onFocusIn();
    void onFocusOut();
    void onSubmit();
    void onHistoryPick(const QString& text);
    void onClearHistory();
    void onClearTap();
    void setShowClear(bool on);
    void showHistory();
    void removeHistory();
    void cancelPendingHide();
    // Back to the first page of the current view and tag with the present
    // search text.
    void searchAgain();

    QPointer<ContentController> m_controller;
    QLineEdit* m_field;
    SearchClearButton* m_clear;
    QPointer<ShowMenuWidget> m_overlay;
    std::unique_ptr<AppTimer> m_hideTimer;
    bool m_showClear = false;
};

// The clear button behind the field: a small dark disc under a white cross.
// The disc is lighter while pressed; a tap runs the action.
class SearchClearButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 16;
    SearchClearButton(std::function<void()> onTap, QWidget* parent = nullptr);

    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::function<void()> m_onTap;
    double m_opacity;
    bool m_pressed = false;
};
