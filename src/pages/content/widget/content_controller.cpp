#include "pages/content/widget/content_controller.h"

#include "config/model_creator.h"
#include "config/user_info_manager.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "http/dio_manager.h"
#include "connectivity/connectivity_manager.h"
#include "socket/scoket_hepper.h"
#include "sync_manager/content_data_utils.h"
#include "sync_manager/tag_offline_sync.h"
#include "sync_manager/tag_send_sync.h"
#include "sync_manager/utils_sync.h"
#include "utils/app_storage_util.h"
#include "utils/clock.h"
#include "utils/date_format_util.h"
#include "db/shorthand_action_helper.h"
#include "offline/note_sync_state.h"
#include "offline/offline_data.h"
#include "pages/content/widget/content_left_controller.h"
#include "pages/content/widget/extraction_page.h"
#include "utils/event_bus.h"
#include "socket/socket_servers.h"
#include "utils/log_utils.h"
#include "oss/oss_token_manager.h"
#include "constants/element_event.h"
#include "point/log_point.h"
#include "point/send_point_manager.h"
#include "utils/service_registry.h"
#include "utils/worker.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>

namespace {

// Whether the list's own conditions (search text, tag, view, the follow-up
// records included) hold for the stored note: its own row is looked up
// against them, so a push costs one keyed read however long the list.
bool listedByQuery(const ShorthandActionHelper::NoteListFilter& filter, const QString& uniqueId, const QString& userId) {
    if (uniqueId.isEmpty()) return false;
    const ShorthandActionHelper::Sql query = ShorthandActionHelper::makeUpListedSql(filter, userId, uniqueId);
    bool ok = true;
    const db::Rows rows = DBManager::instance().selectSql(query.sql, query.values, &ok);
    return ok && !rows.isEmpty();
}

// The list runs newest first by creation time, as its pages are read. A note
// that comes back (restored from the bin elsewhere, or created offline long
// ago) takes its place by that time rather than the newest end. One older
// than every listed note while older pages are still unread is left to
// those pages.
std::optional<int> timeOrderedIndex(const QList<ContentBean>& list, const ContentBean& note, bool olderPagesUnread) {
    const qint64 created = note.createTime.value_or(0);
    for (int i = 0; i < list.size(); ++i)
        if (list[i].createTime.value_or(0) <= created) return i;
    if (!list.isEmpty() && olderPagesUnread) return std::nullopt;
    return int(list.size());
}
const QString kOffDataUpdateSuccess = QStringLiteral("offdataUpdataSuccess");
const QString kNetRecover = QStringLiteral("netRecover");
const QString kShowUserPortrait = QStringLiteral("showUserPortrait");

const QString kSocketKey = QStringLiteral("home");
constexpr int kSubscribeRetryMs = 10'000;

QString noteKey(const ContentBean& n) { return n.id.isEmpty() ? n.uniqueId : n.id; }
qint64 toInt(const QVariant& v) { return v.isNull() ? 0 : v.toLongLong(); }
}  // namespace

struct ContentController::OwnReplays {
    explicit OwnReplays(SocketManagerUtil& channel) : tagSender(channel), tags(tagSender), notes(channel) {}
    TagSendSync tagSender;
    TagOfflineSync tags;
    OfflineData notes;
};

ContentController::ContentController(std::unique_ptr<AudioPlayerManager> player, QObject* parent,
                                     SocketManagerUtil* socketClient)
    : QObject(parent),
      m_audioPlayer(player ? std::move(player) : std::make_unique<AudioPlayerManager>()),
      m_socketClient(socketClient ? socketClient : &SocketManagerUtil::instance()),
      m_extraction(ContentExtractionPage::makeHelper(this, *m_socketClient)),
      m_webSocketData(std::make_unique<WebSocketData>()) {
    // Replayed changes must leave on the channel whose connection started the replay.
    if (m_socketClient != &SocketManagerUtil::instance()) m_ownReplays = std::make_unique<OwnReplays>(*m_socketClient);
    // Notes that leave the list leave the count (the note list's own
    // deletes announce them here too).
    connect(this, &ContentController::notesRemoved, this,
            [this](const QStringList& keys) { total = qMax<qint64>(0, total - keys.size()); });
    m_webSocketData->setSyncParse([helper = m_extraction.get()](const QJsonObject& result, qint64 time, QObject* context,
                                                               Completion<std::optional<ContentBean>> done) {
        helper->syncParse(result, time, context, std::move(done));
    });
}

ContentController::~ContentController() { onClose(); }

OfflineData& ContentController::noteReplay() {
    return m_ownReplays ? m_ownReplays->notes : OfflineData::instance();
}

TagOfflineSync& ContentController::tagReplay() {
    return m_ownReplays ? m_ownReplays->tags : TagOfflineSync::instance();
}

ContentController* ContentController::registerInstance(std::unique_ptr<AudioPlayerManager> player, FirstCount count) {
    auto* controller = ServiceRegistry::put(std::make_unique<ContentController>(std::move(player)));
    controller->onInit(count);
    return controller;
}

ContentBottomController* ContentController::contentBottomVm() const {
    return ServiceRegistry::find<ContentBottomController>();
}

bool ContentController::addPastedPicture(const QString& path) {
    if (path.isEmpty()) return false;
    QStringList picked = pickedImages.value();
    // The strip holds a chosen video's frame alone, and nine pictures at most.
    if (videoChoice.selected || picked.size() >= kMaxPickedImages) {
        LogUtils::i(QStringLiteral("粘贴的图片未加入 =======> ") + path);
        return false;
    }
    picked << path;
    pickedImages.set(picked);
    return true;
}

QString ContentController::userId() const {
    const QString id = UserInfoManager::getUserId();
    return id.isEmpty() ? AppStorageUtil::getString(QStringLiteral("userId")) : id;
}

void ContentController::update(const QStringList& ids) { Q_EMIT rebuildRequested(ids); }

void ContentController::onInit(FirstCount count) {
    m_closed = false;
    m_countPending = count == FirstCount::afterFirstFrame;
    eventBus().on(kNetRecover, this, [this](const QVariant& v) { onNetRecover(v); });
    eventBus().on(Utils::updateAppDataEvent(), this, [this](const QVariant&) { onUpdateAppData(); });
    eventBus().on(kOffDataUpdateSuccess, this, [this](const QVariant& v) { offDataUpdateSuccess(v.toString()); });
    eventBus().on(NoteSyncState::sendRefusedEvent(), this, [this](const QVariant&) { replayAfterRefusal(); });
    eventBus().on(TagSendSync::sendRefusedEvent(), this, [this](const QVariant&) { replayAfterRefusal(); });
    // At start-up the database file is checked while the window is built:
    // nothing of it is read or written before the answer (a damaged file is
    // set aside first). Without a check running this happens at once.
    DBManager::instance().whenChecked(this, [this] {
        if (m_closed) return;
        getSearchHistory();
        // Notes a quit left half-sent are shown, and replayed, as waiting.
        NoteSyncState::recoverInterrupted(UserInfoManager::getUserId());
        // The stored notes show at once, also offline or while the server is
        // slow; the pull below refreshes the page once it has saved its pages.
        getPagedNoteData();
        initPageData();
    });
}

void ContentController::onReady() {
    // After the first page, which may still wait for the file's check.
    DBManager::instance().whenChecked(this, [this] {
        if (m_closed) return;
        countPending();
        rechPageTag();
        update();
        listenerSocket();
        initTagList();
    });
}

void ContentController::onClose() {
    if (m_closed) return;
    m_closed = true;
    answerRefreshes(false);  // the page's reads are dropped from now on
    eventBus().offOwner(kOffDataUpdateSuccess, this);
    eventBus().offOwner(kNetRecover, this);
    eventBus().offOwner(Utils::updateAppDataEvent(), this);
    eventBus().offOwner(NoteSyncState::sendRefusedEvent(), this);
    eventBus().offOwner(TagSendSync::sendRefusedEvent(), this);
    QObject::disconnect(m_socketDataSubscription);
    if (m_socketListened) {
        for (SocketIssueStatus status : {SocketIssueStatus::socketConnected, SocketIssueStatus::socketClosed})
            m_socketClient->removeSubscribe(SocketIssueStatuses::name(status) + kSocketKey);
    }
    // A closed page must not keep playing or ticking into a dead card.
    stopCountdown();
    if (m_audioPlayer) m_audioPlayer->stop();
}

ShorthandActionHelper::NoteListFilter ContentController::filter() const {
    ShorthandActionHelper::NoteListFilter f;
    f.blockTypes = getCurrentBlockTypes();
    f.isCollect = currentView.value() == ElementEvent::needBtn;
    f.isTodo = currentView.value() == ElementEvent::todoBtn;
    f.searchText = searchText;
    f.tagName = currentTag;
    return f;
}

QStringList ContentController::getCurrentBlockTypes() const {
    switch (currentView.value()) {
    case ElementEvent::textBtn: return {QStringLiteral("text")};
    case ElementEvent::imageAndViodeBtn:
        return {QStringLiteral("image"), QStringLiteral("video"), QStringLiteral("textAndImage"),
                QStringLiteral("textAndVideo")};
    case ElementEvent::fileBtn: return {QStringLiteral("file")};
    case ElementEvent::voiceBtn: return {QStringLiteral("audio"), QStringLiteral("voice")};
    case ElementEvent::locationBtn: return {QStringLiteral("location")};
    default: return {};
    }
}

void ContentController::resetPage(bool clearTag) {
    hasMorePages = false;
    serverPage = 1;
    localPage = 1;
    total = 0;
    m_olderKey.reset();
    m_olderMayFollow = true;
    m_countStale = false;
    m_putInSincePage.clear();
    if (clearTag) currentTag.clear();
    isLoadingMore = false;
    noteList.setAndNotify({});
    Q_EMIT notesReset();
    update();
}

void ContentController::refreshPage() {
    if (isInPlaceEditing) return;
    resetPage(false);
    getPagedNoteData();
}

// Each page is read by key: the notes after the last one read, in the
// list's order (create time descending, then storage order). Notes put in
// or taken out meanwhile move no page, so none is repeated or skipped, and
// a page deep in the list costs what the first one does. The count is read
// with the first page of a query (a view, tag or search change) and kept
// up to date by the list's own changes afterwards, not read again per page.
bool ContentController::getPagedNoteData(bool isLoadMore) {
    const int pageBefore = localPage;
    if (!isLoadMore) {
        localPage = 1;
        // Read now, this answers the query: one still being read goes.
        ++m_queryRun;
        m_queryPending = false;
        m_countAwaited = false;
    }
    const auto& helper = ShorthandActionHelper::instance();
    const auto f = filter();
    bool read = true;
    const ShorthandActionHelper::NotePage page =
        helper.queryNotePage(f, isLoadMore ? m_olderKey : std::nullopt, &read);
    // The start's first page alone may leave its count for later: whether
    // more notes follow is all that paging asks of it until then.
    const bool countLater = m_countPending && !isLoadMore;
    bool counted = true;
    qint64 count = total;
    if (read && countLater)
        count = guessedCount(page);
    else if (read && (!isLoadMore || (m_countStale && !m_countAwaited)))
        count = helper.countNoteList(f, &counted);
    if (!read || !counted) {
        // An empty answer would read as "no more notes": nothing changes,
        // and the next load or refresh reads the same page again.
        LogUtils::e(QStringLiteral("本地笔记读取失败 =======> 第 %1 页").arg(localPage));
        localPage = pageBefore;
        if (!isLoadMore) answerRefreshes(false);
        return false;
    }
    if (!isLoadMore) {
        showFirstPage(page, count, !countLater);
        return true;
    }
    total = count;
    m_countStale = false;
    appendOlder(page);
    return true;
}

bool ContentController::appendOlder(const ShorthandActionHelper::NotePage& page) {
    if (page.last) m_olderKey = page.last;
    m_olderMayFollow = page.notes.size() >= kLocalPageSize;
    QList<ContentBean> fresh;
    fresh.reserve(page.notes.size());
    for (const ContentBean& n : page.notes)
        if (!m_putInSincePage.contains(rowKey(n))) fresh.append(n);
    const int count = int(fresh.size());
    if (count > 0) {
        noteList.mutate([&](QList<ContentBean>& list) { list.append(std::move(fresh)); });
        Q_EMIT notesAppendedOldest(count);
    }
    update();
    return count > 0;
}

qint64 ContentController::guessedCount(const ShorthandActionHelper::NotePage& page) {
    return page.notes.size() + (page.notes.size() >= kLocalPageSize ? 1 : 0);
}

void ContentController::showFirstPage(const ShorthandActionHelper::NotePage& page, qint64 count, bool counted) {
    total = count;
    if (counted) m_countStale = false;
    m_olderKey = page.last;
    m_olderMayFollow = page.notes.size() >= kLocalPageSize;
    m_putInSincePage.clear();
    m_firstPageListed = true;
    noteList.setAndNotify(page.notes);
    Q_EMIT notesReset();
    update();
    answerRefreshes(true);
}

// The listed notes stay until the new first page replaces them; the pull's
// paging fields start again as a reload leaves them.
void ContentController::requestRefresh() {
    if (isInPlaceEditing) return;
    hasMorePages = false;
    serverPage = 1;
    requestFirstPage();
}

void ContentController::queryChanged() {
    if (isInPlaceEditing) return;
    resetPage(false);
    requestFirstPage();
}

namespace {
// What a reader off the UI thread answers: the value, or why it failed.
template <typename T>
struct ReaderAnswer {
    std::optional<T> value;
    QString error;
};

// Opens a reader of its own on the file and runs `read` on it there.
template <typename T, typename Read>
ReaderAnswer<T> onReader(const QString& path, Read read) {
    ReaderAnswer<T> answer;
    try {
        const std::unique_ptr<db::Connection> reader = db::Connection::openReadOnly(path);
        answer.value = read(*reader);
    } catch (const db::DbError& e) {
        answer.error = e.message();
    }
    return answer;
}
}  // namespace

// On reader connections of their own, off the UI thread: a search through
// every note or a tag's notes may take longer than a frame. The page shows
// as soon as it is read; the count, read beside it, follows (paging goes by
// whether a page came full until then). Only the newest request's answers
// are taken; those of one that a newer request or a page read overtook are
// dropped.
void ContentController::requestFirstPage() {
    localPage = 1;
    const int run = ++m_queryRun;
    const QString path = readerPath();
    if (path.isEmpty()) {
        getPagedNoteData();  // a database in memory has no second reader
        return;
    }
    m_queryPending = true;
    m_changedWhilePending = false;
    m_countAwaited = !m_countPending;
    m_countArrived = false;
    const QString user = userId();
    const auto f = filter();
    const bool index = ShorthandActionHelper::searchIndexFor(f);
    using Page = ShorthandActionHelper::NotePage;
    runOnWorker<ReaderAnswer<Page>>(
        this,
        [path, user, f, index] {
            return onReader<Page>(path, [&](db::Connection& c) {
                return ShorthandActionHelper::readNotePage(c, user, f, index, std::nullopt);
            });
        },
        [this, run](ReaderAnswer<Page> answer) {
            if (run != m_queryRun || m_closed) return;
            m_queryPending = false;
            // A note put into the list while it was read may be missing
            // from the answer: read again rather than lose it from the list.
            if (m_changedWhilePending) return requestFirstPage();
            if (!answer.value) {
                LogUtils::e(QStringLiteral("本地笔记读取失败 =======> ") + answer.error);
                return answerRefreshes(false);
            }
            // The count may have come first.
            showFirstPage(*answer.value, m_countArrived ? total : guessedCount(*answer.value), m_countArrived);
        });
    if (!m_countAwaited) return;  // the start's count waits for its first frame
    requestCount(path);
}

// The count of the current query, beside its first page (or after the
// start's first frame); an answer for an older query is dropped.
void ContentController::requestCount(const QString& path) {
    const int run = m_queryRun;
    m_countAwaited = true;
    m_countArrived = false;
    const QString user = userId();
    const auto f = filter();
    const bool index = ShorthandActionHelper::searchIndexFor(f);
    runOnWorker<ReaderAnswer<qint64>>(
        this,
        [path, user, f, index] {
            return onReader<qint64>(path, [&](db::Connection& c) {
                return ShorthandActionHelper::readCount(c, user, f, index);
            });
        },
        [this, run](ReaderAnswer<qint64> answer) {
            if (run != m_queryRun || m_closed) return;
            m_countAwaited = false;
            m_countArrived = true;
            if (!answer.value) {
                m_countStale = true;  // counted again before the older pages
                return LogUtils::e(QStringLiteral("本地笔记计数失败 =======> ") + answer.error);
            }
            total = *answer.value;
            m_countStale = false;
        });
}

void ContentController::countAgain() {
    bool counted = false;
    const qint64 count = ShorthandActionHelper::instance().countNoteList(filter(), &counted);
    if (!counted) return LogUtils::e(QStringLiteral("本地笔记计数失败"));
    total = count;
    m_countStale = false;
}

// The start's count, after its first frame: at 100,000 notes it takes
// longer than a frame, so it is read on a reader of its own; paging goes by
// whether the last page came full until it comes.
void ContentController::countPending() {
    if (!m_countPending) return;
    m_countPending = false;
    if (const QString path = readerPath(); !path.isEmpty()) return requestCount(path);
    bool counted = false;
    const qint64 count = ShorthandActionHelper::instance().countNoteList(filter(), &counted);
    if (counted)
        total = count;
    else
        LogUtils::e(QStringLiteral("本地笔记计数失败"));
}

void ContentController::onRefresh(Completion<bool> done) {
    if (done) m_refreshWaiters.append(std::move(done));
    requestFirstPage();
}

void ContentController::answerRefreshes(bool read) {
    const QList<Completion<bool>> waiters = std::exchange(m_refreshWaiters, {});
    for (const Completion<bool>& done : waiters) done(read);
}

ContentController::LoadResult ContentController::onLoadMore() {
    if (m_olderPending) return LoadResult::reading;
    if (m_queryPending || !m_olderMayFollow) return LoadResult::noMore;
    const QString path = readerPath();
    if (path.isEmpty()) return loadOlderHere();
    // A stale count is read with the page; until then the list's length says nothing.
    if (!m_countAwaited && !m_countStale && noteList.value().size() >= total) return LoadResult::noMore;
    requestOlderPage(path);
    return LoadResult::reading;
}

// A database in memory has no second reader: the page is read here.
ContentController::LoadResult ContentController::loadOlderHere() {
    if (m_countStale && !m_countAwaited) countAgain();
    if (!m_countAwaited && noteList.value().size() >= total) return LoadResult::noMore;
    const qsizetype listedBefore = noteList.value().size();
    const int pageBefore = localPage;
    localPage += 1;
    isLoadingMore = true;
    const bool read = getPagedNoteData(true);
    isLoadingMore = false;
    if (read) return noteList.value().size() > listedBefore ? LoadResult::loaded : LoadResult::noMore;
    localPage = pageBefore;
    return LoadResult::failed;
}

QString ContentController::readerPath() {
    db::Connection* connection = DBManager::instance().myDB();
    return connection ? connection->fileName() : QString();
}

// The next older page, on a reader of its own off the UI thread: a page of
// a search or a tag may take longer than a frame to find. A stale count is
// read beside it. A query change meanwhile (a view, tag or search, a
// refresh) overtakes it and its answer is dropped; a push meanwhile may
// have changed a note of that page, which is then read again.
void ContentController::requestOlderPage(const QString& path) {
    m_olderPending = true;
    m_olderStale = false;
    isLoadingMore = true;
    const int run = m_queryRun;
    const bool recount = m_countStale && !m_countAwaited;
    const QString user = userId();
    const auto f = filter();
    const bool index = ShorthandActionHelper::searchIndexFor(f);
    const auto after = m_olderKey;
    struct Older {
        ShorthandActionHelper::NotePage page;
        std::optional<qint64> count;
    };
    runOnWorker<ReaderAnswer<Older>>(
        this,
        [path, user, f, index, after, recount] {
            return onReader<Older>(path, [&](db::Connection& c) {
                Older older{ShorthandActionHelper::readNotePage(c, user, f, index, after), std::nullopt};
                if (recount) older.count = ShorthandActionHelper::readCount(c, user, f, index);
                return older;
            });
        },
        [this, run, path](ReaderAnswer<Older> answer) {
            if (m_closed) return;
            m_olderPending = false;
            isLoadingMore = false;
            // The list is another query's now: it starts from its own first page.
            if (run != m_queryRun) return finishOlder(LoadResult::loaded);
            if (std::exchange(m_olderStale, false)) return requestOlderPage(path);
            if (!answer.value) {
                // An empty answer would read as "no more notes": the next load reads the same page.
                LogUtils::e(QStringLiteral("本地笔记读取失败 =======> ") + answer.error);
                return finishOlder(LoadResult::failed);
            }
            if (answer.value->count) {
                total = *answer.value->count;
                m_countStale = false;
            }
            localPage += 1;
            finishOlder(appendOlder(answer.value->page) ? LoadResult::loaded : LoadResult::noMore);
        });
}

void ContentController::finishOlder(LoadResult result) { Q_EMIT olderPageRead(result); }

void ContentController::listviewListener(double pixels, double maxScrollExtent) {
    if (pixels >= maxScrollExtent - kLoadMoreDistancePx && !isLoadingMore) onLoadMore();
}

void ContentController::clearQuillInput() {
    if (currentView.value() != ElementEvent::tagListBtn) return;
    if (auto* bottom = contentBottomVm(); bottom && bottom->isOnlyTag()) bottom->clearInput();
}

void ContentController::itemCallBack(ElementEvent view) {
    resetPage(true);
    clearQuillInput();
    currentView.set(view);
    title.set(ElementEventExtension::description(view).label);
    isInPlaceEditing = false;
    queryChanged();
    update();
    const auto& points = logPointMap();
    if (points.contains(view)) LogPoint::logBurialPoint(points.value(view));
}

void ContentController::tagSelect(TagList tag) {
    currentView.set(ElementEvent::tagListBtn);
    QList<TagList> tags = tagList.value();
    for (TagList& t : tags) {
        if (t.isSelected) {
            t.isSelected = false;
            break;
        }
    }
    for (TagList& t : tags)
        if (t.id == tag.id && t.name == tag.name) t.isSelected = true;
    tagList.setAndNotify(tags);
    currentTag = tag.name;
    serverPage = 1;
    title.set(tag.name);
    isInPlaceEditing = false;
    queryChanged();
    if (auto* bottom = contentBottomVm()) bottom->setTagIntoInput(tag.name);
    update();
    SendPointManager::instance().sendPointActionType(PointActionType::tagDesc);
}

void ContentController::rechPageTag() {
    db::Rows rows = DBActionHelper::findOrcondition(DbTables::tagList, {{QStringLiteral("userId"), userId()}});
    rows.removeIf([](const db::Row& r) { return toInt(r.value(QStringLiteral("is_deleted"))) != 0; });
    std::stable_sort(rows.begin(), rows.end(), [](const db::Row& a, const db::Row& b) {
        for (const char* key : {"is_pinned", "update_time", "create_time", "id"}) {
            const qint64 x = toInt(a.value(QLatin1String(key))), y = toInt(b.value(QLatin1String(key)));
            if (x != y) return x > y;
        }
        return false;
    });
    QList<TagList> tags;
    for (const db::Row& r : rows) tags.append(TagList::fromJson(r));
    tagList.setAndNotify(tags);
    update({kRefreshAllTagId});
}

void ContentController::getSearchHistory() {
    const db::Rows rows = DBActionHelper::findByPage(DbTables::searchList, {{QStringLiteral("userId"), userId()}}, 10,
                                                     QStringLiteral("create_time DESC"));
    if (rows.isEmpty()) return;
    searchHistory.clear();
    for (const db::Row& r : rows) searchHistory.append(SearchNoteItem::fromJson(r));
}

void ContentController::setSearchTag() {
    if (searchText.isEmpty()) return;
    bool ok = true;
    const db::Rows found = DBActionHelper::findByCondition(
        {{QStringLiteral("content"), searchText}, {QStringLiteral("userId"), userId()}}, &ok);
    if (!ok) {
        LogUtils::e(QStringLiteral("搜索报错 ") + QStringLiteral("lookup failed"));
        return;
    }
    if (!found.isEmpty()) return;
    const SearchNoteItem item = ModelCreator::createSearchNoteItem(searchText);
    if (!DBActionHelper::insert(DbTables::searchList, item.toJson().toVariantMap())) {
        LogUtils::e(QStringLiteral("搜索报错 ") + QStringLiteral("insert failed"));
        return;
    }
    searchHistory.prepend(item);
}

void ContentController::clearHistory() {
    LogPoint::logBurialPoint(QStringLiteral("310300005"));
    DBActionHelper::deleteRows(DbTables::searchList, {{QStringLiteral("userId"), userId()}});
    searchHistory.clear();
}

int ContentController::changeListedNotes(const std::function<bool(ContentBean&)>& change) {
    return changeListedNotes(change, false);
}

// In place: a copy of the list to change would copy every listed note (at
// 40,000 of them, 20 MB and as many copies for one star or one push).
int ContentController::changeListedNotes(const std::function<bool(ContentBean&)>& change, bool notifyUnchanged) {
    QStringList changed;
    const bool notified = noteList.mutateIf([&](QList<ContentBean>& list) {
        for (ContentBean& n : list) {
            if (!change(n)) continue;
            const QString key = rowKey(n);
            if (!changed.contains(key)) changed << key;
        }
        return !changed.isEmpty() || notifyUnchanged;
    });
    if (!notified) return 0;
    for (const QString& key : changed) Q_EMIT noteChanged(key);
    return int(changed.size());
}

void ContentController::prependListed(const ContentBean& note) {
    if (m_queryPending) m_changedWhilePending = true;
    noteList.mutate([&](QList<ContentBean>& list) { list.prepend(note); });
    m_putInSincePage.insert(rowKey(note));
    total += 1;
    Q_EMIT notesInsertedNewest(1);
}

void ContentController::updateContentListItem(ContentBean note) {
    changeListedNotes(
        [&](ContentBean& n) {
            if (n.uniqueId != note.uniqueId) return false;
            n = note;
            return true;
        },
        true);
    update();
    ContentBean row = note;
    DBActionHelper::updateById(row.toDBJson());
}

void ContentController::fileDownloadProgress(ContentBean note, qint64 value) {
    changeListedNotes(
        [&](ContentBean& n) {
            if (n.id != note.id) return false;
            n.isDownloadSuccess = value;
            return true;
        },
        true);
    // Only the download's own column: the caller's copy was taken when its
    // card was painted, and the row may have moved on since (a star, a
    // pushed edit, its sync state); writing the copy back would undo that.
    if (!DBActionHelper::updateById({{QStringLiteral("id"), note.id}, {QStringLiteral("isDownloadSuccess"), value}}))
        LogUtils::e(QStringLiteral("文件下载状态存储失败 =======> ") + note.id);
    update();
}

void ContentController::stopCountdown() {
    // Only stopped: the tick that ends playback runs inside the timer.
    if (m_countdownTimer) m_countdownTimer->stop();
}

// The card shows the listed note, so the listed note's flag is the one a
// second tap on the card hands back: it must say whether it plays.
void ContentController::markListedPlaying(const ContentBean& note, bool playing) {
    changeListedNotes([&](ContentBean& n) {
        if (noteKey(n) != noteKey(note) || n.isPlaying == playing) return false;
        n.isPlaying = playing;
        return true;
    });
}

void ContentController::playVoice(ContentBean note, int seconds) {
    playSecondsLeft = seconds;
    if (playingNote && playingNote->isPlaying) {
        if (m_audioPlayer) m_audioPlayer->stop();
        stopCountdown();
        playingNote->isPlaying = false;
        markListedPlaying(*playingNote, false);
        if (noteKey(*playingNote) == noteKey(note) && note.isPlaying) {
            playTime.set(QStringLiteral("00:00:00"));
            update({note.uniqueId});
            return;
        }
    }
    note.isPlaying = true;
    playingNote = note;
    markListedPlaying(note, true);
    playTime.set(DateFormatUtil::formatSeconds(seconds));
    const QString path = note.attachment.isEmpty() ? QString() : note.attachment.first().path;
    if (const QString local = localRecording(note); !local.isEmpty()) {
        // Not uploaded yet: there is no storage object to sign a link for.
        m_audioPlayer->playFile(local);
    } else if (!path.isEmpty()) {
        OssTokenManager::instance().getOssUrl(path, QString(), this, [this](std::optional<QString> url) {
            if (m_audioPlayer && playingNote && playingNote->isPlaying) m_audioPlayer->play(url.value_or(QString()));
        });
    }
    getCountdown(note);
    update({note.uniqueId});
}

QString ContentController::localRecording(const ContentBean& note) {
    if (note.attachment.isEmpty()) return QString();
    const QString path = note.attachment.first().path;
    if (path.contains(QLatin1String("http"))) return QString();
    const QFileInfo file(path);
    return file.isAbsolute() && file.isFile() ? file.absoluteFilePath() : QString();
}

void ContentController::getCountdown(const ContentBean& note) {
    stopCountdown();
    m_countdownTimer = Clock::instance().createTimer(this);
    m_countdownTimer->setSingleShot(false);
    const QString uniqueId = note.uniqueId;
    m_countdownTimer->setCallback([this, uniqueId] {
        playSecondsLeft -= 1;
        playTime.set(DateFormatUtil::formatSeconds(playSecondsLeft));
        if (playSecondsLeft < 1) {
            if (m_audioPlayer) m_audioPlayer->stop();
            stopCountdown();
            if (playingNote) {
                playingNote->isPlaying = false;
                markListedPlaying(*playingNote, false);
            }
        }
        update({uniqueId});
    });
    m_countdownTimer->start(1000);
}

void ContentController::onNetRecover(const QVariant& value) {
    // Only a real bool reconnects; anything else on the bus is ignored.
    if (value.metaType().id() == QMetaType::Bool && value.toBool()) SocketServers::connectScoket(*m_socketClient);
}

void ContentController::onUpdateAppData() {
    if (isPulling) {
        // The running pull may have read its pages before what asked for
        // this one (a tag change the service took since): it runs again.
        m_pullAgain = true;
        isRefreshing.set(false);
        return;
    }
    serverPage = 1;
    hasMorePages = true;
    getNoteList(Utils::getLastUpdataTime(), [this] {
        noteReplay().uploadNewData(this, [this] { isRefreshing.set(false); }, m_pullSucceeded);
    });
}

namespace {
// The replay stored the note's state; the listed copy shows what it stored.
void showStoredState(ContentBean& listed) {
    const std::optional<ContentBean> stored =
        ShorthandActionHelper::instance().findNoteByUniqueId(listed.uniqueId.isEmpty() ? listed.id : listed.uniqueId);
    if (!stored) {
        // Not stored here (a page of another source): the announcement is
        // that a send of it was claimed and accepted.
        NoteSyncState::apply(listed, NoteSyncState::Event::sendStarted);
        NoteSyncState::apply(listed, NoteSyncState::Event::accepted);
        return;
    }
    listed.isUploadSuccess = stored->isUploadSuccess;
    listed.noteStatus = stored->noteStatus;
    listed.updateTime = stored->updateTime;
    listed.attachment = stored->attachment;
}
}  // namespace

void ContentController::offDataUpdateSuccess(const QString& noteId) {
    bool found = false;
    QString row;
    changeListedNotes(
        [&](ContentBean& n) {
            if (found) return false;
            if (noteKey(n) == noteId) {
                found = true;
                showStoredState(n);
                row = noteId;
                return true;
            }
            // A follow-up record is drawn inside its parent's card.
            for (ContentBean& record : n.appendRecords) {
                if (noteKey(record) != noteId) continue;
                found = true;
                showStoredState(record);
                row = rowKey(n);
                return true;
            }
            return false;
        });
    if (found) update({row});
}

void ContentController::createVoiceNode(ContentBean note) {
    const ElementEvent view = currentView.value();
    if (view != ElementEvent::mainBtn && view != ElementEvent::voiceBtn) return;
    bool found = false;
    changeListedNotes(
        [&](ContentBean& n) {
            if (found || n.id != note.id) return false;
            found = true;
            n.isUploadSuccess = note.isUploadSuccess;
            n.noteStatus = note.noteStatus;
            return true;
        },
        false);
    if (found) {
        update({note.id});
        return;
    }
    prependListed(note);
    Q_EMIT scrollToNewestRequested();
    update();
}

// The recorder's news of its note: the listed copy takes the transcription
// and the uploaded attachments, which the card's retry and speech to text
// read (with the local recording they would send this machine's path).
void ContentController::updateVoiceNode(const ContentBean& note) {
    changeListedNotes([&](ContentBean& listed) {
        if (rowKey(listed) != rowKey(note)) return false;
        listed.content = note.content;
        listed.searchStr = note.searchStr;
        listed.voiceConvertText = note.voiceConvertText;
        listed.isTranslationText = note.isTranslationText;
        listed.attachment = note.attachment;
        return true;
    });
    update({note.id});
}

void ContentController::scrollToBottom() {
    if (!noteList.value().isEmpty()) Q_EMIT scrollToNewestRequested();
}

QList<ContentBean> ContentController::covertJsonToModelAndAppend(const db::Rows& rows) const {
    QList<ContentBean> out;
    if (rows.isEmpty()) return out;
    QStringList keys;
    for (const db::Row& r : rows) {
        const QString id = r.value(QStringLiteral("id")).toString();
        keys << (id.isEmpty() ? r.value(QStringLiteral("unique_id")).toString() : id);
    }
    const auto records = ShorthandActionHelper::instance().queryAppendRecords(keys);
    for (int i = 0; i < rows.size(); ++i) {
        ContentBean n = ContentBean::fromJson(rows.at(i));
        n.appendRecords = records.value(keys.at(i));
        out.append(n);
    }
    return out;
}

QList<TagList> ContentController::mergePulledTags(const QList<TagList>& pulled, const QList<TagList>& pending,
                                                  const QString& userId) {
    QHash<QString, TagList> pendingByName;
    for (const TagList& tag : pending) pendingByName.insert(tag.name, tag);
    // A rename made here and not yet sent: the server still has the old name,
    // which must not come back beside the new one.
    QSet<QString> renamedAway;
    for (const TagList& tag : pending) {
        if (Utils::isUnsentRename(tag) && !pendingByName.contains(tag.originalName))
            renamedAway.insert(tag.originalName);
    }
    QList<TagList> rows;
    QSet<QString> written;
    for (TagList tag : pulled) {
        if (written.contains(tag.name) || renamedAway.contains(tag.name)) continue;
        written.insert(tag.name);
        tag.userId = userId;
        tag.action = 0;
        const auto local = pendingByName.find(tag.name);
        if (local != pendingByName.end()) {
            // A local change made after the server's version must survive the
            // pull, and so must a rename still to send whose new name the
            // service holds already (the other device's rename of the same
            // tag, settled here in favour of that name): without it the
            // service keeps the old name on its notes.
            if (local->updateTime.value_or(0) > tag.updateTime.value_or(0) || Utils::isUnsentRename(*local))
                tag = *local;
            pendingByName.erase(local);
        }
        rows.append(tag);
    }
    for (const TagList& tag : pending) {
        if (pendingByName.remove(tag.name) > 0) rows.append(tag);
    }
    return rows;
}

void ContentController::initTagList() {
    if (m_closed || !ConnectivityManager::getInstance().isConnect()) return;
    tagList.setAndNotify({});
    // A newer pull supersedes one still running: the older one's pages stop.
    pullTagPage(1, ++m_tagPullRun);
}

// The tag pull keeps its own page counter so it never disturbs the note
// pull's. Each page goes to the staging table as it arrives; the table is
// replaced only once the last page is in.
void ContentController::pullTagPage(int page, int run) {
    const QJsonObject params{{QStringLiteral("page"), page},
                             {QStringLiteral("page_size"), serverPageSize},
                             {QStringLiteral("pull_align_time"), Utils::pullTimeFloor}};
    DioManager::getInstance().getProtobufData(
        QStringLiteral("/v1/pull/tag"), params, UploadMaxTimeType::tag, this,
        [this, page, run](std::optional<APIResponse> reply) {
            if (m_closed || run != m_tagPullRun) return;
            // Replacing the table with part of a pull would drop the tags of
            // the pages not read, and the pending tags' rivals with them.
            if (!reply || !reply->hasData) {
                LogUtils::e(QStringLiteral("Failed to pull tags at page %1 (%2); the tag table stays as it was")
                                .arg(page)
                                .arg(reply ? QStringLiteral("no data") : QStringLiteral("no reply")));
                return finishTagPull(false);
            }
            LogUtils::i(QStringLiteral(" 第 %1 =======>  %2").arg(page).arg(reply->tags.size()));
            db::Rows rows;
            rows.reserve(reply->tags.size());
            for (TagList tag : reply->tags) {
                tag.userId = userId();
                tag.action = 0;
                rows.append(tag.toDBJson());
            }
            if (!DBActionHelper::tagPullStage(rows, page == 1)) {
                LogUtils::e(QStringLiteral("Failed to keep the pulled tags of page %1; the tag table stays as it was").arg(page));
                return finishTagPull(false);
            }
            const bool more = reply->tags.size() > serverPageSize - 1;
            if (more && page >= maxPullPages) {
                LogUtils::e(QStringLiteral("Tag pull stopped at the page limit (%1): the tag table stays as it was")
                                .arg(maxPullPages));
                return finishTagPull(false);
            }
            if (more) return pullTagPage(page + 1, run);
            finishTagPull(true);
        });
}

void ContentController::finishTagPull(bool whole) {
    if (whole) {
        // The pending tags decide, by the merge rule, for their own names and
        // the names they renamed away; every other staged row goes in as it is.
        const QList<TagList> pending = TagOfflineSync::pendingTags();
        QStringList overridden;
        for (const TagList& tag : pending) {
            overridden << tag.name;
            if (!tag.originalName.isEmpty()) overridden << tag.originalName;
        }
        QList<TagList> staged;
        for (const db::Row& row : DBActionHelper::tagPullStaged(overridden)) staged.append(TagList::fromJson(row));
        db::Rows merged;
        for (const TagList& tag : mergePulledTags(staged, pending, userId())) merged.append(tag.toDBJson());
        if (!DBActionHelper::tagPullReplace(userId(), overridden, merged))
            LogUtils::e(QStringLiteral("Failed to replace the pulled tags"));
    } else {
        DBActionHelper::tagPullDiscard();
    }
    // The pending changes are sent whatever the pull brought, once the note
    // pull has ended: they send the pending note edits first, and an edit
    // sent during the note pull would meet the pull's copy of its note and
    // stay pending.
    if (isPulling) m_tagReplayAfterPull = true;
    else tagReplay().syncTagOfflineData();
    rechPageTag();
}

void ContentController::initPageData(Completion<> done) {
    getNoteList(Utils::getLastUpdataTime(), [this, done] {
        // Before the channel is open a subscription could only be refused
        // locally; the connection notice subscribes once the channel opens.
        if (m_closed || isSubscribed || !m_socketClient->isChannelOpen()) {
            if (done) done();
            return;
        }
        subscribeSocket(done);
    });
}

void ContentController::getNoteList(qint64 pullTime, Completion<> done) {
    // A pull already running is not this one: its end is not known here.
    m_pullSucceeded = false;
    if (m_closed || !hasMorePages) return endNotePull(done);
    if (!ConnectivityManager::getInstance().isConnect()) {
        isPulling = false;
        return endNotePull(done);
    }
    if (isPulling) return endNotePull(done);
    // Held for the whole pull, so no second pull restarts the page counter midway.
    isPulling = true;
    ++m_pullRetryRun;  // this pull reads the pages a waiting retry would
    // The tag pane's counters follow the pull's pages in a few recounts, not one a page.
    if (auto* left = ServiceRegistry::find<ContentLeftController>()) left->beginPull();
    pullNotePage(pullTime, serverPage, 0, std::move(done));
}

// The pull counts its own pages: a list reload during the pull resets the
// page fields, which must not make the pull read a page twice.
void ContentController::pullNotePage(qint64 pullTime, int page, qint64 newest, Completion<> done) {
    hasMorePages = false;
    const QJsonObject params{{QStringLiteral("page"), page},
                             {QStringLiteral("page_size"), serverPageSize},
                             {QStringLiteral("pull_align_time"), pullTime}};
    DioManager::getInstance().getProtobufData(
        QStringLiteral("/v1/pull/block"), params, UploadMaxTimeType::block, this,
        [this, pullTime, page, newest, done](std::optional<APIResponse> reply) mutable {
            if (m_closed) return;
            if (!reply || !reply->hasData) {
                isPulling = false;
                if (!reply) {
                    // No answer (a failed request, a service error): on a
                    // steady channel nothing else reads the page again, and
                    // what the service holds since the last pull stays
                    // missing here, the held-back new notes unsent with it.
                    LogUtils::e(QStringLiteral("Failed to query Note list: no reply"));
                    retryPullLater(pullTime, page, newest);
                }
                return endNotePull(done);
            }
            newest = std::max(newest, reply->maxUpdateTime);
            // The notes go in as read: a JSON form on the way would also drop
            // their quotes, which it does not carry.
            if (!ContentDataUtils::saveBDNoteList(reply->blocks).committed) {
                LogUtils::e(QStringLiteral("Failed to query Note list: the page could not be saved"));
                isPulling = false;
                // The pages this pull stored before are listed at once.
                if (page > 1) AppTimer::singleShot(200, this, [this] { requestRefresh(); });
                retryPullLater(pullTime, page, newest);
                return endNotePull(done);
            }
            m_pullRetries = 0;
            bool more = reply->blocks.size() > serverPageSize - 1;
            if (more && page >= maxPullPages) {
                // A service that always answers a full page would keep the
                // pull going for ever. The pull time is not stored: nothing
                // is skipped, and the next pull starts from the same time.
                LogUtils::e(QStringLiteral("Note pull stopped at the page limit (%1)").arg(maxPullPages));
                serverPage = page + 1;
                isPulling = false;
                AppTimer::singleShot(200, this, [this] { requestRefresh(); });
                return endNotePull(done);
            }
            serverPage = page + 1;
            if (noteList.value().isEmpty() || !more) {
                LogUtils::i(QStringLiteral("note pull page saved, reloading the list"));
                AppTimer::singleShot(200, this, [this] { requestRefresh(); });
            }
            if (more) return pullNotePage(pullTime, page + 1, newest, std::move(done));
            DioManager::getInstance().storePullTime(UploadMaxTimeType::block, newest);
            isPulling = false;
            m_pullSucceeded = true;
            endNotePull(done);
        },
        DioManager::PullTimeStore::byCaller);
}

// Nothing else would read the page again before the channel reconnects (a
// page that could not be stored, or one the service did not answer). A pull
// that runs by then reads it itself, and one that ended since has read it.
void ContentController::retryPullLater(qint64 pullTime, int page, qint64 newest) {
    if (pullRetryDelaysMs.isEmpty()) return;
    const int delay = pullRetryDelaysMs.value(std::min<qsizetype>(m_pullRetries, pullRetryDelaysMs.size() - 1));
    ++m_pullRetries;
    const int run = ++m_pullRetryRun;
    m_pullRetryArmed = run;
    AppTimer::singleShot(delay, this, [this, pullTime, page, newest, run] {
        if (run == m_pullRetryArmed) m_pullRetryArmed = 0;
        if (m_closed || isPulling || run != m_pullRetryRun) return;
        if (!ConnectivityManager::getInstance().isConnect()) return;
        isPulling = true;
        if (auto* left = ServiceRegistry::find<ContentLeftController>()) left->beginPull();
        // The replay after the failed pull held back the notes whose first
        // upload may have landed; a pull that now read every page lets them go.
        pullNotePage(pullTime, page, newest, [this] {
            if (m_pullSucceeded) noteReplay().uploadNewData(this, [] {}, true);
        });
    });
}

void ContentController::endNotePull(const Completion<>& done) {
    const bool again = !isPulling && std::exchange(m_pullAgain, false);
    if (!isPulling) {
        if (auto* left = ServiceRegistry::find<ContentLeftController>()) left->endPull();
        // Before the note replay: the tag replay claims the pending edits.
        if (std::exchange(m_tagReplayAfterPull, false)) tagReplay().syncTagOfflineData();
    }
    if (done) done();
    if (!isPulling && !m_closed && std::exchange(m_replayAfterPull, false))
        noteReplay().uploadNewData(this, {}, m_pullSucceeded);
    if (again && !m_closed) onUpdateAppData();
}

void ContentController::listenerSocket() {
    if (m_closed || m_socketListened) return;
    m_socketListened = true;
    m_socketClient->addIssueSubscribe(SocketIssueStatus::socketConnected, kSocketKey, this,
                                      [this](const SendResponseModel&) { socketSuccess(); });
    m_socketClient->addIssueSubscribe(SocketIssueStatus::socketClosed, kSocketKey, this,
                                      [this](const SendResponseModel&) {
                                          isSubscribed = m_subscribing = false;
                                          ++m_connection;
                                      });
    _initializeListener();
    m_webSocketData->initializeSocketListener(*m_socketClient);
}

void ContentController::_initializeListener() {
    m_socketDataSubscription = connect(m_webSocketData.get(), &WebSocketData::dataStream, this,
                                       [this](const SocketListenData& item) { _handleReceivedData(item); });
}

void ContentController::socketSuccess(Completion<> done) {
    if (m_closed) return;
    ContentDataUtils::getUserInfo(this);
    auto subscribe = [this, done] {
        if (isSubscribed) {
            if (done) done();
            return;
        }
        subscribeSocket(done);
    };
    if (isPulling) {
        // The running pull (the start's, or a refresh) is not followed by a
        // replay of its own: what waits here, a note a quit left half-sent
        // among it, would stay unsent on this connection.
        m_replayAfterPull = true;
        return subscribe();
    }
    hasMorePages = true;
    serverPage = 1;
    const qint64 pullTime = Utils::getLastUpdataTime();
    initTagList();
    getNoteList(pullTime, [this, subscribe] { noteReplay().uploadNewData(this, subscribe, m_pullSucceeded); });
}

void ContentController::subscribeSocket(Completion<> done) {
    // The start pull and the connection may both ask; one request per connection is enough.
    if (m_subscribing) {
        if (done) done();
        return;
    }
    m_subscribing = true;
    const SendRequestModel request = ScoketHepper::getSendRequestModel(
        QStringLiteral("subscribe"), QStringLiteral("subscribed"),
        QString::fromUtf8(QJsonDocument(ContentBean().toJson()).toJson(QJsonDocument::Compact)));
    const int connection = m_connection;
    m_socketClient->sendMessage(request, this, [this, done, connection](const SendResponseModel& reply) {
        // The answer of a connection that has since closed (a late time-out)
        // says nothing about the current one.
        if (connection != m_connection) {
            if (done) done();
            return;
        }
        // Anything but 200 (not connected and no reply in time included) is
        // tried again on the next connection, or a while later on this one.
        m_subscribing = false;
        isSubscribed = reply.code == 200;
        if (!isSubscribed) {
            LogUtils::e(QStringLiteral("subscribe was not accepted"));
            retrySubscribe(connection);
        }
        if (done) done();
    });
}

// Without it a refused or unanswered send (of a note, or a tag change)
// would wait for the next connection or refresh, which on a steady channel
// can be days: the note or tag stays failed here and differs from the
// service and the other device.
void ContentController::replayAfterRefusal() {
    const qint64 now = Clock::instance().monotonicMs();
    if (now - m_lastRefusedMs > 60'000) m_replayRetries = 0;
    m_lastRefusedMs = now;
    if (m_closed || m_replayScheduled || replayRetryDelaysMs.isEmpty()) return;
    const int delay = replayRetryDelaysMs.value(std::min<qsizetype>(m_replayRetries, replayRetryDelaysMs.size() - 1));
    ++m_replayRetries;
    m_replayScheduled = true;
    AppTimer::singleShot(delay, this, [this] {
        m_replayScheduled = false;
        // Closed, the next connection's own pull and replay send it.
        if (m_closed || !isSubscribed || !m_socketClient->isChannelOpen()) return;
        // As a connection does it: the tag pull, whose replay of the waiting
        // tag changes follows the note pull and goes before the note replay.
        if (!TagOfflineSync::pendingTags().isEmpty()) initTagList();
        onUpdateAppData();
    });
}

// A subscription refused or left unanswered while the channel stays open:
// without one no pushes come until the channel drops, which may be never.
void ContentController::retrySubscribe(int connection) {
    AppTimer::singleShot(kSubscribeRetryMs, this, [this, connection] {
        if (m_closed || isSubscribed || connection != m_connection || !m_socketClient->isChannelOpen()) return;
        subscribeSocket();
    });
}

void ContentController::_handleReceivedData(SocketListenData item) {
    if (m_closed) return;
    if (auto* note = std::get_if<ContentBean>(&item.data)) {
        note->appendRecords = ShorthandActionHelper::instance().queryAppendRecords({note->uniqueId}).value(note->uniqueId);
    }
    switch (item.type) {
    case SocketDataType::note: handleNotePush(item); break;
    case SocketDataType::tag: rechPageTag(); break;
    case SocketDataType::noteAndTag:
        requestRefresh();
        rechPageTag();
        break;
    case SocketDataType::userPortrait: eventBus().emit(kShowUserPortrait); break;
    }
}

void ContentController::handleNotePush(const SocketListenData& item) {
    const ContentBean* note = item.as<ContentBean>();
    if (!note || note->status == -1) return;
    if (note->parentId.isEmpty()) {
        updateContentList(*note);
    } else if (auto parent = ShorthandActionHelper::instance().findNoteByUniqueId(note->parentId)) {
        // A follow-up record is shown inside its parent's card.
        parent->appendRecords = ShorthandActionHelper::instance().queryAppendRecords({parent->uniqueId}).value(parent->uniqueId);
        updateContentList(*parent);
    }
    if (item.map.value(QStringLiteral("block_tags")).isArray()) rechPageTag();
    update();
}

void ContentController::updateContentList(ContentBean note) {
    // An older page being read may hold this note as it was.
    if (m_olderPending) m_olderStale = true;
    const ElementEvent view = currentView.value();
    // The page lists live notes only: one moved to the recycle bin elsewhere
    // leaves every view, as it would at the next reload.
    const bool live = note.status.value_or(1) == 1;
    // While a search or a tag narrows the list, a note stays in it or joins
    // it only when the same query would list it (its follow-up records
    // included), so the results keep matching the box.
    const bool narrowed = !searchText.isEmpty() || !currentTag.isEmpty();
    const bool matches = !narrowed || listedByQuery(filter(), note.uniqueId, userId());
    const bool shownInView = live && matches &&
                             (view == ElementEvent::mainBtn ||
                              (view == ElementEvent::needBtn && note.isCollect == 1) ||
                              (view == ElementEvent::todoBtn && note.isTodo == 1));
    QList<ContentBean> list = noteList.value();
    const QString key = noteKey(note);
    bool listed = false;
    for (ContentBean& n : list) {
        if (noteKey(n) != key) continue;
        n = note;
        listed = true;
    }
    if (!listed) {
        const std::optional<int> at = shownInView ? timeOrderedIndex(list, note, m_olderMayFollow) : std::nullopt;
        if (at) {
            if (m_queryPending) m_changedWhilePending = true;
            list.insert(*at, note);
            m_putInSincePage.insert(rowKey(note));
            total += 1;
        } else if (shownInView) {
            // Left to the older pages: whether it was counted already is
            // not known here, so the count is read again before they load.
            m_countStale = true;
            m_olderMayFollow = true;
        }
        noteList.setAndNotify(list);
        // The narrowest notice the models know: first, last, or (a note
        // restored in the middle, rare) the list afresh.
        if (at && *at == 0)
            Q_EMIT notesInsertedNewest(1);
        else if (at && *at == list.size() - 1)
            Q_EMIT notesAppendedOldest(1);
        else if (at)
            Q_EMIT notesReset();
        scrollToBottom();
    } else {
        // A note that no longer belongs to the filtered view leaves it.
        QStringList removed;
        if (!live || !matches ||
            ((view == ElementEvent::needBtn || view == ElementEvent::todoBtn) && !shownInView)) {
            for (const ContentBean& n : std::as_const(list))
                if (noteKey(n) == key && !removed.contains(rowKey(n))) removed << rowKey(n);
            list.removeIf([&](const ContentBean& n) { return noteKey(n) == key; });
        }
        noteList.setAndNotify(list);
        if (removed.isEmpty())
            Q_EMIT noteChanged(rowKey(note));
        else
            Q_EMIT notesRemoved(removed);
    }
    update();
}

