#pragma once

#include "beans/content_bean.h"

#include <QUrl>
#include <QWidget>
#include <optional>

class QPainter;

// The place body of a location note: its title and address on one line
// each, over the map picture (260 x 80). A tap opens the place on the web
// map's marker page in the browser. The note list paints it without a
// widget (paint/height) and hit-tests it itself; the note viewer places
// the widget.
class LocationWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPictureWidth = 260;
    static constexpr int kPictureHeight = 80;
    static inline const QString kPicture = QStringLiteral("assets/ic_location.jpg");
    // The map service; the setting (PARVOK_MAP_HOST, or "map/host" of the
    // settings file) names another.
    static inline const QString kDefaultMapHost = QStringLiteral("https://uri.amap.com");

    struct Place {
        QString location;  // attr "location": two coordinates joined by ","
        QString title;     // attr "label" before its first ","
        QString address;   // attr "label" after it
    };

    explicit LocationWidget(const ContentBean& note, QWidget* parent = nullptr);

    // The place of a note; a "label" without "," is logged.
    static Place placeOf(const ContentBean& note);
    // The marker page of the place, or none when the location does not hold
    // two parts or the map host setting is not an http(s) address. The two
    // numbers are read as decimals (0 where unreadable) and written back as
    // numbers, so nothing of the note's text reaches the address.
    static std::optional<QUrl> markerUrl(const QString& location);
    // The map host in use: the setting when it is an http(s) address, else none.
    static std::optional<QUrl> mapHost();
    // Opens the marker page in the browser; a place without coordinates does nothing.
    static void open(const Place& place);

    static QSize bodySize();
    static void paint(QPainter* painter, const QRect& rect, const Place& place);

    const Place& place() const { return m_place; }
    QSize sizeHint() const override { return bodySize(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Place m_place;
};
