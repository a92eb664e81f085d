#pragma once

#include "widget/overlay_host.h"

// The customer-service card of the sign-in page: the close icon, "微信扫码联系客服",
// the QR code and "24小时客服专业在线" on a white card. Any tap closes it.
class ContactUs : public OverlayRoute {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 190;
    static constexpr int kCodeSize = 135;
    static inline const QString kCodePicture = QStringLiteral("assets/ic_talk_us.jpg");
    explicit ContactUs(OverlayHost* host);
    static ContactUs* show(QWidget* context);
    QWidget* card() const { return m_card; }

protected:
    void layoutContent() override;

private:
    QWidget* m_card;
};
