#pragma once

#include "pages/content/conten_right.h"

#include <QPointer>
#include <QWidget>

class ContentAiHelperWidget;
class ContentController;
class ContentLeft;
class ContentList;
struct SendResponseModel;

// The notes page at "/home": the tag pane, the centre column and the AI
// pane on a white panel. Its start opens the WebSocket channel and
// registers the page's controller unless one is registered; after its first
// frame it passes every version notice (a WebSocket reply of code 403,
// "httpUpdateVersion" from the HTTP client) to VersionUpdateDialogManager.
// Its end deletes the page controllers.
class ContentPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString kVersionEvent = QStringLiteral("httpUpdateVersion");

    explicit ContentPage(QWidget* parent = nullptr);
    ~ContentPage() override;

    ContentLeft* left() const { return m_left; }
    ContentRight* centre() const { return m_centre; }
    ContentAiHelperWidget* aiPane() const { return m_ai; }
    ContentList* list() const;

    // A version notice as the bus carries it: a map (or JSON object); anything else does nothing.
    void onListenUpdateVersion(const QVariant& notice);
    // A WebSocket reply that is neither a push nor 401.
    void onSocketCode(const SendResponseModel& reply);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void afterFirstFrame();

    QPointer<ContentController> m_controller;
    ContentLeft* m_left = nullptr;
    ContentRight* m_centre = nullptr;
    ContentAiHelperWidget* m_ai = nullptr;
    bool m_registeredHere = false;  // a controller this page registered gets its ready step
    bool m_firstFrameQueued = false;
    bool m_listening = false;
};
