#pragma once

#include "widget/overlay_host.h"

#include <functional>

class CustomLinearProgressIndicator;
class QLabel;
class TextButton;
class WindowButtons;

// The download in progress: the window's caption buttons (the window can
// still be minimised or closed) over a centred box half the window wide
// with "正在更新", the progress bar that follows "sysUpdata" and the
// fallback link to the service's download page. A click outside does
// nothing; "updatapError" closes it. Opening it runs `onOpen` (the download).
// Once the attempt has ended with no installer starting, `offerClose` shows
// "关闭" under the link, which closes it and runs `onClose`: the user is
// never left before a dialog that waits for nothing.
class UpdatingDialog : public OverlayRoute {
    Q_OBJECT
public:
    static inline const QString kFallbackText =
        QStringLiteral("更新过程如有问题请点击此处，跳转官网下载最新安装包");

    struct Options {
        std::function<void()> onOpen;
        std::function<void()> onFallback;
        std::function<void()> onClose;
    };
    static inline const QString kCloseText = QStringLiteral("关闭");

    UpdatingDialog(OverlayHost* host, Options options);
    ~UpdatingDialog() override;

    // Inserts and shows it, listens to "updatapError", then runs onOpen.
    void start();

    QWidget* box() const { return m_box; }
    CustomLinearProgressIndicator* progress() const { return m_progress; }
    QLabel* fallbackLink() const { return m_link; }
    TextButton* closeButton() const { return m_close; }  // hidden until offered
    void offerClose();
    WindowButtons* windowButtons() const { return m_buttons; }
    // The fallback link's click.
    void openFallback();

protected:
    void layoutContent() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setLinkHovered(bool hovered);
    void closeByButton();
    void stopListening();

    Options m_options;
    WindowButtons* m_buttons;
    QWidget* m_box;
    CustomLinearProgressIndicator* m_progress;
    QLabel* m_link;
    TextButton* m_close;
    bool m_stopped = false;
};
