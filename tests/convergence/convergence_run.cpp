#include "convergence_run.h"

#include "convergence_facts.h"

#include "dev_note_upload.h"
#include "dev_object_store.h"
#include "dev_server.h"
#include "support/manual_clock.h"
#include "support/test_env.h"
#include "test_keys.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace convergence {

Mix Mix::full() {
    Mix m;
    m.operations = {{"compose", 20},  {"composeFile", 6}, {"pickFile", 3},   {"edit", 18},
                    {"favor", 8},     {"todo", 7},        {"delete", 6},     {"restore", 5},
                    {"record", 7},    {"renameTag", 3},   {"removeTag", 2},  {"deleteTagNotes", 1}};
    return m;
}

Mix Mix::checked() { return withoutTagPane(); }

Mix Mix::calm() {
    Mix m = checked();
    m.faults = false;
    m.quits = false;
    return m;
}

Mix Mix::withoutTagPane() {
    Mix m = full();
    for (const char* op : {"renameTag", "removeTag", "deleteTagNotes"}) m.operations.remove(QLatin1String(op));
    return m;
}

int RunReport::faultCount() const {
    int n = 0;
    for (int v : faults) n += v;
    return n;
}

QString RunReport::summary() const {
    QStringList kinds;
    for (auto it = faults.begin(); it != faults.end(); ++it) kinds << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    return QStringLiteral("seed %1: %2 operations (%3 performed), %4 faults (%5), %6 quits, %7 divergences")
        .arg(seed).arg(operations).arg(performed).arg(faultCount()).arg(kinds.join(", ")).arg(quits)
        .arg(divergences.size());
}

QString RunReport::timing() const {
    qint64 total = 0;
    QStringList phases;
    for (auto it = wallMs.begin(); it != wallMs.end(); ++it) {
        total += it.value();
        phases << QStringLiteral("%1 %2 s").arg(it.key()).arg(double(it.value()) / 1000, 0, 'f', 1);
    }
    return QStringLiteral("wall %1 s: %2; waits to their limit: %3 operations, %4 clock steps")
        .arg(double(total) / 1000, 0, 'f', 1).arg(phases.join(", ")).arg(unfinished).arg(stepsToLimit);
}

namespace {

constexpr const char* kUser = "user-1";
constexpr const char* kToken = "token-of-user-1";
constexpr qint64 kStartMs = 1'711'400'000'000;
constexpr int kAnswerMs = 20'000;  // the longest a client may take to answer one command

// One client process, driven over its stdin/stdout.
class ClientProcess {
public:
    // `whileWaiting` runs as the driver waits for an answer (the server works meanwhile).
    ClientProcess(QString program, QString home, QString device, QProcessEnvironment env,
                  std::function<void()> whileWaiting)
        : m_program(std::move(program)), m_home(std::move(home)), m_device(std::move(device)), m_env(std::move(env)),
          m_whileWaiting(std::move(whileWaiting)) {}
    ~ClientProcess() { kill(); }

    bool start(qint64 nowMs) {
        m_process = std::make_unique<QProcess>();
        QProcessEnvironment env = m_env;
        env.insert("PARVOK_HOME", m_home);
        m_process->setProcessEnvironment(env);
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_buffer.clear();
        m_process->start(m_program, {"--user", kUser, "--token", kToken, "--device", m_device, "--now",
                                     QString::number(nowMs)});
        const auto ready = reply();
        return ready && ready->value("ready").toBool();
    }
    void send(const QJsonObject& cmd) {
        if (m_process) m_process->write(QJsonDocument(cmd).toJson(QJsonDocument::Compact) + '\n');
    }
    // The next line the client writes, while the server in this process works on.
    std::optional<QJsonObject> reply(int limitMs = kAnswerMs) {
        std::optional<QJsonObject> out;
        test::waitUntil([&] {
            if (!m_process) return true;
            m_whileWaiting();
            m_buffer += m_process->readAllStandardOutput();
            const qsizetype nl = m_buffer.indexOf('\n');
            if (nl < 0) return m_process->state() == QProcess::NotRunning;
            out = QJsonDocument::fromJson(m_buffer.left(nl)).object();
            m_buffer.remove(0, nl + 1);
            return true;
        }, limitMs);
        return out;
    }
    std::optional<QJsonObject> call(const QJsonObject& cmd, int limitMs = kAnswerMs) {
        send(cmd);
        return reply(limitMs);
    }
    // A user's quit: the client closes and exits by itself.
    void quit() {
        send({{"cmd", "quit"}});
        reply(5000);
        if (m_process && !m_process->waitForFinished(5000)) kill();
        m_process.reset();
    }
    // The process dies where it stands.
    void kill() {
        if (!m_process) return;
        m_process->kill();
        m_process->waitForFinished(5000);
        m_process.reset();
    }
    bool running() const { return m_process && m_process->state() == QProcess::Running; }
    const QString& device() const { return m_device; }

private:
    QString m_program;
    QString m_home;
    QString m_device;
    QProcessEnvironment m_env;
    std::function<void()> m_whileWaiting;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_buffer;
};

class Run {
public:
    explicit Run(const RunOptions& options) : m_options(options), m_random(options.seed) {
        m_report.seed = options.seed;
    }

    RunReport go() {
        m_phaseClock.start();
        {
            Phase p(*this, "start");
            if (!setUp()) return m_report;
        }
        for (int i = 0; i < m_options.operations && m_ok; ++i) step(i);
        if (m_ok) {
            Phase p(*this, "settle");
            converge();
        }
        if (m_ok) {
            Phase p(*this, "check");
            check();
        }
        Phase p(*this, "start");
        for (auto& c : m_clients) c->quit();
        return m_report;
    }

private:
    // Real time spent, charged to one phase at a time: an inner phase (the
    // clock's advance inside a settle) pauses the outer one.
    class Phase {
    public:
        Phase(Run& run, const char* name) : m_run(run), m_outer(run.switchPhase(QLatin1String(name))) {}
        ~Phase() { m_run.switchPhase(m_outer); }

    private:
        Run& m_run;
        QString m_outer;
    };
    QString switchPhase(const QString& to) {
        if (!m_phase.isEmpty()) m_report.wallMs[m_phase] += m_phaseClock.restart();
        else m_phaseClock.restart();
        return std::exchange(m_phase, to);
    }

    // ---- set-up ----
    bool setUp() {
        m_server = std::make_unique<DevServer>();
        if (!m_server->start() || !m_server->seedUser({kUser, "13800000000", "ns1", "测试用户", "", 1700000000}, kToken))
            return fail(QStringLiteral("the development server did not start"));
        m_store = std::make_unique<DevObjectStore>(*m_server);
        if (!m_store->listen()) return fail(QStringLiteral("the object store did not start"));
        m_store->setClientPublicKey(test::testKeyPair().publicPem);
        m_upload = std::make_unique<DevNoteUpload>(*m_server);
        const QString keyFile = m_dir.path() + QStringLiteral("/client_key.pem");
        QFile f(keyFile);
        if (!f.open(QIODevice::WriteOnly)) return fail(QStringLiteral("no key file"));
        f.write(test::testKeyPair().privatePkcs1Pem);
        f.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PARVOK_HTTP_BASE", m_server->httpBase());
        env.insert("PARVOK_WS_URL", m_server->wsUrl());
        env.insert("PARVOK_OSS_HOST", m_server->ossHost());
        env.insert("PARVOK_OSS_PRIVATE_KEY_FILE", keyFile);
        env.insert("PARVOK_SETTINGS", "/nonexistent/parvok-convergence-settings.ini");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        if (!m_options.verbose) env.insert("QT_LOGGING_RULES", "parvok.debug=false;parvok.info=false;*.warning=false");
        for (int c = 0; c < 2; ++c) {
            const QString home = m_dir.path() + QStringLiteral("/client-%1").arg(c);
            // A traced run tells the two clients' lines apart.
            QProcessEnvironment clientEnv = env;
            if (m_options.verbose) clientEnv.insert("QT_MESSAGE_PATTERN", QStringLiteral("client %1: %{message}").arg(c));
            m_clients.push_back(std::make_unique<ClientProcess>(m_options.clientProgram, home,
                                                                QStringLiteral("device-%1").arg(c), clientEnv,
                                                                [this] { tellHeld(); }));
            if (!m_clients.back()->start(m_now)) return fail(QStringLiteral("client %1 did not start").arg(c));
        }
        // Both channels up and the first pulls done before the user acts.
        return settle(20);
    }

    // ---- one step: time passes, faults change, one client acts ----
    void step(int index) {
        m_now += 1000 + m_random.bounded(1500);
        if (!advance()) return;
        if (m_options.mix.faults) changeFaults();
        const int who = int(m_random.bounded(2));
        QJsonObject op = drawOperation(index);
        const bool quitMidSend = m_options.mix.quits && m_random.bounded(100) < 2;
        if (quitMidSend) op.insert("detach", true);
        const int framesBefore = wsFrames();
        QElapsedTimer took;
        took.start();
        std::optional<QJsonObject> reply;
        {
            Phase p(*this, "operations");
            reply = m_clients[who]->call(op);
        }
        ++m_report.operations;
        if (!reply) return void(fail(QStringLiteral("client %1 did not answer operation %2 (%3)").arg(who).arg(index).arg(op.value("kind").toString())));
        if (reply->value("performed").toBool()) ++m_report.performed;
        if (reply->value("waitsToLimit").toInt() > 0) ++m_report.unfinished;
        note(QStringLiteral("#%1 (%2 ms) client %3 %4 %5 -> %6").arg(index).arg(took.elapsed()).arg(who).arg(op.value("kind").toString(),
             QString::fromUtf8(QJsonDocument(op).toJson(QJsonDocument::Compact)),
             QString::fromUtf8(QJsonDocument(*reply).toJson(QJsonDocument::Compact))));
        expect(who, index, reply->value("changes").toObject());
        if (const QString target = reply->value("target").toString();
            !target.isEmpty() && reply->value("changes").toObject().contains(target)) {
            const QJsonObject fields = reply->value("changes").toObject().value(target).toObject();
            for (auto f = fields.begin(); f != fields.end(); ++f)
                m_latestChange[target][f.key()] = {f.value().toString(), index};
        }
        const QJsonObject intents = reply->value("intents").toObject();
        for (auto it = intents.begin(); it != intents.end(); ++it) {
            // A change whose row is written on its answer: the latest change
            // of that note is not known whole.
            m_latestChange.remove(it.key());
            const QJsonObject fields = it.value().toObject();
            for (auto f = fields.begin(); f != fields.end(); ++f) m_intended[it.key()][f.key()] << f.value().toString();
        }
        if (reply->value("performed").toBool() && reply->value("tagOp").isObject()) {
            const QJsonObject t = reply->value("tagOp").toObject();
            m_tagOps.push_back({index, who, t.value("kind").toString(), t.value("from").toString(), t.value("to").toString()});
        }
        if (quitMidSend) restart(who, framesBefore, *reply);
    }

    QJsonObject drawOperation(int index) {
        int total = 0;
        for (int w : m_options.mix.operations) total += w;
        int r = int(m_random.bounded(std::max(total, 1)));
        QString kind = QStringLiteral("compose");
        for (auto it = m_options.mix.operations.begin(); it != m_options.mix.operations.end(); ++it) {
            if (r < it.value()) {
                kind = it.key();
                break;
            }
            r -= it.value();
        }
        static const QStringList words{"计划", "会议", "想法", "读书", "买菜", "旅行", "代码", "散步"};
        QJsonArray tags;
        const int tagCount = int(m_random.bounded(3));
        for (int t = 0; t < tagCount; ++t) tags.append(QStringLiteral("t%1").arg(m_random.bounded(6)));
        return {{"cmd", "op"},
                {"kind", kind},
                {"now", double(m_now)},
                {"pick", int(m_random.bounded(1 << 20))},
                {"text", QStringLiteral("%1 %2").arg(words.at(int(m_random.bounded(words.size())))).arg(index)},
                {"tags", tags},
                {"quote", m_options.mix.quotes && m_random.bounded(100) < 15},
                {"file", QStringLiteral("p%1.png").arg(index)},
                {"name", QStringLiteral("r%1").arg(index)}};
    }

    void changeFaults() {
        if (m_refuseLeft > 0 && --m_refuseLeft == 0) m_server->ws().setRefuse(false);
        if (m_random.bounded(100) >= 15) return;
        static const QStringList events{"upload_block", "update_block", "update_content", "update_status",
                                        "update_collect", "update_todo", "update_tag", "delete_tag", "manager_tag", ""};
        const QString event = events.at(int(m_random.bounded(events.size())));
        DevWsFault f;
        f.event = event;
        f.remaining = 1 + int(m_random.bounded(2));
        QString kind;
        switch (m_random.bounded(8)) {
        case 0: f.refuse = true, kind = "refused"; break;
        case 1: f.neverReply = true, kind = "unanswered"; break;
        case 2: f.dropReply = true, kind = "reply lost"; break;
        case 3: f.delayMs = 1000 + int(m_random.bounded(8000)), kind = "reply delayed"; break;
        case 4: f.code = 500, kind = "made but answered 500"; break;
        case 5: {
            DevHttpFault h;
            h.pathPrefix = m_random.bounded(2) ? QStringLiteral("/v1/getUploadToken") : QStringLiteral("/v1/pull");
            h.remaining = 1;
            h.status = 500;
            m_server->addHttpFault(h);
            return count(QStringLiteral("http 500 ") + h.pathPrefix);
        }
        case 6: m_server->ws().dropAll(); return count(QStringLiteral("channel dropped"));
        default:
            m_server->ws().setRefuse(true);
            m_refuseLeft = 1 + int(m_random.bounded(3));
            return count(QStringLiteral("connections refused"));
        }
        m_server->ws().addFault(f);
        count(kind);
    }
    void count(const QString& kind) {
        ++m_report.faults[kind];
        note(QStringLiteral("fault: ") + kind);
    }

    // The client quits while its send is on the way: once the frame reached
    // the server (or did not within a moment), it exits, gracefully or
    // killed, and starts again on the same data root.
    void restart(int who, int framesBefore, const QJsonObject& reply) {
        Phase p(*this, "restarts");
        // Nothing is on the way when the client sends nothing, so there is
        // no frame to wait for.
        const QJsonObject status = reply.value("status").toObject();
        const bool sending = status.value("pending").toInt() > 0 || status.value("sending").toInt() > 0;
        if (reply.value("performed").toBool() && sending)
            test::waitUntil([&] { return wsFrames() > framesBefore; }, 1000);
        tellHeld();
        const bool killed = m_random.bounded(2) == 0;
        if (killed) m_clients[who]->kill();
        else m_clients[who]->quit();
        ++m_report.quits;
        note(QStringLiteral("client %1 %2 mid-send").arg(who).arg(killed ? "killed" : "quit"));
        if (!m_clients[who]->start(m_now)) fail(QStringLiteral("client %1 did not start again").arg(who));
    }

    // A reply the server holds back will not come while the clock stands:
    // its sender is told, so that it waits no longer for it (a wait in real
    // time that would only run to its limit). It needs no answer.
    void tellHeld() {
        for (const DevWs::HeldReply& h : m_server->ws().takeHeldReplies())
            for (auto& c : m_clients)
                if (c->device() == h.deviceId) c->send({{"cmd", "held"}, {"id", h.requestId}});
    }

    int wsFrames() const { return int(m_server->store().received(QStringLiteral("ws")).size()); }

    // ---- time ----
    // Both clients' clocks and the server's move to m_now together.
    bool advance() {
        Phase p(*this, "advance");
        m_clock.clock.advance(m_now - m_clock.clock.nowMs());
        for (auto& c : m_clients) c->send({{"cmd", "advance"}, {"now", double(m_now)}});
        for (size_t c = 0; c < m_clients.size(); ++c) {
            const auto r = m_clients[c]->reply();
            if (!r) return fail(QStringLiteral("client %1 did not answer the clock").arg(c));
            m_status[c] = *r;
            m_report.stepsToLimit += r->value("waitsToLimit").toInt();
        }
        return true;
    }
    bool quiet() const {
        for (const QJsonObject& s : m_status)
            if (!s.value("connected").toBool() || !s.value("subscribed").toBool() || s.value("pending").toInt() > 0 ||
                s.value("sending").toInt() > 0 || s.value("pulling").toBool())
                return false;
        return true;
    }
    // Time passes in heartbeats until both clients are connected with
    // nothing waiting, three heartbeats in a row.
    bool settle(int maxBeats) {
        int calm = 0;
        for (int beat = 0; beat < maxBeats && m_ok; ++beat) {
            m_now += 3000;
            if (!advance()) return false;
            calm = quiet() ? calm + 1 : 0;
            if (!calm) note(QStringLiteral("settling, beat %1: %2").arg(beat).arg(unrest()));
            if (calm >= 3) return true;
        }
        return m_ok && fail(QStringLiteral("the clients did not come to rest (%1)").arg(unrest()));
    }
    // What kept each client from rest at the last beat.
    QString unrest() const {
        QStringList out;
        for (size_t c = 0; c < std::size(m_status); ++c) {
            const QJsonObject& s = m_status[c];
            QStringList why;
            if (!s.value("connected").toBool()) why << QStringLiteral("not connected");
            if (!s.value("subscribed").toBool()) why << QStringLiteral("not subscribed");
            if (s.value("pending").toInt() > 0) why << QStringLiteral("%1 requests pending").arg(s.value("pending").toInt());
            if (s.value("sending").toInt() > 0) why << QStringLiteral("%1 notes sending").arg(s.value("sending").toInt());
            if (s.value("pulling").toBool()) why << QStringLiteral("pulling");
            out << QStringLiteral("client %1: %2").arg(c).arg(why.isEmpty() ? QStringLiteral("at rest") : why.join(", "));
        }
        return out.join("; ");
    }

    // ---- the end: faults stop, both replay and pull ----
    void converge() {
        m_server->ws().clearFaults();
        m_server->clearHttpFaults();
        m_server->ws().setRefuse(false);
        note(QStringLiteral("faults stop"));
        if (!settle(60)) return;
        // Each connection pulls and replays: twice, so that what one
        // client's replay sent reaches the other's pull.
        for (int round = 0; round < 2 && m_ok; ++round) {
            m_server->ws().dropAll();
            if (!settle(60)) return;
        }
    }

    void check() {
        const Notes server = serverNotes(m_server->store(), kUser);
        const QStringList serverTagNames = serverTags(m_server->store(), kUser);
        for (size_t c = 0; c < m_clients.size(); ++c) {
            const auto dump = m_clients[c]->call({{"cmd", "dump"}});
            if (!dump) return void(fail(QStringLiteral("client %1 did not dump").arg(c)));
            const QString name = QStringLiteral("client%1").arg(c);
            const Notes local = notesFromJson(dump->value("notes").toObject());
            for (const QString& d : differences(server, local, QStringLiteral("server"), name))
                m_report.divergences << QStringLiteral("notes: ") + d;
            for (auto it = local.begin(); it != local.end(); ++it)
                if (!inStep(it.value()))
                    m_report.divergences << QStringLiteral("state: %1 %2 left %3").arg(name, it.key(), it.value().sync);
            QStringList tags;
            for (const QJsonValue& v : dump->value("tags").toArray()) tags << v.toString();
            if (tags != serverTagNames)
                m_report.divergences << QStringLiteral("tags: server=%1 | %2=%3").arg(serverTagNames.join(','), name, tags.join(','));
        }
        checkExpectations(server);
        if (m_options.verbose) traceDivergentNotes();
    }

    // Verbose runs: every frame the service got about a note that diverged.
    void traceDivergentNotes() {
        static const QRegularExpression id(QStringLiteral("[0-9A-Z]{26}ns1"));
        QSet<QString> ids;
        for (const QString& d : std::as_const(m_report.divergences))
            if (const auto m = id.match(d); m.hasMatch()) ids.insert(m.captured());
        for (const auto& r : m_server->store().received(QStringLiteral("ws"))) {
            const QString body = QString::fromUtf8(r.body);
            for (const QString& i : std::as_const(ids))
                if (body.contains(i)) note(QStringLiteral("frame %1 %2 %3").arg(r.method, r.path, body.left(600)));
        }
    }

    // ---- what the user saw ----
    // Per note and field, each client's latest value after its own
    // operations: the end state must be one of them (the later of two
    // devices' conflicting changes may win, but never a value nobody chose).
    void expect(int who, int index, const QJsonObject& changes) {
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            const QJsonObject fields = it.value().toObject();
            for (auto f = fields.begin(); f != fields.end(); ++f)
                m_expected[it.key()][f.key()][who] = {f.value().toString(), index};
        }
    }
    // A tag's rename or removal reaches every note carrying the tag, also
    // one the renaming device did not know yet: what a client saw, moved on
    // by tag operations, is also a value a user chose.
    struct TagOp {
        int index;
        int client;
        QString kind, from, to;
    };
    static QString movedOn(const QString& field, const QString& value, const TagOp& t) {
        if (field == QLatin1String("tags")) {
            QStringList tags = value.split(',', Qt::SkipEmptyParts);
            if (!tags.removeAll(t.from)) return value;
            if (t.kind == QLatin1String("renameTag") && !tags.contains(t.to)) tags << t.to;
            tags.sort();
            return tags.join(',');
        }
        if (field == QLatin1String("text")) {
            QString text = value;
            const QRegularExpression item(QStringLiteral("#%1(?=\\s|$|\uFFFC)").arg(QRegularExpression::escape(t.from)));
            // The text is compared trimmed, as it is read: a removed last item
            // leaves the space before it at the end.
            return text.replace(item, t.kind == QLatin1String("renameTag") ? QLatin1Char('#') + t.to : QString())
                .trimmed();
        }
        return value;
    }
    // Each tag operation the client had not seen may or may not have reached
    // the note before its value went out, so every ordered subset counts. A
    // client's own earlier one counts too: a rename or removal whose send
    // failed is replayed later and then also reaches notes that took up the
    // old name again meanwhile.
    QStringList chosen(const QString& field, const QString& value, const QStringList& tagsSeen) const {
        QStringList out{value};
        for (const TagOp& t : m_tagOps) {
            if (field == QLatin1String("status")) {
                bool carried = false;
                for (const QString& tags : tagsSeen) carried = carried || tags.split(',').contains(t.from);
                if (t.kind == QLatin1String("deleteTagNotes") && carried && !out.contains(QStringLiteral("2")))
                    out << QStringLiteral("2");
                continue;
            }
            const qsizetype known = out.size();
            for (qsizetype i = 0; i < known && out.size() < 512; ++i) {
                const QString moved = movedOn(field, out.at(i), t);
                if (!out.contains(moved)) out << moved;
            }
        }
        return out;
    }

    void checkExpectations(const Notes& server) {
        for (auto note = m_expected.begin(); note != m_expected.end(); ++note) {
            const bool present = server.contains(note.key());
            const auto fields = present ? server[note.key()].fields() : QMap<QString, QString>();
            QStringList tagsSeen;
            for (const auto& [client, latest] : note.value().value(QStringLiteral("tags")))
                tagsSeen += chosen(QStringLiteral("tags"), latest.first, {});
            for (auto field = note.value().begin(); field != note.value().end(); ++field) {
                QStringList seen;
                QList<SeenValue> views;
                bool met = false;
                for (const auto& [client, latest] : field.value()) {
                    const auto& [value, op] = latest;
                    seen << QStringLiteral("%1 (op %2)").arg(value).arg(op);
                    views.append({value, op});
                    if (field.key() == QLatin1String("gone")) met = met || !present;
                }
                std::optional<SeenValue> latest;
                if (const auto changed = m_latestChange.constFind(note.key()); changed != m_latestChange.cend())
                    if (const auto it = changed->constFind(field.key()); it != changed->cend()) latest = *it;
                if (latest) seen << QStringLiteral("latest change %1 (op %2)").arg(latest->value).arg(latest->op);
                if (field.key() != QLatin1String("gone"))
                    for (const QString& value : endValues(views, latest))
                        met = met || (present && chosen(field.key(), value, tagsSeen).contains(fields.value(field.key())));
                // A change asked for whose answer came after the operation.
                if (present && m_intended.value(note.key()).value(field.key()).contains(fields.value(field.key())))
                    met = true;
                // A note that left later by another change (a delete on the
                // other device) takes its fields with it.
                if (!present && field.key() != QLatin1String("gone") && note.value().contains("gone")) continue;
                if (!met)
                    m_report.divergences << QStringLiteral("lost: %1 %2 is %3, saved as %4")
                                                .arg(note.key(), field.key(),
                                                     field.key() == QLatin1String("gone") ? QStringLiteral("present")
                                                     : present ? fields.value(field.key()) : QStringLiteral("absent"),
                                                     seen.join(" / "));
            }
        }
    }

    bool fail(const QString& why) {
        m_report.divergences << QStringLiteral("run: ") + why;
        m_ok = false;
        return false;
    }
    void note(const QString& line) {
        if (!m_options.verbose) return;
        m_report.log << line;
        fprintf(stderr, "%s\n", qPrintable(line));
    }

    RunOptions m_options;
    QRandomGenerator m_random;
    RunReport m_report;
    bool m_ok = true;
    qint64 m_now = kStartMs;
    test::ScopedManualClock m_clock{kStartMs};
    QTemporaryDir m_dir;
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<DevObjectStore> m_store;
    std::unique_ptr<DevNoteUpload> m_upload;
    std::vector<std::unique_ptr<ClientProcess>> m_clients;
    QJsonObject m_status[2];
    int m_refuseLeft = 0;
    QString m_phase;
    QElapsedTimer m_phaseClock;
    QMap<QString, QMap<QString, std::map<int, std::pair<QString, int>>>> m_expected;
    std::vector<TagOp> m_tagOps;
    QHash<QString, QHash<QString, QStringList>> m_intended;  // per note and field
    // Per note and field, the value the latest operation that changed that
    // note itself (an edit, star, to-do or delete of it) gave it.
    QHash<QString, QHash<QString, SeenValue>> m_latestChange;
};

}  // namespace

RunReport run(const RunOptions& options) { return Run(options).go(); }

}  // namespace convergence
