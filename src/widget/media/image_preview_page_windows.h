#pragma once

#include "beans/media.h"
#include "media/preview_gallery.h"

#include <QJsonObject>
#include <QSizeF>
#include <QWidget>
#include <optional>

class PreviewGalleryView;
class QVariantAnimation;

// The page of the image-preview window, a process of its own: a white
// toolbar (previous, next, smaller, larger, rotate left) over the gallery of
// pictures. Its pictures come over the sub-window messenger from the main
// window (PreviewTransfer); "args2" of its start arguments is read too. The
// wheel zooms in steps of 0.06, the buttons in steps of 0.2, always within
// [0.1, 2.0]; a left rotation fits the window to the turned picture; a
// change of picture resets the rotation. Escape closes the window.
class ImagePreviewPageWindows : public QWidget {
    Q_OBJECT
public:
    static constexpr int kToolbarHeight = 30;
    static constexpr int kToolbarIndent = 70;
    static constexpr int kButtonGap = 10;
    static constexpr int kPageMs = 300;

    ImagePreviewPageWindows(int windowId, const QJsonObject& arguments, QWidget* parent = nullptr);

    int windowId() const { return m_windowId; }
    const QList<Media>& pictures() const;
    int startIndex() const { return m_startIndex; }
    int currentPage() const { return m_currentPage; }
    int quarterTurns() const;
    double zoomValue() const { return m_zoomValue; }
    std::optional<double> currentScale() const;
    // The gallery has arrived (from the arguments or the main window).
    bool hasGallery() const { return m_hasGallery; }
    PreviewGalleryView* gallery() const { return m_view; }
    QVariantAnimation* pageAnimation() const { return m_pageMotion; }
    QSizeF screenSize() const { return m_screen; }
    void setScreenSize(const QSizeF& screen);

    void setGallery(const QList<Media>& pictures, int startIndex);

    void goToPreviousPage();
    void goToNextPage();
    void zoomIn();
    void zoomOut();
    // Turns the picture 90 degrees to the left; `done` runs once it is turned
    // (a first turn measures the picture first).
    void rotateLeft(std::function<void()> done = {});

protected:
    void wheelEvent(QWheelEvent* event) override;
    // Escape closes the window, as it closes the video player.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildToolbar();
    void onWindowCall(const QVariant& argument);
    void onPosition(double position);
    void resetRotation();
    void turnWith(const QSizeF& measured);

    int m_windowId;
    PreviewGalleryView* m_view;
    QVariantAnimation* m_pageMotion;
    PreviewTransfer::Assembler m_transfer;
    bool m_hasGallery = false;
    int m_startIndex = 0;
    int m_currentPage = 0;
    double m_zoomValue = 1.0;
    std::optional<QSizeF> m_measured;
    QSizeF m_screen;
};
