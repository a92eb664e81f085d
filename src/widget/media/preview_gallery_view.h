#pragma once

#include "beans/media.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QWidget>
#include <optional>

class QVariantAnimation;

// The picture area of the image-preview window: one page per picture side
// by side, the current one centred at its scale and rotation (the others
// fitted), with a 20 px progress ring while a picture loads and the failure
// picture when it cannot be had. A picture larger than the view can be
// dragged. Over the left and right edges (10 px in, 60 px wide, full
// height) hover zones show the previous and next arrows, except on the
// first and the last picture; a click in a zone asks for that page.
//
// Pictures are loaded from their url (a link with 3 retries 100 ms apart,
// or a local file; nothing else) and kept under their id.
class PreviewGalleryView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kZoneWidth = 60;
    static constexpr int kZoneInset = 10;
    static constexpr int kArrowSize = 56;
    static constexpr int kRingSize = 20;
    static constexpr int kRetries = 3;
    static constexpr int kRetryDelayMs = 100;

    explicit PreviewGalleryView(QWidget* parent = nullptr);

    void setPictures(const QList<Media>& pictures);
    const QList<Media>& pictures() const { return m_pictures; }
    // The page position: whole numbers are pages, values between them a move.
    void setPosition(double position);
    double position() const { return m_position; }
    int currentPage() const;

    // The scale the user chose (none: the picture fits the view); shown
    // within the view's range for the picture.
    void setScale(std::optional<double> scale);
    // The current picture's scale as shown; none until it has loaded.
    std::optional<double> currentScale() const;
    void setQuarterTurns(int quarterTurns);
    int quarterTurns() const { return m_turns; }

    // The current picture's decoded size, when it has loaded.
    std::optional<QSize> loadedSize(int page) const;
    bool previousArrowShown() const;
    bool nextArrowShown() const;
    QRect previousZone() const;
    QRect nextZone() const;
    // Whether the page's picture could not be had.
    bool isFailed(int page) const;

Q_SIGNALS:
    void previousRequested();
    void nextRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString keyOf(int page) const;
    void request(int page);
    void paintPage(QPainter& painter, int page, double x);
    double shownScale(int page) const;
    QSizeF turnedSize(int page) const;
    void clampOffset();
    void updateSpinner();

    QList<Media> m_pictures;
    double m_position = 0;
    std::optional<double> m_scale;
    int m_turns = 0;
    QPointF m_offset;  // drag of the current picture from the centre
    std::optional<QPoint> m_dragFrom;
    QPoint m_pressAt;
    bool m_hoverPrevious = false;
    bool m_hoverNext = false;
    QVariantAnimation* m_spin;
};
