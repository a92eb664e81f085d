#pragma once

#include "beans/content_bean.h"
#include "pages/content/widget/card/custom_card.h"

#include <QRect>
#include <QSize>
#include <QString>

class GetVideoVoiceHelper;
class QPainter;
class QWidget;

// The extraction strip under a card's text, painted by the list's delegate
// like the rest of the card: the running card (spinner, "内容提取中..." and
// a cancel icon) or the failed strip ("内容提取失败", "点击重新提取" and a
// close icon). A closed strip stays closed for the note for good.
class ExtractContent {
public:
    enum class State { none, running, failed };
    // The tappable parts of a strip.
    enum class Part { none, cancel, retry, dismiss };

    static constexpr QSize kRunningSize{160, 110};
    static constexpr int kCloseIcon = 12;
    static constexpr int kCorner = 6;
    static inline const QString kRunningText = QStringLiteral("内容提取中...");
    static inline const QString kFailedText = QStringLiteral("内容提取失败");
    static inline const QString kRetryText = QStringLiteral("点击重新提取");
    static inline const QString kConfirmTitle = QStringLiteral("提示");
    static inline const QString kConfirmText = QStringLiteral("确定要取消提取内容吗？");

    // Which strip the note shows.
    static State extractWidget(const ContentBean& note);
    // Its size in a body `width` pixels wide; empty when it shows nothing.
    static QSize size(const ContentBean& note, int width);
    static void paint(QPainter& painter, const ContentBean& note, const QRect& rect);

    // The part of the strip at `rect` under `point`.
    static Part partAt(const ContentBean& note, const QRect& rect, QPoint point);
    // The same on a laid-out card; none where the card shows no strip.
    static Part partAt(const ContentBean& note, const CustomCard::Geometry& card, QPoint point);
    // Runs the part: the cancel asks first (_showAffirmDialog), the retry
    // asks the server again, the close icon closes the strip. `context` is
    // the view the card stands in.
    static void tap(const ContentBean& note, Part part, QWidget* context);
    static void _showAffirmDialog(const ContentBean& note, QWidget* context);

    // The notes page's extraction steps; null without a page.
    static GetVideoVoiceHelper* helper();
};
