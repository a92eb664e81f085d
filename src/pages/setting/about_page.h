#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QGridLayout;

// The settings about page: only its title (the settings row opens the
// service's web page instead).
class AboutPage : public QWidget {
    Q_OBJECT
public:
    explicit AboutPage(QWidget* parent = nullptr);
};

// Where the other clients are downloaded: the QR panels of the phone apps
// and the application stores, wrapped to the window's width.
class AboutParvok : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 284;
    static constexpr int kPanelHeight = 194;
    static constexpr int kGap = 10;
    static constexpr int kLogoWidth = 140;

    explicit AboutParvok(QWidget* parent = nullptr);

    // The content width for a window width; below the narrowest step the
    // current one is kept.
    static int contentWidthFor(int windowWidth, int current);
    int contentWidth() const { return m_contentWidth; }
    // QR panels per row for the current content width.
    int panelsPerRow() const;
    // Reads the window's width again (after the first frame and on resizes).
    void didChangeWidth();
    // The picture of one of the page's assets, drawn here.
    static QPixmap picture(const QString& asset);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void relayout();

    int m_contentWidth = 0;
    QWidget* m_content;
    QGridLayout* m_panels;
    QGridLayout* m_logos;
    QList<QWidget*> m_panelViews;
    QList<QWidget*> m_logoViews;
    QPointer<QWidget> m_watchedWindow;
};
