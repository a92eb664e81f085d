#pragma once

#include "beans/content_bean.h"
#include "beans/search_note_item.h"
#include "beans/tag_list.h"
#include "constants/element_event.h"
#include "db/shorthand_action_helper.h"
#include "pages/content/widget/content_services.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/observable.h"
#include "web_socket_data/web_socket_data.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>

class GetVideoVoiceHelper;
class OfflineData;
class TagOfflineSync;

// The controller of the main notes page: the listed notes, the selected view
// and tag, local paging, the search history and voice playback. It holds no
// widget, so every path runs without a window; views watch its observables
// and the rebuildRequested signal.
class ContentController : public QObject {
    Q_OBJECT
public:
    // The offline replay of notes over the page's channel (a card
    // operation that has to send the whole note goes through it).
    OfflineData& noteReplay();
    static constexpr int kLocalPageSize = 20;
    static constexpr int kLoadMoreDistancePx = 70;
    static inline const QString kRefreshAllTagId = QStringLiteral("Refresh_all_tag_id");

    // True while a listed note is open in the in-place editor.
    static inline bool isInPlaceEditing = false;

    explicit ContentController(std::unique_ptr<AudioPlayerManager> player = {}, QObject* parent = nullptr,
                               SocketManagerUtil* socketClient = nullptr);
    ~ContentController() override;

    // Registers a new controller in the service registry and starts it;
    // PageControllers::removeAll() deletes it.
    // When the start counts the view's notes (for paging): with its first
    // page, or, for the notes page's own start, once the page's first frame
    // is up (onReady): at 100,000 notes the count walks all of them and is
    // the longest read of the start, and the frame shows nothing of it.
    enum class FirstCount { withFirstPage, afterFirstFrame };
    static ContentController* registerInstance(std::unique_ptr<AudioPlayerManager> player = {},
                                               FirstCount count = FirstCount::withFirstPage);

    void onInit(FirstCount count = FirstCount::withFirstPage);
    void onReady();
    // Idempotent; after it nothing outside calls into the controller.
    void onClose();

    static constexpr int kMaxPickedImages = 9;  // the strip's limit
    Observable<QStringList> pickedImages;
    // The video chosen into the strip (the strip then holds its first
    // frame). One choice for the composer and the follow-up dialog, as the
    // strip is one: a video chosen in one and sent from the other stays a video.
    struct VideoChoice {
        bool selected = false;
        QString path;
    };
    VideoChoice videoChoice;
    // A pasted picture joins the strip; false (logged) while a video is
    // chosen or the strip is full, as a pick would be refused.
    bool addPastedPicture(const QString& path);
    Observable<ElementEvent> currentView{ElementEvent::mainBtn};
    Observable<QList<ContentBean>> noteList;
    bool hasMorePages = true;
    Observable<QList<TagList>> tagList;
    QString currentTag;
    const QString tableName = QStringLiteral("TABLE_NOTE_LIST");
    bool isLoadingMore = false;
    QString searchText;
    QList<SearchNoteItem> searchHistory;
    Observable<bool> showVoiceRecorder{false};
    Observable<bool> isRefreshing{false};
    bool isPulling = false;
    Observable<QString> title{QStringLiteral("最近记录")};
    int serverPageSize = 299;
    // The most pages one pull reads (300,000 notes or tags at 299 a page);
    // past it the pull stops and says so in the log.
    int maxPullPages = 1000;
    // A pulled page that could not be stored (a full disk) or got no answer
    // is read and stored again after each of these waits in turn, the last
    // repeating, until it is; a stored page starts the waits again from the
    // first.
    QList<int> pullRetryDelaysMs{2000, 5000, 15000, 30000, 60000};
    // A send refused or unanswered while the channel stays up is replayed
    // (after a pull, as on a connection) once these waits have passed in
    // turn, the last repeating while sends keep failing; a minute without a
    // failure starts them again from the first.
    QList<int> replayRetryDelaysMs{5000, 15000, 30000, 60000};
    int serverPage = 1;
    int localPage = 1;
    int localPageSize = kLocalPageSize;
    qint64 total = 0;
    // Whether a first page has been listed: at start-up the list waits for
    // the database file's check, and until then it is not known to be empty.
    bool firstPageListed() const { return m_firstPageListed; }
    int playSecondsLeft = 0;
    std::optional<ContentBean> playingNote;
    Observable<QString> playTime{QStringLiteral("00:00:00")};
    bool isSubscribed = false;

    // The composer's controller; null until the composer registers one.
    ContentBottomController* contentBottomVm() const;

    // What a load of older notes came to: a failed read claims no end.
    // `reading`: the page is being read off the UI thread, and
    // olderPageRead tells what it came to.
    enum class LoadResult { loaded, noMore, failed, reading };

    void refreshPage();
    // The list read again from the store (after a pull saved its pages, or
    // a push of notes and tags), off the UI thread as a query change is.
    void requestRefresh();
    // A view, tag or search change: the list empties and the query's first
    // page and count are read off the UI thread (requestFirstPage).
    void queryChanged();
    void requestFirstPage();
    // A first page requested, or its count, is still being read.
    bool isQueryPending() const { return m_queryPending || m_countAwaited; }
    // A failed note pull waits for its retry (see pullRetryDelaysMs).
    bool isPullRetryWaiting() const { return m_pullRetryArmed != 0 && m_pullRetryArmed == m_pullRetryRun; }
    // An older page is being read off the UI thread.
    bool isReadingOlder() const { return m_olderPending; }
    void resetPage(bool clearTag = true);
    // False when the local read failed: the list, the count and the page
    // number stay as they were, so the next load reads the same page.
    bool getPagedNoteData(bool isLoadMore = false);
    QStringList getCurrentBlockTypes() const;
    // The user's pull at the newest end: the first page is read off the UI
    // thread as a query change is; `done` says whether it was read (a failed
    // read keeps the listed notes and their paging).
    void onRefresh(Completion<bool> done);
    // The next page of older notes, read on a reader connection off the UI
    // thread (reading, then olderPageRead), or at once on a database in
    // memory. While one is read, another load answers reading too.
    LoadResult onLoadMore();
    // The list is reversed: its far end holds the oldest notes.
    void listviewListener(double pixels, double maxScrollExtent);
    void itemCallBack(ElementEvent view);
    // Taken by value: callers pass an entry of tagList, which this replaces.
    void tagSelect(TagList tag);
    void clearQuillInput();
    void rechPageTag();
    void getSearchHistory();
    void setSearchTag();
    void clearHistory();
    // The operations on one listed note take it by value: a card hands in
    // its listed note, which the change itself replaces.
    void updateContentListItem(ContentBean note);
    // Changes listed notes in place: `change` answers whether it changed the
    // note it was given. The list is stored, its observers told and each
    // changed row announced by noteChanged; answers how many changed.
    int changeListedNotes(const std::function<bool(ContentBean&)>& change);
    // The key a listed note's row is known by: its unique id, else its id.
    static QString rowKey(const ContentBean& note) { return note.uniqueId.isEmpty() ? note.id : note.uniqueId; }
    // Puts the note first (the newest end) and announces it by notesInsertedNewest.
    void prependListed(const ContentBean& note);
    void fileDownloadProgress(ContentBean note, qint64 value);
    // Starts the note, or stops it when it is the playing one: callers pass
    // the listed note, whose isPlaying flag the controller keeps up to date.
    void playVoice(ContentBean note, int seconds);
    // The recording's local file when it exists only on this machine (its
    // path is an existing local file, not a storage path); "" otherwise.
    static QString localRecording(const ContentBean& note);
    AudioPlayerManager& audioPlayer() const { return *m_audioPlayer; }
    void createVoiceNode(ContentBean note);
    // The recorder changed its note: the listed copy takes its transcription and attachments.
    void updateVoiceNode(const ContentBean& note);
    // The list is reversed, so the newest note is at offset 0.
    void scrollToBottom();
    QList<ContentBean> covertJsonToModelAndAppend(const db::Rows& rows) const;

    // Pulls every page of the user's tags, each written to a staging table
    // as it arrives, then replaces the tag table once with them merged with
    // the pending local tags; a page that failed or came without data (a
    // code other than 100), or a pull past maxPullPages, keeps the table as it was.
    // Either way the offline tag replay starts and the pane reloads. Only
    // while there is a network.
    void initTagList();
    // Pulls every page of notes changed since pullTime, all pages against
    // that one time, and stores the new last pull time only once the last
    // page is saved, so an interrupted pull is repeated rather than skipped;
    // a pull stops after maxPullPages pages (logged) without storing a time.
    // Nothing happens unless hasMorePages is set, offline or while a pull runs.
    void getNoteList(qint64 pullTime, Completion<> done = {});
    void initPageData(Completion<> done = {});

    // The channel: on each connection pull tags and notes, replay the
    // offline changes and subscribe; pushes reach the list through
    // webSocketData's dataStream. Installed once, by onReady.
    void listenerSocket();
    void socketSuccess(Completion<> done = {});
    void subscribeSocket(Completion<> done = {});
    void _handleReceivedData(SocketListenData item);
    // Puts a pushed note into the list as the current view shows it.
    void updateContentList(ContentBean note);
    WebSocketData* webSocketData() const { return m_webSocketData.get(); }
    // The link-extraction steps of this page, over its channel.
    GetVideoVoiceHelper* extraction() const { return m_extraction.get(); }
    // The rows the tag pull writes: each pulled tag, or the pending local
    // tag of the same name when that was changed later; then the pending
    // tags the server does not know. Each name once.
    static QList<TagList> mergePulledTags(const QList<TagList>& pulled, const QList<TagList>& pending,
                                          const QString& userId);

    void onNetRecover(const QVariant& value);
    void onUpdateAppData();
    void offDataUpdateSuccess(const QString& noteId);
    bool isCountdownRunning() const { return m_countdownTimer && m_countdownTimer->isActive(); }

Q_SIGNALS:
    // Views rebuild: none for the whole page, else those registered by id.
    void rebuildRequested(const QStringList& ids);
    // The list view jumps to offset 0 after its next frame, when attached.
    void scrollToNewestRequested();

    // How noteList changed, sent right after each change, so that a list
    // model can follow with the narrowest update instead of a rebuild.
    // Rows are named by rowKey().
    void notesReset();                                // replaced as a whole
    void notesInsertedNewest(int count);              // `count` notes put first (the newest end)
    void notesAppendedOldest(int count);              // `count` older notes put last
    void noteChanged(const QString& key);             // the listed notes of this key changed in place
    void notesRemoved(const QStringList& keys);       // the listed notes of these keys left
    // What a load of older notes that answered `reading` came to; one
    // overtaken by a query change answers loaded (the list is the new query's).
    void olderPageRead(ContentController::LoadResult result);

private:
    void retrySubscribe(int connection);
    void update(const QStringList& ids = {});
    // changeListedNotes that stores and tells the observers even when
    // nothing changed, as the operations that always store do.
    int changeListedNotes(const std::function<bool(ContentBean&)>& change, bool notifyUnchanged);
    ShorthandActionHelper::NoteListFilter filter() const;
    void getCountdown(const ContentBean& note);
    void markListedPlaying(const ContentBean& note, bool playing);
    void stopCountdown();
    QString userId() const;
    void pullTagPage(int page, int run);
    void pullNotePage(qint64 pullTime, int page, qint64 newest, Completion<> done);
    void endNotePull(const Completion<>& done);
    void _initializeListener();
    void handleNotePush(const SocketListenData& item);
    // Whole: the staged pages replace the tag table; else they are dropped.
    void finishTagPull(bool whole);
    TagOfflineSync& tagReplay();

    std::unique_ptr<AudioPlayerManager> m_audioPlayer;
    std::unique_ptr<AppTimer> m_countdownTimer;
    bool m_closed = false;
    // The start's first page is listed and its count waits for onReady;
    // until then `total` only says whether more notes may follow.
    bool m_countPending = false;
    void countPending();
    void countAgain();
    void showFirstPage(const ShorthandActionHelper::NotePage& page, qint64 count, bool counted);
    bool m_firstPageListed = false;
    // Lists an older page's notes (those not put in already); true when any were.
    bool appendOlder(const ShorthandActionHelper::NotePage& page);
    LoadResult loadOlderHere();
    void requestOlderPage(const QString& path);
    void requestCount(const QString& path);
    void finishOlder(LoadResult result);
    // The database file a reader opens; "" for a database in memory.
    static QString readerPath();
    bool m_olderPending = false;  // an older page is being read
    bool m_olderStale = false;    // a push came while it was read
    // What paging knows before the count: the page, and one more when full.
    static qint64 guessedCount(const ShorthandActionHelper::NotePage& page);
    int m_queryRun = 0;  // the newest first-page read; an older answer is dropped
    // Pulls at the newest end waiting for the newest first-page read.
    QList<Completion<bool>> m_refreshWaiters;
    void answerRefreshes(bool read);
    bool m_queryPending = false;
    bool m_changedWhilePending = false;
    // The query's count is read beside its first page: until it comes,
    // paging goes by whether the last page came full.
    bool m_countAwaited = false;
    bool m_countArrived = false;
    // Where the next page of older notes starts, and whether one may follow
    // (the last page read was full, or a note was left to older pages).
    std::optional<ShorthandActionHelper::PageKey> m_olderKey;
    bool m_olderMayFollow = true;
    // The count may have missed a note left to the older pages.
    bool m_countStale = false;
    // Keys of the notes put into the list since its first page by a change
    // rather than a page read, so that a later page does not list them twice.
    QSet<QString> m_putInSincePage;
    int m_tagPullRun = 0;  // the newest tag pull; an older one's pages stop
    SocketManagerUtil* m_socketClient = nullptr;  // the process's client unless a test gives one
    // Replays bound to a channel given to this controller; the process's own
    // replays serve the process's channel.
    struct OwnReplays;
    std::unique_ptr<OwnReplays> m_ownReplays;
    bool m_tagReplayAfterPull = false;  // the tag pull ended during the note pull
    bool m_pullAgain = false;           // a pull was asked for while one ran
    bool m_replayAfterPull = false;     // a connection came while a pull ran: its replay follows that pull
    // The last pull read every page: a note whose first upload may have
    // landed is replayed only then, as an edit when the pull found it held.
    bool m_pullSucceeded = false;
    int m_pullRetries = 0;              // failed pages (not answered or not stored) since the last stored one
    int m_pullRetryArmed = 0;           // the retry whose wait runs now, 0 when none
    int m_pullRetryRun = 0;             // the newest waiting retry; a pull started since supersedes it
    void retryPullLater(qint64 pullTime, int page, qint64 newest);
    int m_replayRetries = 0;         // replays asked for by failed sends since the waits last started over
    qint64 m_lastRefusedMs = 0;      // when a send last failed
    bool m_replayScheduled = false;  // a replay after a failed send waits for its time
    void replayAfterRefusal();
    std::unique_ptr<GetVideoVoiceHelper> m_extraction;  // outlives the push handlers that call it
    std::unique_ptr<WebSocketData> m_webSocketData;
    QMetaObject::Connection m_socketDataSubscription;
    bool m_socketListened = false;
    bool m_subscribing = false;  // a subscription request waits for its reply
    int m_connection = 0;        // counts closings, so a reply of an earlier connection is told apart
};
