#pragma once

#include "beans/content_bean.h"
#include "socket/socket_manager_util.h"
#include "utils/event_bus.h"
#include "utils/observable.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class AppTimer;
class RelateContentLeftController;

// The right pane's state: the notes the server finds related to the source
// note. "get_relates" is only taken by the server; the result comes later as
// the push "sync_relates" under the request's id, which the push relay hands
// on only while this controller waits for it (10 s after the reply).
class RelateContentRightController : public QObject {
    Q_OBJECT
public:
    static inline const QString eventName = QStringLiteral("relateContentRightEvenType");
    static inline const QString kEvent = QStringLiteral("get_relates");
    static constexpr int kWaitMs = 10'000;

    // How the request goes out; the process's channel when not given.
    using Send = std::function<void(const SendRequestModel&, QObject* context, SocketManagerUtil::Callback reply)>;

    // Takes the left controller from the registry.
    explicit RelateContentRightController(Send send = {}, QObject* parent = nullptr);
    ~RelateContentRightController() override;

    QList<ContentBean> relateList;
    Observable<bool> isHideSameTag{false};
    QPointer<RelateContentLeftController> leftController;

    // The dialog's first note: its own entry is never drawn nor counted.
    void setFirstNoteId(const QString& uniqueId) { m_firstNoteId = uniqueId; }
    QString firstNoteId() const { return m_firstNoteId; }

    void fetchRelateContentRight(const ContentBean& note);
    void fetchRelateContentRightById(const QStringList& ids);
    void isHideSameTagChange();
    // The related notes the list draws.
    int getNoteListLength() const;
    bool isShown(const ContentBean& note) const;
    void refreshListUI(const ContentBean& note);

    static QString getProcessString(const ContentBean& note);
    static SendRequestModel requestFor(const ContentBean& note);
    // The id of the request whose result is awaited ("" when none).
    QString awaitedRequestId() const { return m_waitingId; }

Q_SIGNALS:
    // One entry changed in place (its unique id).
    void entryRefresh(const QString& uniqueId);

private:
    void onReply(const QString& requestId, const SendResponseModel& reply);
    void onPushed(const QString& requestId, const QVariant& content);
    void stopWaiting();
    void announce();

    Send m_send;
    ContentBean m_source;
    QString m_firstNoteId;
    QString m_waitingId;
    QString m_sentId;  // the latest request sent; an older reply is stale
    EventBus::Token m_token = 0;
    std::unique_ptr<AppTimer> m_timer;
};
