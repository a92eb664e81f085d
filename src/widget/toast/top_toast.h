#pragma once

#include "utils/toast_util.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QVariantAnimation;
class OverlayHost;
class SvgIcon;

// One top toast: the full width of the overlay at its top inset, the icon and
// text centred on a white box. It slides down from one own height above its
// place over 300 ms and is removed 2 s after it appeared. Toasts do not queue:
// those shown within 2 s lie on top of each other at the same place.
class TopToast : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDisplayMs = 2000;
    static constexpr int kSlideMs = 300;

    TopToast(OverlayHost* host, const QString& text, const QString& iconAsset);

    QString text() const;
    QString iconAsset() const { return m_icon; }
    // The place the slide ends at (window coordinates).
    int restingTop() const;
    QVariantAnimation* slideAnimation() const { return m_slide; }
    QWidget* box() const { return m_box; }

    // The icon asset of each kind.
    static QString iconFor(ToastUtil::Kind kind);

private:
    void relayout();

    QPointer<OverlayHost> m_host;
    QString m_icon;
    QWidget* m_box;
    QLabel* m_label;
    SvgIcon* m_iconView;
    QVariantAnimation* m_slide;
    double m_progress = 0.0;
};

// The short toast of the loading overlay (ToastExt::toast): white text on a
// dark box in the middle of the window, for 2 s. A new one replaces the one
// on show, whose wait then ends.
class LoadingToast : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDisplayMs = 2000;
    LoadingToast(OverlayHost* host, const QString& text);
    ~LoadingToast() override;
    QString text() const;
    void onGone(std::function<void()> fn) { m_onGone = std::move(fn); }

private:
    void relayout();
    QPointer<OverlayHost> m_host;
    QLabel* m_label;
    std::function<void()> m_onGone;
};

namespace ToastOverlay {
// Shows a top toast on `host`; returns it (owned by the window).
TopToast* showTopToast(OverlayHost* host, ToastUtil::Kind kind, const QString& text);
LoadingToast* showLoadingToast(OverlayHost* host, const QString& text);
// Makes these views the presenters of ToastUtil and ToastExt. A toast goes
// to the window of its owner when the owner is a view, else to the primary
// host; with no host it is logged.
void install();
}  // namespace ToastOverlay
