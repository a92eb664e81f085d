#pragma once

#include "beans/content_bean.h"
#include "pages/content/widget/voice/voice_container_widegt.h"
#include "socket/socket_manager_util.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class AppTimer;
class QPainter;
class QTextDocument;
class QWidget;

// The voice cards painted by a list: what each card keeps (whether its
// transcript shows or is unfolded), what a tap on it does, the AI polish
// of its transcript and the resumption of an interrupted one. A card is
// "shown" from its first paint until the list forgets its cards (a list
// built anew) or the note leaves the page's list; a polish reply for a card
// no longer shown is dropped, and the stored state 1 makes the next card
// showing the note send it again, 2 s after its first frame.
class VoiceCards : public QObject {
    Q_OBJECT
public:
    static constexpr int kResumeMs = 2000;
    static inline const QString kNoFileId = QStringLiteral("状态异常，请稍后重试");

    // Every one may be missing; a missing one makes its control do nothing.
    struct Callbacks {
        std::function<void(const ContentBean& note, int seconds)> onPlay;
        std::function<void(const ContentBean& note, const ContentBean& edited)> onEditSave;
        std::function<void(const ContentBean& note)> onEditCancel;
        std::function<void(const ContentBean& note)> onConvert;
    };
    // The notes list's: playback through the page's controller, the editor
    // through the list's controller, converting again debounced per note.
    static Callbacks listCallbacks();

    // Sends one polish request; the reply goes to `done` (dropped once
    // `context` is gone).
    using Sender = std::function<void(const QJsonObject& request, const QString& fileId, QObject* context,
                                      SocketManagerUtil::Callback done)>;

    // The registry's, made on first use.
    static VoiceCards& instance();
    VoiceCards();
    ~VoiceCards() override;

    // The notes list's callbacks unless set.
    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
    const Callbacks& callbacks() const { return m_callbacks; }
    // "polish" on the process's channel unless set.
    void setSender(Sender sender);

    QSize size(const ContentBean& note, int width) const;
    // A paint is a frame of the card: the first one shows the card.
    void paint(QPainter& painter, const ContentBean& note, const QRect& rect);
    VoiceContainerWidegt::Layout layoutOf(const ContentBean& note, int width) const;
    bool isTappable(const ContentBean& note, const QRect& rect, QPoint point) const;
    // True when the tap was taken; `view` is where a dialog opens.
    bool tap(const ContentBean& note, const QRect& rect, QPoint point, QWidget* view);
    // The tap on one part (what tap() runs).
    void run(VoiceContainerWidegt::Part part, const ContentBean& note, QWidget* view);

    bool isShowText(const ContentBean& note) const;
    void setShowText(const ContentBean& note, bool on);
    bool isShown(const ContentBean& note) const;
    // What of the card's state moves its height, for the list's measured heights.
    size_t shownState(const ContentBean& note) const;
    // Every card starts again (a list built anew); replies in flight are dropped.
    void forgetCards();

    // Sends the polish request of the note (a listed note): refused while
    // one runs unless `force`, or without the recording's file id.
    void polish(const ContentBean& note, bool force = false);
    // Resumes an interrupted polish: state 1 sends the request again.
    void initPolishState(const QString& key);
    int pendingResumes() const;

private:
    struct Card {
        bool showText = true;
        bool expanded = false;
        bool painted = false;
        quint64 token = 0;
        ContentBean note;  // as last painted: the note when no page lists it
        std::optional<QJsonArray> polished;  // the stored text the running polish was asked for
        std::shared_ptr<AppTimer> resume;
    };
    static QString keyOf(const ContentBean& note);
    Card& card(const ContentBean& note) const;
    std::shared_ptr<QTextDocument> documentOf(const ContentBean& note) const;
    VoiceContainerWidegt::View viewOf(const ContentBean& note, int width) const;
    // The note as the page lists it now, or the card's; nullopt when gone.
    std::optional<ContentBean> current(const QString& key) const;
    void onPolishReply(const QString& key, quint64 token, const SendResponseModel& reply);
    void store(ContentBean note, bool polishedText = false);
    void refresh(const QString& key);

    Callbacks m_callbacks;
    bool m_callbacksSet = false;
    Sender m_sender;
    mutable QHash<QString, Card> m_cards;
    mutable quint64 m_tokens = 0;
    struct Doc {
        size_t content = 0;
        int scale = 0;
        std::shared_ptr<QTextDocument> document;
    };
    mutable QHash<QString, Doc> m_documents;
};
