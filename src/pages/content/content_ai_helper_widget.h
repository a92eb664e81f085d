#pragma once

#include "pages/content/widget/ai_helper/ai_bottom_sheet.h"

#include <QPointer>
#include <QWidget>

class AiHelperContentWidget;
class QVariantAnimation;

// The AI pane's host at the right end of the notes page. In a window 750 px
// wide or more it slides the pane in and out beside the notes (200 ms); in a
// narrower one every "AppRightMenuExpand" opens the pane as a bottom sheet.
// Resizing the window across 750 moves an open pane between the two.
//
// Beside the notes: closed (not expanded, not built), opening and open
// (both), closing (built until the slide ends).
class ContentAiHelperWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideWindow = 750;
    static constexpr int kSlideMs = 200;
    // The empty box that slides while no pane is built.
    static constexpr int kEmptyWidth = 320;
    static inline const QString kEvent = QStringLiteral("AppRightMenuExpand");

    explicit ContentAiHelperWidget(QWidget* parent = nullptr);
    ~ContentAiHelperWidget() override;

    bool isExpanded() const { return m_expanded; }
    bool isBuilt() const { return m_built; }
    bool isSheetOpen() const { return m_sheetOpen; }
    // The side pane while it is built here.
    AiHelperContentWidget* pane() const;
    AiBottomSheet* sheet() const { return m_sheet; }
    QVariantAnimation* slideAnimation() const { return m_slide; }

    // What the toggle's announcement does (value: the toggle's new flag).
    void openMonitor(bool value);
    void onWindowResize(int windowWidth);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void watchWindow();
    int windowWidth() const;
    void build();
    void slideTo(bool expanded);
    void onSlideFinished();
    void applyFactor(double factor);
    void openSheet();
    int childWidth() const;

    bool m_expanded = false;
    bool m_built = false;
    bool m_sheetOpen = false;
    double m_factor = 0;
    QVariantAnimation* m_slide = nullptr;
    QPointer<AiBottomSheet> m_sheet;
    QPointer<QWidget> m_watched;
};
