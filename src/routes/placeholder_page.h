#pragma once

#include <QWidget>

class AppRouter;
struct RouteEntry;

// The page of a route whose page is not built yet: it names the page and the
// route, so navigation can be seen working.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const QString& pageName, const QString& location, QWidget* parent = nullptr);
    QString location() const { return m_location; }
    QString pageName() const { return m_pageName; }

private:
    QString m_pageName;
    QString m_location;
};

// Builds the page of a location. Building the login page sets routeNotifier
// to "/login" (and marks the login page shown); the home page, the notes
// page ContentPage, sets "/home".
// The sign-in page leaves through `router` once a sign-in succeeds.
class Pages {
public:
    static QWidget* build(const QString& location, QWidget* parent = nullptr, AppRouter* router = nullptr);
};
