// One client of the convergence run: the real core and the notes page's
// controllers (no page views), signed in as the run's user on a data root of
// its own. The driver speaks to it over stdin/stdout, one JSON object per
// line: it moves the client's clock, has it perform a user's operations as
// the views call them, and reads its database back. Quitting is a real exit;
// the driver starts the program again on the same data root.
#include "convergence_facts.h"

#include "beans/content_bean.h"
#include "beans/tag_list.h"
#include "config/global.h"
#include "config/user_info_manager.h"
#include "connectivity/connectivity_manager.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "extraction/get_video_voice_helper.h"
#include "offline/sending_notes.h"
#include "pages/content/widget/ai_helper/ai_note_saver_adapter.h"
#include "pages/content/widget/append_record/append_record_actions.h"
#include "pages/content/widget/append_record/append_record_edit_controller.h"
#include "pages/content/widget/content_bottom_controller.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_left_controller.h"
#include "pages/content/widget/content_left/tag_pane_actions.h"
#include "pages/content/widget/content_list_controller.h"
#include "pages/content/widget/edit_content/edit_content_controller.h"
#include "pages/content/widget/edit_content/edit_save_queue.h"
#include "pages/content/widget/tag_dialogs/tag_name_editor.h"
#include "pages/content/widget/tag_dialogs/tag_rename_widget.h"
#include "pages/content/widget/sound_record/sound_record_controller.h"
#include "pages/content/widget/voice/voice_container_widegt_state.h"
#include "pages/login/login_page_controller.h"
#include "pages/page_controllers.h"
#include "pages/setting/setting_account.h"
#include "platform/audio_recorder.h"
#include "platform/wav_writer.h"
#include "pages/recycle/widget/recycle_content_controller.h"
#include "socket/socket_manager_util.h"
#include "socket/socket_servers.h"
#include "support/event_wait.h"
#include "support/fake_audio_output.h"
#include "support/manual_clock.h"
#include "sync_manager/tag_send_sync.h"
#include "utils/app_settings.h"
#include "utils/app_storage_util.h"
#include "utils/clock.h"
#include "utils/service_registry.h"
#include "utils/toast_util.h"
#include "widget/overlay_host.h"
#include "widget/quill_screen/custom_quill_controller.h"

#include "widget/common/text_button.h"
#include "widget/media/file_container_widget.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QSet>
#include <QWidget>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <unistd.h>

namespace {

constexpr int kStepMs = 500;  // the clock moves in steps shorter than a ping's time-out
constexpr int kReplyTimeoutMs = 6000;  // an unanswered send fails after 6 s of the clock
constexpr int kHeldForMs = kReplyTimeoutMs + 3 * 3000;  // and leaves within a few heartbeats after
// The longest real time a clock step waits for the answers to what it sent:
// a loopback answer comes within milliseconds, but a loaded machine may not
// run the server for a while, and the clock must not move on meanwhile.
constexpr int kStepAnswerMs = 2000;

QJsonObject textOp(const QString& t) { return {{"insert", t}}; }
QJsonObject tagOp(const QString& name) {
    return {{"insert", "#" + name}, {"attributes", QJsonObject{{"type", "tag"}}}};
}
QJsonObject quoteOp(const QString& id) {
    return {{"insert", QJsonObject{{"styled-embedQuote-mention", QJsonObject{{"unique_id", id}, {"title", "引用内容>>"}}}}}};
}

// How a typed document is formatted: a bold word, and a checklist line
// after the words, ticked or not.
struct Styling {
    bool bold = false;
    std::optional<bool> ticked;  // no checklist line when unset
};

// The document a user types: words, then each tag, then a quote, then the
// checklist line.
QJsonArray document(const QString& words, const QStringList& tags, const QString& quote, const Styling& style = {}) {
    QJsonArray delta;
    if (style.bold) delta.append(QJsonObject{{"insert", words}, {"attributes", QJsonObject{{"bold", true}}}});
    delta.append(textOp(style.bold ? QStringLiteral(" ") : words + ' '));
    for (const QString& t : tags) {
        delta.append(tagOp(t));
        delta.append(textOp(" "));
    }
    if (!quote.isEmpty()) delta.append(quoteOp(quote));
    if (style.ticked) {
        delta.append(textOp("\n"));
        delta.append(textOp(QStringLiteral("清单")));
        delta.append(QJsonObject{{"insert", "\n"},
                                 {"attributes", QJsonObject{{"list", *style.ticked ? "checked" : "unchecked"}}}});
    } else {
        delta.append(textOp("\n"));
    }
    return delta;
}

Styling stylingOf(const QJsonObject& cmd) {
    Styling s;
    s.bold = cmd.value("bold").toBool();
    if (cmd.value("checklist").toBool()) s.ticked = false;
    return s;
}

// The note's Delta with every checklist line's tick turned over: what a
// click on a tick does.
std::optional<QJsonArray> ticksTurned(const ContentBean& note) {
    QJsonArray out;
    for (const ContentItem& item : note.content) out.append(item.toEditJson());
    bool any = false;
    for (qsizetype i = 0; i < out.size(); ++i) {
        QJsonObject op = out.at(i).toObject();
        QJsonObject attrs = op.value("attributes").toObject();
        const QString list = attrs.value("list").toString();
        if (list != QLatin1String("checked") && list != QLatin1String("unchecked")) continue;
        attrs.insert("list", list == QLatin1String("checked") ? "unchecked" : "checked");
        op.insert("attributes", attrs);
        out.replace(i, op);
        any = true;
    }
    if (!any) return std::nullopt;
    return out;
}

QString plainOf(const QJsonArray& delta) {
    QString out;
    for (const QJsonValue& v : delta) out += v.toObject().value("insert").isString() ? v.toObject().value("insert").toString() : QStringLiteral("\uFFFC");
    return out;
}

// The voice recorder of a machine with no microphone: it is fed silence for
// as long as it records on the clock (the clock moves while the panel
// records, as the driver moves it), written through WavWriter.
class FedRecorder : public AudioRecorder {
public:
    QList<AudioInputDevice> listInputDevices() override { return {{QStringLiteral("fed"), QStringLiteral("文件")}}; }
    bool hasPermission() override { return true; }
    bool isPaused() const override { return m_paused; }
    bool isRecording() const override { return m_writer.isOpen(); }
    bool start(const RecordSettings& settings, const QString& path) override {
        m_settings = settings;
        m_paused = false;
        m_sinceMs = Clock::instance().monotonicMs();
        return m_writer.open(path, settings.sampleRate, settings.channels, 16);
    }
    void pause() override {
        feed();
        m_writer.sync();
        m_paused = true;
    }
    void resume() override {
        m_paused = false;
        m_sinceMs = Clock::instance().monotonicMs();
    }
    std::optional<QString> stop() override {
        feed();
        m_paused = false;
        return m_writer.close();
    }
    void dispose() override {}

private:
    void feed() {
        if (m_paused || !m_writer.isOpen()) return;
        const qint64 ms = Clock::instance().monotonicMs() - m_sinceMs;
        m_sinceMs += ms;
        const qint64 bytesPerMs = qint64(m_settings.sampleRate) * m_settings.channels * 2 / 1000;
        m_writer.write(QByteArray(qsizetype(ms * bytesPerMs), '\0'));
    }
    WavWriter m_writer;
    RecordSettings m_settings;
    qint64 m_sinceMs = 0;
    bool m_paused = false;
};

// A database write the disk refuses: the n-th write statement prepared
// from now on fails (a full disk, a locked file), once.
class WriteRefusal {
public:
    static void arm(int n) {
        s_left = n;
        sqlite3_set_authorizer(DBManager::instance().myDB()->handle(), &WriteRefusal::check, nullptr);
    }
    static bool refused() { return std::exchange(s_refused, false); }

private:
    static int check(void*, int action, const char* table, const char*, const char*, const char*) {
        const bool write = action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE;
        if (!write || !table || std::strncmp(table, "TABLE_", 6) != 0 || s_left <= 0) return SQLITE_OK;
        if (--s_left > 0) return SQLITE_OK;
        s_refused = true;
        return SQLITE_DENY;
    }
    static inline int s_left = 0;
    static inline bool s_refused = false;
};

class Client : public QObject {
public:
    Client(QString userId, QString home) : m_userId(std::move(userId)), m_home(std::move(home)) {}

    void start() {
        ToastUtil::setPresenter([this](ToastUtil::Kind, const QString& t) { m_toasts << t; });
        ToastExt::setPresenter([this](const QString& t, QObject*, Completion<QString> done) {
            m_toasts << t;
            if (done) done(QString());
        });
        ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        m_host = OverlayHost::attach(m_window.get());
        m_window->show();
        openPage();
        m_awaited = awaitedAtStart();
        rememberSeen(convergence::localNotes(m_userId), idsWhereParse(IsParse::parseSuccess));
    }

    // What the notes page does as it opens (at the start, and after a
    // sign-in): the channel, the page's controllers, the first pull.
    void openPage() {
        SocketManagerUtil::Intervals intervals;
        intervals.replyTimeoutMs = kReplyTimeoutMs;
        SocketManagerUtil::instance().setIntervals(intervals);
        SocketServers::initScoket();
        m_page = ContentController::registerInstance(std::make_unique<AudioPlayerManager>(
            [this] { return std::make_unique<test::FakeAudioOutput>(&m_played); }));
        m_list = ContentListController::registerInstance();
        m_bottom = ContentBottomController::registerInstance();
        m_left = ContentLeftController::registerInstance();
        m_tags = std::make_unique<TagPaneActions>(m_page, TagSendSync::instance());
        // Pulls come in pages of a few notes, so that a pull of a few
        // hundred notes has many pages and a page can fail midway.
        m_page->serverPageSize = 25;
        m_page->onReady();
    }

    void stop() {
        m_recorder.reset();
        m_cards.clear();
        m_tags.reset();
        PageControllers::removeAll();
        SocketServers::closeSocket();
    }

    QJsonObject handle(const QJsonObject& cmd) {
        const QString what = cmd.value("cmd").toString();
        m_waitsToLimit = 0;
        // The recorder's panel opens before a voice note: it records while the clock moves.
        if (what == "advance" && cmd.value("record").toBool()) beginRecording();
        if (cmd.contains("skew")) jumpTo(qint64(cmd.value("skew").toDouble()));
        if (cmd.contains("now")) advanceTo(qint64(cmd.value("now").toDouble()));
        QJsonObject out = answer(cmd, what);
        if (!out.contains("error")) out.insert("applied", appliedResults());
        return out;
    }

    QJsonObject answer(const QJsonObject& cmd, const QString& what) {
        if (what == "advance") {
            QJsonObject out = status();
            out.insert("waitsToLimit", m_waitsToLimit);
            return out;
        }
        if (what == "dump") {
            pump(5);  // a recount the last change posted runs first
            return {{"notes", convergence::toJson(convergence::localNotes(m_userId))},
                    {"tags", QJsonArray::fromStringList(convergence::localTags(m_userId))},
                    {"shownCounts", QJsonArray::fromStringList(shownCounts())},
                    {"counts", QJsonArray::fromStringList(convergence::localViewCounts())}};
        }
        if (what == "op") return operate(cmd);
        if (what == "pull") {
            bool done = false;
            m_page->socketSuccess([&] { done = true; });
            waitFor([&] { return done; }, 3000);
            return status();
        }
        return {{"error", "unknown command " + what}};
    }

    // The driver says the server holds back the answer to one of this
    // client's requests (see heldPending).
    void held() {
        ++m_heldCount;
        m_heldAtMs.push_back(Clock::instance().monotonicMs());
    }

    // This client's clock is `skewMs` from the server's as it starts.
    void setSkew(qint64 skewMs) { m_skewMs = skewMs; }

private:
    // ---- time and waiting ----
    // How many of the requests on the channel wait for an answer that the
    // server holds back or that cannot come (their channel closed), as far
    // as the client can tell. Each held one counts until its time-out (the
    // channel drops one overdue request per heartbeat, so a few heartbeats
    // later), or until fewer requests are left than are counted (the oldest
    // goes first). An answer delayed on the clock may come sooner, so this
    // may count one too many.
    int heldPending() {
        const auto& channel = SocketManagerUtil::instance();
        const qint64 now = Clock::instance().monotonicMs();
        const int pending = channel.pendingCount();
        if (!channel.isChannelOpen()) m_heldAtMs.assign(size_t(pending), now);
        while (!m_heldAtMs.empty() && (m_heldAtMs.front() + kHeldForMs < now || int(m_heldAtMs.size()) > pending))
            m_heldAtMs.pop_front();
        return int(m_heldAtMs.size());
    }
    // Every request on the channel is answered or held back: real time
    // brings nothing more before the clock moves.
    bool channelAtRest() { return SocketManagerUtil::instance().pendingCount() <= heldPending(); }
    // An operation's answer came, or it waits for one that is held back or
    // cannot come, and nothing else is on the way.
    // An operation the client refused, with a failure shown (a rename the
    // database refused), waits for nothing either.
    bool answeredOrHeld(const bool& answered) {
        if (answered) return true;
        const auto& channel = SocketManagerUtil::instance();
        const bool stuck = m_heldCount > m_heldAtOpStart || (!channel.isChannelOpen() && channel.pendingCount() > 0);
        return (stuck || failureShown()) && channelAtRest();
    }
    bool failureShown() const {
        for (const QString& t : m_toasts)
            if (!t.contains(QStringLiteral("成功")) && !t.contains(QStringLiteral("已保存"))) return true;
        return false;
    }

    void pump(int ms) {
        QElapsedTimer t;
        t.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } while (t.elapsed() < ms);
    }
    bool waitFor(const std::function<bool()>& cond, int limitMs) {
        if (test::waitForEvents(cond, limitMs)) return true;
        if (limitMs > 0) ++m_waitsToLimit;  // a quit mid-send does not wait at all
        return false;
    }
    void advanceTo(qint64 target) {
        auto& clock = m_clock();
        while (clock.nowMs() < target) {
            const QStringList before = SocketManagerUtil::instance().pendingIds();
            clock.advance(std::min<qint64>(kStepMs, target - clock.nowMs()));
            // A tick's ping is answered before the clock moves on, as on a
            // real machine, or the next tick would take the channel for dead.
            waitFor([&] {
                return convergence::stepAnswered(before, SocketManagerUtil::instance().pendingIds()) ||
                       channelAtRest();
            }, kStepAnswerMs);
            pump(2);
        }
    }
    // The driver moved this client's clock away from the server's: its wall
    // clock jumps, while its timers go on as the server's time does.
    void jumpTo(qint64 skewMs) {
        if (skewMs != m_skewMs) m_clock().jump(skewMs - m_skewMs);
        m_skewMs = skewMs;
    }
    static test::ManualClock& m_clock() { return *static_cast<test::ManualClock*>(&Clock::instance()); }

    // Notes whose last send failed: the page replays them a while later on
    // the same connection.
    // Notes and tag changes a failed send left failed: the replay on the
    // same connection sends both.
    static int failedRows() {
        int n = 0;
        for (const char* sql : {"SELECT COUNT(*) AS n FROM TABLE_NOTE_LIST WHERE CAST(isUploadSuccess AS INTEGER) = 3",
                                "SELECT COUNT(*) AS n FROM TABLE_TAG_LIST WHERE CAST(sendState AS INTEGER) = 3"}) {
            bool ok = false;
            const db::Rows rows = DBManager::instance().selectSql(QString::fromLatin1(sql), {}, &ok);
            if (ok && !rows.isEmpty()) n += rows.first().value(QStringLiteral("n")).toInt();
        }
        return n;
    }

    QJsonObject status() const {
        const auto& ch = SocketManagerUtil::instance();
        return {{"connected", ch.status() == SocketStatus::socketStatusConnected},
                {"pending", ch.pendingCount()},
                {"sending", SendingNotes::count()},
                {"failed", failedRows()},
                {"pulling", m_page && m_page->isPulling},
                {"pullRetry", m_page && m_page->isPullRetryWaiting()},
                {"subscribed", m_page && m_page->isSubscribed},
                {"now", double(Clock::instance().nowMs())}};
    }

    // The tag pane's counters as it shows them, in the order localViewCounts gives.
    QStringList shownCounts() const {
        if (!m_left) return {};
        return {QStringLiteral("all=%1").arg(m_left->allCount.value()),
                QStringLiteral("collect=%1").arg(m_left->collectCount.value()),
                QStringLiteral("todo=%1").arg(m_left->todoCount.value()),
                QStringLiteral("voice=%1").arg(m_left->voiceCount.value()),
                QStringLiteral("file=%1").arg(m_left->fileCount.value()),
                QStringLiteral("imageVideo=%1").arg(m_left->imageVideoCount.value()),
                QStringLiteral("text=%1").arg(m_left->textCount.value()),
                QStringLiteral("location=%1").arg(m_left->locationCount.value())};
    }

    // ---- results the service makes, applied here later ----
    // A transcript, a polish or a link's extraction is asked for by an
    // operation and applied when the service's answer or push comes, often
    // steps later. Each note awaiting one is watched with the facts it had
    // when it began to wait; once its mark says the result came, the fields
    // the result changed are told to the driver, once ("applied"): a change
    // of the note this device made.
    enum class Awaits { transcript, polish, extraction };
    struct Awaited {
        QString id;
        Awaits what;
        convergence::NoteFacts was;
    };
    // One entry per note and kind of result: a polish asked for while a
    // transcript of the note is on its way (or the other way round) is
    // awaited on its own, so that the one that comes second is still told.
    static QString awaitKey(const QString& id, Awaits what) { return id + '/' + QString::number(int(what)); }
    enum class Outcome { waiting, came, failed };

    std::optional<ContentBean> storedNote(const QString& id) const {
        const db::Rows found = DBActionHelper::findOne(DbTables::noteList, {{"unique_id", id}, {"userId", m_userId}});
        if (found.isEmpty()) return std::nullopt;
        return ContentBean::fromJson(found.first());
    }
    Outcome outcome(Awaits what, const ContentBean& stored) const {
        switch (what) {
        case Awaits::transcript: {
            // A transcription under way is marked on the listed note only,
            // and a note transcribed before still holds its old mark.
            if (!stored.attachment.isEmpty() && AsrUtil::instance().isRunning(stored.attachment.first().id))
                return Outcome::waiting;
            TransTexting mark = stored.isTranslationText.value_or(TransTexting::unTransText);
            if (m_page)
                for (const ContentBean& l : m_page->noteList.value())
                    if (l.uniqueId == stored.uniqueId) mark = l.isTranslationText.value_or(mark);
            if (mark == TransTexting::transTextSuccess) return Outcome::came;
            return mark == TransTexting::transTextFail ? Outcome::failed : Outcome::waiting;
        }
        case Awaits::polish: {
            const qint64 state = stored.polishStateCode.value_or(0);
            return state == 2 ? Outcome::came : state == 3 ? Outcome::failed : Outcome::waiting;
        }
        case Awaits::extraction: {
            const IsParse mark = stored.isParse.value_or(IsParse::unParse);
            if (mark == IsParse::parseSuccess) return Outcome::came;
            return mark == IsParse::parse ? Outcome::waiting : Outcome::failed;
        }
        }
        return Outcome::failed;
    }
    void await(const QString& id, Awaits what) {
        if (id.isEmpty()) return;
        const convergence::Notes notes = convergence::localNotes(m_userId);
        m_awaited.insert(awaitKey(id, what), {id, what, notes.value(id)});
    }
    // Results still to come when the client starts: running extractions and
    // polishes, and voice notes never sent, whose transcript comes with their send.
    QHash<QString, Awaited> awaitedAtStart() const {
        QHash<QString, Awaited> out;
        const convergence::Notes notes = convergence::localNotes(m_userId);
        for (const ContentBean& n : rows([](const ContentBean&) { return true; })) {
            if (!notes.contains(n.uniqueId)) continue;
            auto add = [&](Awaits what) { out.insert(awaitKey(n.uniqueId, what), {n.uniqueId, what, notes[n.uniqueId]}); };
            if (n.isParse == IsParse::parse) add(Awaits::extraction);
            if (n.polishStateCode.value_or(0) == 1) add(Awaits::polish);
            if (n.type == QLatin1String("voice") && n.isUploadSuccess != UploadStatusType::uploadSuccess &&
                outcome(Awaits::transcript, n) == Outcome::waiting)
                add(Awaits::transcript);
        }
        return out;
    }
    // The results that came since the last command: per note, the fields
    // they changed, as stored now.
    QJsonObject appliedResults() {
        // A link's result is pushed to every device holding its note.
        for (const db::Row& r : DBActionHelper::findOrcondition(
                 DbTables::noteList, {{"userId", m_userId}, {"isParse", int(IsParse::parse)}}, QString()))
            if (const QString id = r.value("unique_id").toString(); !m_awaited.contains(awaitKey(id, Awaits::extraction)))
                await(id, Awaits::extraction);
        QJsonObject out;
        std::optional<convergence::Notes> now;
        QSet<QString> told;
        for (auto it = m_awaited.begin(); it != m_awaited.end();) {
            const std::optional<ContentBean> stored = storedNote(it->id);
            const Outcome o = stored ? outcome(it->what, *stored) : Outcome::failed;
            if (o == Outcome::waiting) {
                ++it;
                continue;
            }
            if (o == Outcome::came) {
                if (!now) now = convergence::localNotes(m_userId);
                if (now->contains(it->id)) {
                    const auto changed = convergence::resultChanges(it->was, now->value(it->id));
                    QJsonObject fields = out.value(it->id).toObject();
                    for (auto f = changed.begin(); f != changed.end(); ++f) fields.insert(f.key(), f.value());
                    if (!fields.isEmpty()) out.insert(it->id, fields);
                    told.insert(it->id);
                }
            }
            it = m_awaited.erase(it);
        }
        if (!now) now = convergence::localNotes(m_userId);
        // A result still awaited on a note another result changed now
        // counts from here: those fields were told already.
        for (Awaited& a : m_awaited)
            if (told.contains(a.id)) a.was = now->value(a.id);
        tellUnawaitedExtractions(out, *now);
        return out;
    }
    // The link note the other device's extraction made comes here by push
    // without the extraction's mark, and takes the result all the same when
    // it is pushed (and sends it): a note that turned extracted since the
    // last command without being awaited had its result applied here. Its
    // change is what moved since the last command.
    void tellUnawaitedExtractions(QJsonObject& out, const convergence::Notes& now) {
        const QSet<QString> extracted = idsWhereParse(IsParse::parseSuccess);
        for (const QString& id : extracted) {
            if (m_extractedSeen.contains(id) || m_parsingSeen.contains(id) || !now.contains(id)) continue;
            // A note pushed and extracted since then: all of it is the result.
            const auto changed = convergence::resultChanges(m_factsSeen.value(id), now.value(id));
            QJsonObject fields = out.value(id).toObject();
            for (auto f = changed.begin(); f != changed.end(); ++f) fields.insert(f.key(), f.value());
            if (!fields.isEmpty()) out.insert(id, fields);
        }
        rememberSeen(now, extracted);
    }
    void rememberSeen(const convergence::Notes& now, const QSet<QString>& extracted) {
        m_factsSeen = now;
        m_extractedSeen = extracted;
        m_parsingSeen = idsWhereParse(IsParse::parse);
    }
    QSet<QString> idsWhereParse(IsParse mark) const {
        QSet<QString> out;
        for (const db::Row& r :
             DBActionHelper::findOrcondition(DbTables::noteList, {{"userId", m_userId}, {"isParse", int(mark)}}, QString()))
            out.insert(r.value("unique_id").toString());
        return out;
    }

    // ---- the voice recorder and signing in ----
    // The recorder's panel opens and records until the operation's time.
    void beginRecording() {
        m_recorder = std::make_unique<SoundRecordController>(std::make_unique<FedRecorder>());
        SoundRecordCallbacks panel;
        panel.created = [this](const ContentBean& n) {
            m_recorded = n.uniqueId;
            if (auto* page = ServiceRegistry::find<ContentController>()) page->createVoiceNode(n);
        };
        panel.changed = [](const ContentBean& n) {
            if (auto* page = ServiceRegistry::find<ContentController>()) page->updateVoiceNode(n);
        };
        m_recorder->initRecord(m_window.get(), panel);
    }
    // Settings' "退出登录", then the sign-in page with the phone and the
    // code the user was sent; the notes page opens again on the same data.
    bool signOutAndIn(const QString& phone, const QString& code, int waitMs) {
        m_cards.clear();
        m_tags.reset();
        const auto out = std::make_shared<bool>(false);
        SettingAccount::logout(nullptr, m_window.get(), [out] { *out = true; });
        waitFor([&] { return *out; }, std::max(waitMs, 3000));
        if (!*out) return false;
        m_page = nullptr;
        m_list = nullptr;
        m_bottom = nullptr;
        m_left = nullptr;
        bool home = false;
        LoginPageController login([&home](const QString&) { home = true; });
        login.phoneText.set(phone);
        login.codeText.set(code);
        login.verificationCodeChange();
        login.login(m_window.get());
        waitFor([&] { return home || !login.isSigningIn(); }, 3000);
        if (!home) return false;
        openPage();
        return true;
    }

    // ---- the notes an operation picks from ----
    QList<ContentBean> rows(const std::function<bool(const ContentBean&)>& keep) const {
        QList<ContentBean> out;
        for (const db::Row& r : DBActionHelper::findOrcondition(DbTables::noteList, {{"userId", m_userId}},
                                                                QString())) {
            ContentBean n = ContentBean::fromJson(r);
            if (keep(n)) out << n;
        }
        return out;
    }
    // The listed note of that id when the page lists it, as a card hands it in.
    ContentBean asListed(const ContentBean& n) const {
        for (const ContentBean& l : m_page->noteList.value())
            if (l.uniqueId == n.uniqueId) return l;
        return n;
    }
    // The in-place editor a card's "edit" opens on the listed note, as its
    // view would make it; none when the card opened no editor.
    std::unique_ptr<EditContentController> openEditor(const ContentBean& listed) {
        ContentController::isInPlaceEditing = false;
        m_list->contentOperation(listed, QStringLiteral("edit"), m_window.get());
        if (!ContentController::isInPlaceEditing) return nullptr;
        auto vm = std::make_unique<EditContentController>(false, m_page, m_list);
        vm->pageData = listed;
        vm->initialType = listed.type;
        vm->initData();
        return vm;
    }
    static std::optional<ContentBean> pick(const QList<ContentBean>& from, int index) {
        if (from.isEmpty()) return std::nullopt;
        return from.at(index % from.size());
    }
    QString pickedFile(const QString& name) {
        const QString dir = m_home + QStringLiteral("/picked");
        QDir().mkpath(dir);
        const QString path = dir + '/' + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + name.toUtf8().repeated(8));
        return path;
    }

    // ---- operations, as the views call them ----
    QJsonObject operate(const QJsonObject& cmd) {
        const QString kind = cmd.value("kind").toString();
        const int index = cmd.value("pick").toInt();
        const QString words = cmd.value("text").toString();
        QStringList tags;
        for (const QJsonValue& t : cmd.value("tags").toArray()) tags << t.toString();
        const bool detach = cmd.value("detach").toBool() || cmd.value("detach").toString() == "beforeSend";
        m_toasts.clear();
        m_heldAtOpStart = m_heldCount;
        if (const int n = cmd.value("refuseWrite").toInt(); n > 0) WriteRefusal::arm(n);
        const convergence::Notes before = convergence::localNotes(m_userId);
        const QJsonObject result = perform(cmd, kind, index, words, tags, detach);
        if (result.value("error").isString()) return result;
        QJsonObject out = result;
        const convergence::Notes after = convergence::localNotes(m_userId);
        const QJsonObject changed = changes(before, after);
        out.insert("changes", changed);
        // The changed notes as they were: the driver tells the user's change
        // from what the operation found.
        QJsonObject was;
        for (auto it = changed.begin(); it != changed.end(); ++it)
            if (before.contains(it.key())) was.insert(it.key(), fieldsJson(before[it.key()]));
        out.insert("before", was);
        if (!out.contains("target") &&
            (kind == "compose" || kind == "composeFile" || kind == "record" || kind == "saveAsNote" || kind == "extractLink")) {
            // The new note: the one whose text starts with the words typed.
            for (auto it = after.begin(); it != after.end(); ++it)
                if (!before.contains(it.key()) && it.value().text.startsWith(words)) out.insert("target", it.key());
        }
        out.insert("toasts", QJsonArray::fromStringList(m_toasts));
        if (cmd.value("refuseWrite").toInt() > 0) {
            out.insert("writeRefused", WriteRefusal::refused());
            WriteRefusal::arm(0);
        }
        out.insert("status", status());
        out.insert("waitsToLimit", m_waitsToLimit);
        return out;
    }
    // What the operation changed in this database, as the user now sees it:
    // every field of each note it changed ("gone": the note left). A note's
    // conflicts are settled by its update time, whole: the later device's
    // form of the note, all its fields, is what that user last saw of it.
    static QJsonObject fieldsJson(const convergence::NoteFacts& facts) {
        QJsonObject out;
        const auto fields = facts.fields();
        for (auto f = fields.begin(); f != fields.end(); ++f) out.insert(f.key(), f.value());
        return out;
    }
    static QJsonObject changes(const convergence::Notes& before, const convergence::Notes& after) {
        QJsonObject out;
        for (auto it = after.begin(); it != after.end(); ++it) {
            const auto now = it.value().fields();
            const auto was = before.contains(it.key()) ? before[it.key()].fields() : QMap<QString, QString>();
            if (before.contains(it.key()) && was == now) continue;
            QJsonObject seen;
            for (auto f = now.begin(); f != now.end(); ++f) seen.insert(f.key(), f.value());
            out.insert(it.key(), seen);
        }
        for (auto it = before.begin(); it != before.end(); ++it)
            if (!after.contains(it.key())) out.insert(it.key(), QJsonObject{{"gone", "1"}});
        return out;
    }

    QJsonObject perform(const QJsonObject& cmd, const QString& kind, int index, const QString& words,
                        const QStringList& tags, bool detach) {
        const int waitMs = detach ? 0 : 2000;
        // An operation's completion may come after this returns (a detached
        // send, or a wait that reached its limit): it must find live memory.
        const auto finished = std::make_shared<bool>(false);
        bool performed = true;
        QJsonObject tagOp;    // which tag a tag operation changed
        QString target;       // the note the operation itself changes
        QJsonObject intents;  // changes asked for whose row is written on the answer
        Completion<> done = [finished] { *finished = true; };
        auto live = [](const ContentBean& n) { return n.status.value_or(1) == 1; };
        auto liveTop = [&](const ContentBean& n) { return live(n) && n.parentId.isEmpty(); };
        auto wait = [&] { waitFor([&] { return answeredOrHeld(*finished); }, waitMs); };

        if (kind == "compose" || kind == "composeFile") {
            QString quote;
            if (cmd.value("quote").toBool())
                if (auto q = pick(rows(liveTop), index)) quote = q->uniqueId;
            if (kind == "composeFile") {
                const auto added = std::make_shared<bool>(false);
                m_bottom->addPicked({pickedFile(cmd.value("file").toString())}, [added] { *added = true; });
                waitFor([&] { return *added; }, 2000);
            }
            m_bottom->mainContent = document(words, tags, quote, stylingOf(cmd));
            m_bottom->mainContentStr = plainOf(m_bottom->mainContent);
            performed = m_bottom->recordMessage(done);
            if (performed) wait();
        } else if (kind == "pickFile") {
            m_bottom->fileSelectChange(pickedFile(cmd.value("file").toString()), done);
            wait();
        } else if (kind == "edit") {
            const auto note = pick(rows(liveTop), index);
            if (!note || note->type != QLatin1String("text")) return skipped();
            const ContentBean listed = asListed(*note);
            target = note->uniqueId;
            auto vm = openEditor(listed);
            if (!vm) return skipped();
            QString quote;
            if (cmd.value("quote").toBool())
                if (auto q = pick(rows(liveTop), index + 1); q && q->uniqueId != note->uniqueId) quote = q->uniqueId;
            vm->controller()->setDelta(document(words, tags, quote, stylingOf(cmd)));
            vm->updateContent(done);
            vm.reset();  // the editor closes at once; its save outlives it
            wait();
        } else if (kind == "favor" || kind == "todo" || kind == "delete") {
            const auto note = pick(rows(liveTop), index);
            if (!note) return skipped();
            QString key = kind;
            if (kind == "favor" && note->isCollect.value_or(0) == 1) key = QStringLiteral("cancelCollect");
            if (kind == "todo" && note->isTodo.value_or(0) == 1) key = QStringLiteral("cancelTodo");
            target = note->uniqueId;
            // What the user asked for, whether or not the row took it.
            const QString field = kind == "favor" ? "collect" : kind == "todo" ? "todo" : "status";
            const QString value = kind == "delete" ? "2" : key.startsWith("cancel") ? "0" : "1";
            intents.insert(note->uniqueId, QJsonObject{{field, value}});
            m_list->contentOperation(asListed(*note), key, m_window.get());
            waitFor([&] { return channelAtRest(); }, waitMs);
        } else if (kind == "restore") {
            const auto note = pick(rows([](const ContentBean& n) { return n.status.value_or(1) == 2 && n.parentId.isEmpty(); }), index);
            if (!note) return skipped();
            RecycleContentController bin(nullptr, [this] { return std::make_unique<test::FakeAudioOutput>(&m_played); });
            bin.onInit();
            waitFor([&] { return !bin.isLoading(); }, 1000);
            std::optional<ContentBean> binned;
            for (const ContentBean& b : bin.notes())
                if (b.uniqueId == note->uniqueId) binned = b;
            if (!binned) return skipped();
            bin.contentOperation(*binned, RecycleContentController::kRestoreKey, m_window.get());
            // The bin writes the row once the service answers, which may be
            // after this operation: the user asked for it either way.
            intents.insert(note->uniqueId, QJsonObject{{"status", "1"}});
            waitFor([&] { return channelAtRest(); }, detach ? 0 : 2000);
            // The bin closes now; a reply that comes later finds it closed.
            bin.onClose();
        } else if (kind == "record") {
            const auto parent = pick(rows(liveTop), index);
            if (!parent) return skipped();
            auto dialog = std::make_unique<AppendRecordEditController>(asListed(*parent), m_page);
            dialog->onInit();
            dialog->mainContent = document(words, tags, QString(), stylingOf(cmd));
            dialog->mainContentStr = plainOf(dialog->mainContent);
            performed = dialog->recordMessage(done);
            dialog.reset();  // the dialog closes right after the send
            if (performed) wait();
        } else if (kind == "saveAsNote") {
            // "保存为笔记" under an AI answer: the answer's text becomes a new note.
            ContentBean answer;
            QString error;
            answer.content = contentItemsOf(QVariant(document(words, {}, QString(), stylingOf(cmd)).toVariantList()), &error)
                                 .value_or(QList<ContentItem>());
            answer.searchStr = words;
            ContentListNoteSaver().createNewNote(answer, done);
            wait();
        } else if (kind == "tick") {
            // A click on a checklist line's tick in the card: the note is
            // saved as an in-place edit with the tick turned over.
            QList<ContentBean> ticked = rows([&](const ContentBean& n) { return liveTop(n) && ticksTurned(n); });
            const auto note = pick(ticked, index);
            if (!note) return skipped();
            const ContentBean listed = asListed(*note);
            target = note->uniqueId;
            auto vm = std::make_unique<EditContentController>(false, m_page, m_list);
            vm->pageData = listed;
            vm->initialType = listed.type;
            vm->initData();
            vm->controller()->setDelta(*ticksTurned(*note));
            vm->updateContent(done);
            vm.reset();
            wait();
        } else if (kind == "editFile") {
            // An in-place edit of a picture or file note: the text changes,
            // an attachment is added or the first one removed.
            const auto note = pick(rows([&](const ContentBean& n) { return liveTop(n) && n.type != QLatin1String("text"); }), index);
            if (!note) return skipped();
            const ContentBean listed = asListed(*note);
            target = note->uniqueId;
            auto vm = openEditor(listed);
            if (!vm) return skipped();
            if (index % 2 == 0 && !vm->shownImages().isEmpty()) {
                vm->removeEntry(0);
            } else {
                const auto added = std::make_shared<bool>(false);
                vm->addPicked({pickedFile(cmd.value("file").toString())}, [added] { *added = true; });
                waitFor([&] { return *added; }, 2000);
            }
            vm->controller()->setDelta(document(words, tags, QString(), stylingOf(cmd)));
            vm->updateContent(done);
            vm.reset();
            wait();
        } else if (kind == "deleteRecord") {
            const auto record = pick(rows([&](const ContentBean& n) { return live(n) && !n.parentId.isEmpty(); }), index);
            if (!record) return skipped();
            std::optional<ContentBean> parent;
            for (const ContentBean& p : rows([&](const ContentBean& n) { return n.uniqueId == record->parentId; })) parent = p;
            if (!parent) return skipped();
            target = record->uniqueId;
            // The confirm dialog's "确定删除".
            AppendRecordActions actions(m_page);
            actions.deleteRecord(asListed(*parent), *record, done);
            intents.insert(record->uniqueId, QJsonObject{{"status", "2"}});
            wait();
        } else if (kind == "download") {
            // A file card painted earlier is clicked: its copy of the note is
            // the one it was painted with.
            if (m_cards.empty() || index % 3 == 0) {
                const auto note = pick(rows([&](const ContentBean& n) {
                    return live(n) && !n.attachment.isEmpty() && n.isUploadSuccess == UploadStatusType::uploadSuccess;
                }), index);
                if (!note) return skipped();
                m_cards.push_back(std::make_unique<FileCard>(asListed(*note), [](const ContentBean& n, int state) {
                    if (ContentController* page = ServiceRegistry::find<ContentController>())
                        page->fileDownloadProgress(n, state);
                }));
                if (m_cards.size() > 4) m_cards.erase(m_cards.begin());
                return {{"performed", true}, {"painted", m_cards.back()->note().uniqueId}};
            }
            FileCard* card = m_cards.at(size_t(index) % m_cards.size()).get();
            target = card->note().uniqueId;
            const auto ended = std::make_shared<bool>(false);
            card->downFile([ended](bool) { *ended = true; });
            waitFor([&] { return *ended; }, waitMs);
        } else if (kind == "openBin" || kind == "deleteForGood" || kind == "emptyBin") {
            RecycleContentController bin(nullptr, [this] { return std::make_unique<test::FakeAudioOutput>(&m_played); });
            bin.onInit();
            waitFor([&] { return !bin.isLoading(); }, 1000);
            QList<ContentBean> binned = bin.notes();
            if (kind != "openBin") {
                if (binned.isEmpty()) {
                    bin.onClose();
                    return skipped();
                }
                // Emptying the bin deletes every listed note for good, one request each.
                if (kind == "deleteForGood") binned = {binned.at(index % binned.size())};
                for (const ContentBean& b : binned) {
                    bin.contentOperation(b, RecycleContentController::kDeleteKey, m_window.get());
                    intents.insert(b.uniqueId, QJsonObject{{"gone", "1"}});
                }
                if (binned.size() == 1) target = binned.first().uniqueId;
                waitFor([&] { return channelAtRest(); }, waitMs);
            }
            bin.onClose();
        } else if (kind == "voiceNote") {
            // The panel recorded while the clock moved; "暂停", then "发送".
            if (!m_recorder) return skipped();
            m_recorded.clear();
            m_recorder->tapPause();
            performed = m_recorder->createVoiceNode();
            m_recorder.reset();
            target = m_recorded;
            // Its file goes up, then speech to text: the transcript comes
            // with the service's push, on its clock.
            waitFor([&] {
                return VoiceNoteSender::running() == 0 ||
                       (AsrUtil::instance().runningCount() > 0 && channelAtRest());
            }, waitMs);
            await(target, Awaits::transcript);
        } else if (kind == "transcribe" || kind == "polish") {
            // The voice card's "转文字" again, or its AI polish of the transcript.
            const bool polish = kind == "polish";
            const auto note = pick(rows([&](const ContentBean& n) {
                return liveTop(n) && n.type == QLatin1String("voice") && !n.attachment.isEmpty() &&
                       n.isUploadSuccess == UploadStatusType::uploadSuccess &&
                       (!polish || n.isTranslationText == TransTexting::transTextSuccess);
            }), index);
            if (!note) return skipped();
            const ContentBean listed = asListed(*note);
            target = note->uniqueId;
            if (polish) VoiceCards::instance().run(VoiceContainerWidegt::Part::polish, listed, m_window.get());
            else m_list->contentOperation(listed, QStringLiteral("tranText"), m_window.get());
            await(target, polish ? Awaits::polish : Awaits::transcript);
            waitFor([&] { return channelAtRest(); }, waitMs);
        } else if (kind == "extractLink") {
            // The extraction dialog: a pasted text with a link, "提取".
            const QString text = words + QStringLiteral(" https://video.example.com/v/%1").arg(cmd.value("name").toString());
            GetVideoVoiceHelper* helper = m_page->extraction();
            if (!helper) return skipped();
            const auto started = std::make_shared<std::optional<bool>>();
            helper->extractVideo(text, m_page, m_window.get(), m_extracting, [started](bool s) { *started = s; });
            waitFor([&] { return started->has_value() || answeredOrHeld(*finished); }, waitMs);
            *finished = started->has_value();
            performed = started->value_or(true);
        } else if (kind == "signOutIn") {
            // Signed out and not in again, the client has no page to act on.
            if (!signOutAndIn(cmd.value("phone").toString(), cmd.value("code").toString(), waitMs))
                return {{"error", "signing in again did not reach the notes page (toasts: " + m_toasts.join(", ") + ")"}};
            *finished = true;
        } else if (kind == "renameTag" || kind == "removeTag" || kind == "deleteTagNotes") {
            QList<TagList> live;
            for (const db::Row& r : DBActionHelper::findOrcondition(DbTables::tagList, {{"userId", m_userId}},
                                                                    QString())) {
                TagList t = TagList::fromJson(r);
                if (!t.isDeleted) live << t;
            }
            if (live.isEmpty()) return skipped();
            const TagList tag = live.at(index % live.size());
            tagOp = {{"kind", kind}, {"from", tag.name}, {"to", kind == "renameTag" ? cmd.value("name").toString() : QString()}};
            if (kind == "renameTag") {
                showTagRenameDialog(tag, m_window.get(),
                                    [this](const TagList&, const QList<ContentBean>& notes, const QList<BlockTagModel>&,
                                           std::optional<bool> ok) {
                                        if (m_tags) m_tags->onRenamed(notes);
                                        if (ok) m_renameAnswered = true;
                                    },
                                    "row-" + tag.name);
                TagRenameWidget* dialog = nullptr;
                for (QWidget* e : m_host->entries())
                    if (auto* d = qobject_cast<TagRenameWidget*>(e); d && !d->isPopped()) dialog = d;
                if (!dialog) return skipped();
                m_renameAnswered = false;
                dialog->editor()->setText(cmd.value("name").toString());
                dialog->editor()->saveButton()->click();
                if (auto* still = qobject_cast<TagRenameWidget*>(dialog); still && m_host->entries().contains(still) && !still->isPopped())
                    still->pop();  // refused (the name is taken): the user closes the box
                waitFor([&] { return answeredOrHeld(m_renameAnswered); }, waitMs);
            } else {
                performed = m_tags->delTag(tag, kind == "removeTag");
                waitFor([&] { return channelAtRest(); }, waitMs);
            }
        } else {
            return {{"error", "unknown operation " + kind}};
        }
        QJsonObject out{{"performed", performed}, {"finished", *finished}};
        if (!tagOp.isEmpty()) out.insert("tagOp", tagOp);
        if (!target.isEmpty()) out.insert("target", target);
        if (!intents.isEmpty()) out.insert("intents", intents);
        return out;
    }
    static QJsonObject skipped() { return {{"performed", false}, {"skipped", true}}; }

    QString m_userId;
    QString m_home;
    QStringList m_toasts;
    QStringList m_played;
    std::unique_ptr<QWidget> m_window;
    OverlayHost* m_host = nullptr;
    ContentController* m_page = nullptr;
    ContentListController* m_list = nullptr;
    ContentBottomController* m_bottom = nullptr;
    ContentLeftController* m_left = nullptr;
    std::unique_ptr<TagPaneActions> m_tags;
    std::vector<std::unique_ptr<FileCard>> m_cards;  // file cards painted, newest last
    QHash<QString, Awaited> m_awaited;                // notes awaiting a result of the service
    convergence::Notes m_factsSeen;                   // the notes as the last command left them
    QSet<QString> m_extractedSeen;                    // ... the extracted ones
    QSet<QString> m_parsingSeen;                      // ... the ones under extraction
    std::unique_ptr<SoundRecordController> m_recorder;  // the recorder's panel while it records
    QString m_recorded;                               // the voice note it made
    Observable<bool> m_extracting{false};             // the extraction dialog's busy mark
    bool m_renameAnswered = false;
    int m_waitsToLimit = 0;  // waits of this command that ran to their limit: real time spent for nothing
    int m_heldCount = 0;     // answers held back, as the driver told
    int m_heldAtOpStart = 0;
    std::deque<qint64> m_heldAtMs;  // when each answer still counted as held was held
    qint64 m_skewMs = 0;            // this clock ahead of the server's, as the driver last said
};

QString argValue(const QStringList& args, const QString& name) {
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
}

void writeLine(const QJsonObject& o) {
    const QByteArray line = QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
    ::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    ::fflush(stdout);
}

}  // namespace

// Arguments: --user <id> --token <token> --device <id> --now <ms>. The data
// root is $PARVOK_HOME; the service's addresses come from the environment.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString userId = argValue(args, "--user");
    const QString token = argValue(args, "--token");
    test::ManualClock clock(argValue(args, "--now").toLongLong());
    Clock::setInstance(&clock);
    AppSettings::reload();
    if (!AppStorageUtil::init()) return 2;
    Global::appVersion = QStringLiteral("1.0.0");
    AppStorageUtil::put(QStringLiteral("WEBSCOKET_ID"), argValue(args, "--device"));
    // Started again on its data root, the client keeps the sign-in it
    // stored (a sign-in again replaced the first one's token).
    if (AppStorageUtil::get(QStringLiteral("authToken")).toString().isEmpty()) {
        AppStorageUtil::put(QStringLiteral("authToken"), token);
        AppStorageUtil::put(QStringLiteral("userId"), userId);
        UserInfo user;
        user.userId = userId;
        user.nameSpace = QStringLiteral("ns1");
        user.token = token;
        UserInfoManager::saveUserInfo(user);
    }
    const QString home = qEnvironmentVariable("PARVOK_HOME");
    if (!DBManager::instance().openAt(home + QStringLiteral("/notes.db"))) return 3;

    Client client(userId, home);
    client.setSkew(argValue(args, "--skew").toLongLong());
    client.start();
    writeLine({{"ready", true}});

    // The driver sends the next command once this one is answered; only
    // "held" notices come while a command runs (they arrive inside its
    // waits, so this handler runs nested then) and need no answer.
    QByteArray buffer;
    QList<QJsonObject> commands;
    bool busy = false;
    bool driverGone = false;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    auto finish = [&](bool sayBye) {
        input.setEnabled(false);
        client.stop();
        if (sayBye) writeLine({{"bye", true}});
        QCoreApplication::exit(0);
    };
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[65536];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {  // the driver went away
            input.setEnabled(false);
            driverGone = true;
        } else {
            buffer.append(chunk, n);
        }
        for (qsizetype nl; (nl = buffer.indexOf('\n')) >= 0;) {
            const QJsonObject cmd = QJsonDocument::fromJson(buffer.left(nl)).object();
            buffer.remove(0, nl + 1);
            if (cmd.value("cmd").toString() == "held") client.held();
            else commands << cmd;
        }
        if (busy) return;
        busy = true;
        while (!commands.isEmpty()) {
            const QJsonObject cmd = commands.takeFirst();
            // A user's quit: the page's controllers close, the channel
            // closes, the process ends, whatever is still being sent.
            if (cmd.value("cmd").toString() == "quit") return finish(true);
            writeLine(client.handle(cmd));
            // Killed after the local write, before the event loop could
            // send the frame.
            if (cmd.value("detach").toString() == "beforeSend") ::_exit(137);
        }
        busy = false;
        if (driverGone) finish(false);
    });
    const int rc = app.exec();
    Clock::setInstance(nullptr);
    return rc;
}
