#pragma once

#include "utils/event_bus.h"

#include <QWidget>

class QVariantAnimation;

// The extraction-in-progress spinner: a green arc on a white track (3 px)
// that also turns a full circle every 20 s.
class CustomCircularProgressIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTurnMs = 20000;
    explicit CustomCircularProgressIndicator(QWidget* parent = nullptr);
    QVariantAnimation* animation() const { return m_anim; }
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* m_anim;
    double m_phase = 0.0;
};

// The download bar of the update dialog: follows the fraction announced under
// its event name ("sysUpdata") until it ends.
class CustomLinearProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit CustomLinearProgressIndicator(const QString& eventName = QStringLiteral("sysUpdata"),
                                           QWidget* parent = nullptr);
    ~CustomLinearProgressIndicator() override;
    double fraction() const { return m_fraction; }
    QSize sizeHint() const override { return {200, 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_event;
    EventBus::Token m_token;
    double m_fraction = 0.0;
};
