#pragma once

#include "beans/content_bean.h"
#include "constants/operate_item.h"
#include "utils/observable.h"
#include "voice/audio_player_manager.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class AppTimer;
class SocketManagerUtil;

// The recycle bin's notes: the signed-in user's binned notes, read from the
// local database 200 at a time, restored or removed for good once the
// server accepts it, and voice notes played with the page's own player.
// Opening the bin (onInit) first purges what is older than 30 days.
class RecycleContentController : public QObject {
    Q_OBJECT
public:
    static inline const QString kOffline = QStringLiteral("网络异常，请检查网络");
    static inline const QString kDone = QStringLiteral("操作成功");
    static inline const QString kFailed = QStringLiteral("操作失败");
    static inline const QString kUploading = QStringLiteral("正在上传中，请稍后");
    static inline const QString kDeleteKey = QStringLiteral("deleteDB");
    static inline const QString kRestoreKey = QStringLiteral("resset");
    static inline const QString kIdle = QStringLiteral("00:00:00");

    // The process channel unless one is given (tests); the platform player
    // unless a factory is given.
    explicit RecycleContentController(SocketManagerUtil* channel = nullptr, AudioPlayerManager::Factory player = {},
                                      QObject* parent = nullptr);
    ~RecycleContentController() override;

    void onInit();
    void onClose();

    void clearData();
    void initLocationData();
    void findLocalHistoryData(const QList<ContentBean>& page);
    // The next page, unless one is being fetched: near the end of the list
    // and on pull-to-refresh.
    void loadMore();
    void refreshMore() { loadMore(); }

    void contentOperation(const ContentBean& note, const QString& key, QWidget* context);
    void noteOperation(const ContentBean& note, QWidget* context);
    void blockDel(const ContentBean& note, QWidget* context);

    void playVoice(const ContentBean& note, int seconds);
    void stopPlayer();

    const QList<ContentBean>& notes() const { return m_notes; }
    int page() const { return m_page; }
    bool isLoading() const { return m_loading; }
    const QList<OperateItem>& menu() const { return m_menu; }
    std::optional<ContentBean> playingNote() const { return m_playing; }
    AudioPlayerManager& player() { return m_player; }

    // The note's identity in the list: its id, its unique id when it has none.
    static QString keyOf(const ContentBean& note);

    Observable<QString> countdownLabel{kIdle};

Q_SIGNALS:
    // The list was emptied (and maybe refilled): rebuild every card.
    void notesReset();
    // Notes were appended at the end, from this index on.
    void notesAppended(int from);
    // A note left the list.
    void noteRemoved(const QString& key);
    // One card shows a changed note (hover, playing flag).
    void noteRefreshed(const QString& key);

private:
    void sendStatus(const ContentBean& note, int status, QWidget* context,
                    std::function<void(const QString& key)> accepted, std::function<void()> answered = {});
    QList<ContentBean> readPage(int page) const;
    void appendUnseen(const QList<ContentBean>& page);
    void removeListed(const QString& key);
    ContentBean* listed(const QString& key);
    void getCountdown(const QString& key);
    void endPlaying(const QString& key);
    SocketManagerUtil& channel() const;
    static void deleteStoredForGood(QPointer<SocketManagerUtil> ws, const QString& key);
    static void sendRecordDeletion(SocketManagerUtil& ws, const QString& uniqueId, const QString& userId);

    QPointer<SocketManagerUtil> m_channel;
    bool m_hasChannel = false;
    AudioPlayerManager m_player;
    QList<ContentBean> m_notes;
    QList<OperateItem> m_menu;
    int m_page = 1;
    int m_removed = 0;  // notes restored or deleted since the first page
    bool m_loading = false;
    std::optional<ContentBean> m_playing;
    int m_secondsLeft = 0;
    std::unique_ptr<AppTimer> m_countdown;
};
