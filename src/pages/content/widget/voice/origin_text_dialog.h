#pragma once

#include "beans/content_bean.h"
#include "widget/overlay_host.h"

#include <QSize>
#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;
class QTextEdit;
class SvgIcon;
class TextButton;

// "原文": the transcript of a polished voice note as it was before the
// polish, in a centred dialog of at most 680 × 400. The text is the note's
// voiceConvertText; a note without it gets its recording transcribed once
// (AsrUtil) and the result kept in the note's row, so the next dialog shows
// it at once.
class OriginTextDialog : public OverlayRoute {
    Q_OBJECT
public:
    static constexpr QSize kMaxSize{680, 400};
    static inline const QString kTitle = QStringLiteral("原文");
    static inline const QString kLoadFailed = QStringLiteral("加载失败，点击重试");
    static inline const QString kLoading = QStringLiteral("加载中，请稍后");
    static inline const QString kCopied = QStringLiteral("已复制");

    enum class State { waiting, failed, done };

    // Opens the dialog over the window of `context`; nullptr without one.
    static OriginTextDialog* show(QWidget* context, const ContentBean& note);
    OriginTextDialog(OverlayHost* host, ContentBean note);

    // The text of the note: its voiceConvertText, nothing without a
    // recording, else the recording's transcript (stored, even when there
    // is none). Fails (nullopt in `failed`) for a note that is neither
    // "voice" nor "audio". `done` is dropped once `context` is gone; a
    // transcript that comes after that is still stored.
    static void getText(ContentBean note, QObject* context,
                        std::function<void(bool ok, std::optional<QString> text)> done);

    State state() const { return m_state; }
    // The text shown, once there is one.
    std::optional<QString> shownText() const { return m_text; }
    void retry();
    void onCopyTap();

    QWidget* box() const { return m_box; }
    QWidget* retryButton() const { return m_retry; }
    QTextEdit* textView() const { return m_view; }
    TextButton* copyButton() const { return m_copy; }

protected:
    void layoutContent() override;

private:
    QWidget* header();
    QWidget* loadingWidget();
    QWidget* makeRetryButton();
    void show(State state);

    ContentBean m_note;
    State m_state = State::waiting;
    std::optional<QString> m_text;
    int m_run = 0;  // only the latest getText may fill the dialog
    QWidget* m_box = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_retry = nullptr;
    QTextEdit* m_view = nullptr;
    TextButton* m_copy = nullptr;
};
