#include "convergence_run.h"

#include "convergence_facts.h"

#include "dev_account.h"
#include "dev_asr.h"
#include "dev_note_upload.h"
#include "dev_object_store.h"
#include "dev_parse.h"
#include "dev_polish.h"
#include "dev_server.h"
#include "dev_sync.h"
#include "push_fanout.h"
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
    m.operations = {{"compose", 20},  {"composeFile", 6}, {"pickFile", 3},     {"edit", 18},
                    {"favor", 8},     {"todo", 7},        {"delete", 6},       {"restore", 5},
                    {"record", 7},    {"renameTag", 3},   {"removeTag", 2},    {"deleteTagNotes", 1},
                    {"tick", 4},      {"editFile", 5},    {"deleteRecord", 3}, {"download", 4},
                    {"openBin", 3},   {"deleteForGood", 2}, {"emptyBin", 1},     {"saveAsNote", 2},
                    {"voiceNote", 4}, {"transcribe", 2},  {"polish", 2},       {"extractLink", 3},
                    {"signOutIn", 1}};
    return m;
}

Mix Mix::checked() { return full(); }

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
    QStringList classes;
    int conflictCount = 0;
    for (auto it = conflicts.begin(); it != conflicts.end(); ++it) {
        classes << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
        conflictCount += it.value();
    }
    int stale = 0;
    for (int v : staleAfterLostPush) stale += v;
    return QStringLiteral("seed %1: %2 operations (%3 performed), %4 faults (%5), %6 quits, %7 quiet checks "
                          "(%8 fields stale after a lost push), %9 conflicts (%10), %11 losses, %12 divergences")
        .arg(seed).arg(operations).arg(performed).arg(faultCount()).arg(kinds.join(", ")).arg(quits)
        .arg(quietChecks).arg(stale).arg(conflictCount).arg(classes.join(", ")).arg(losses).arg(divergences.size()) +
           (createdBeforePull ? QStringLiteral(", %1 link notes' create times before their pull").arg(createdBeforePull)
                              : QString());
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

QJsonObject countsJson(const QMap<QString, int>& counts) {
    QJsonObject out;
    for (auto it = counts.begin(); it != counts.end(); ++it) out.insert(it.key(), it.value());
    return out;
}
QMap<QString, int> countsOf(const QJsonObject& o) {
    QMap<QString, int> out;
    for (auto it = o.begin(); it != o.end(); ++it) out.insert(it.key(), it.value().toInt());
    return out;
}
QStringList linesOf(const QJsonValue& v) {
    QStringList out;
    for (const QJsonValue& line : v.toArray()) out << line.toString();
    return out;
}

}  // namespace

QJsonObject RunReport::toJson() const {
    QJsonObject wall;
    for (auto it = wallMs.begin(); it != wallMs.end(); ++it) wall.insert(it.key(), double(it.value()));
    return {{"seed", double(seed)},
            {"operations", operations},
            {"performed", performed},
            {"quits", quits},
            {"faults", countsJson(faults)},
            {"divergences", QJsonArray::fromStringList(divergences)},
            {"losses", losses},
            {"quietChecks", quietChecks},
            {"conflicts", countsJson(conflicts)},
            {"conflictLines", QJsonArray::fromStringList(conflictLines)},
            {"staleAfterLostPush", countsJson(staleAfterLostPush)},
            {"createdBeforePull", createdBeforePull},
            {"wallMs", wall},
            {"unfinished", unfinished},
            {"stepsToLimit", stepsToLimit}};
}

RunReport RunReport::fromJson(const QJsonObject& o) {
    RunReport r;
    r.seed = quint32(o.value("seed").toDouble());
    r.operations = o.value("operations").toInt();
    r.performed = o.value("performed").toInt();
    r.quits = o.value("quits").toInt();
    r.faults = countsOf(o.value("faults").toObject());
    r.divergences = linesOf(o.value("divergences"));
    r.losses = o.value("losses").toInt();
    r.quietChecks = o.value("quietChecks").toInt();
    r.conflicts = countsOf(o.value("conflicts").toObject());
    r.conflictLines = linesOf(o.value("conflictLines"));
    r.staleAfterLostPush = countsOf(o.value("staleAfterLostPush").toObject());
    r.createdBeforePull = o.value("createdBeforePull").toInt();
    const QJsonObject wall = o.value("wallMs").toObject();
    for (auto it = wall.begin(); it != wall.end(); ++it) r.wallMs.insert(it.key(), qint64(it.value().toDouble()));
    r.unfinished = o.value("unfinished").toInt();
    r.stepsToLimit = o.value("stepsToLimit").toInt();
    return r;
}

namespace {

constexpr const char* kUser = "user-1";
constexpr const char* kToken = "token-of-user-1";  // the first device's; the second has its own
constexpr const char* kPhone = "13800000000";
constexpr qint64 kStartMs = 1'711'400'000'000;
constexpr int kAnswerMs = 20'000;  // the longest a client may take to answer one command

// One client process, driven over its stdin/stdout.
class ClientProcess {
public:
    // `whileWaiting` runs as the driver waits for an answer (the server works meanwhile).
    ClientProcess(QString program, QString home, QString device, QString token, QProcessEnvironment env,
                  std::function<void()> whileWaiting)
        : m_program(std::move(program)), m_home(std::move(home)), m_device(std::move(device)), m_token(std::move(token)),
          m_env(std::move(env)), m_whileWaiting(std::move(whileWaiting)) {}
    ~ClientProcess() { kill(); }

    // `skewMs`: how far this client's clock is from the server's (the
    // commands carry it on, and a change of it is a jump of the clock).
    bool start(qint64 nowMs, qint64 skewMs) {
        m_process = std::make_unique<QProcess>();
        QProcessEnvironment env = m_env;
        env.insert("PARVOK_HOME", m_home);
        m_process->setProcessEnvironment(env);
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_buffer.clear();
        m_process->start(m_program, {"--user", kUser, "--token", m_token, "--device", m_device, "--now",
                                     QString::number(nowMs), "--skew", QString::number(skewMs)});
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
    QString m_token;
    QProcessEnvironment m_env;
    std::function<void()> m_whileWaiting;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_buffer;
};

class Run {
    struct TagOp {
        int index;
        int client;
        QString kind, from, to;
    };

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
        if (!m_server->start() || !m_server->seedUser({kUser, kPhone, "ns1", "测试用户", "", 1700000000}, kToken) ||
            !m_server->store().putToken(secondToken(), kUser))
            return fail(QStringLiteral("the development server did not start"));
        m_store = std::make_unique<DevObjectStore>(*m_server);
        if (!m_store->listen()) return fail(QStringLiteral("the object store did not start"));
        m_store->setClientPublicKey(test::testKeyPair().publicPem);
        m_server->ws().setAcceptedListener([this](const DevWs::Accepted& a) { accepted(a); });
        // The second device's clock runs minutes ahead of the first's.
        if (m_options.mix.faults) {
            const qint64 ahead = 60'000 * (1 + int(m_random.bounded(4)));
            if (m_options.faultKinds.isEmpty() || m_options.faultKinds.contains(12)) m_skew[1] = ahead;
        }
        m_upload = std::make_unique<DevNoteUpload>(*m_server);
        // Speech to text, the polish, link extraction and signing out, as
        // the service answers them.
        m_asr = std::make_unique<DevAsr>(*m_server, m_store.get());
        m_polish = std::make_unique<DevPolish>(*m_server);
        m_parse = std::make_unique<DevParse>(*m_server);
        m_parse->setResultListener([this](const QString&, const QString& id) { extracted(id); });
        m_account = std::make_unique<DevAccount>(*m_server);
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
                                                                QStringLiteral("device-%1").arg(c),
                                                                c == 0 ? QString::fromLatin1(kToken) : secondToken(), clientEnv,
                                                                [this] { tellHeld(); }));
            if (!m_clients.back()->start(m_now + m_skew[c], m_skew[c])) return fail(QStringLiteral("client %1 did not start").arg(c));
        }
        // Both channels up and the first pulls done before the user acts.
        return settle(20);
    }

    // ---- one step: time passes, faults change, one client acts ----
    void step(int index) {
        m_op = index;
        m_now += 1000 + m_random.bounded(1500);
        const int who = int(m_random.bounded(2));
        QJsonObject op = drawOperation(index);
        // A voice note is recorded while the time before it passes.
        if (!advance(op.value("kind").toString() == QLatin1String("voiceNote") ? who : -1)) return;
        if (m_options.mix.faults) changeFaults();
        int quitRoll = m_options.mix.quits ? int(m_random.bounded(100)) : 100;
        if (op.value("kind").toString() == QLatin1String("signOutIn")) {
            // The code the user is sent; a quit in the middle of signing in
            // would leave a device signed out, which the run does not draw.
            const QString code = QString::number(1000 + index % 9000);
            m_server->signIn().presetCode(QString::fromLatin1(kPhone), code);
            op.insert("phone", kPhone);
            op.insert("code", code);
            quitRoll = 100;
        }
        // A quit mid-send (the frame on its way), or a kill after the local
        // write before the frame could leave.
        const bool quitMidSend = quitRoll < 2;
        const bool killBeforeSend = quitRoll == 2;
        if (quitMidSend) op.insert("detach", true);
        if (killBeforeSend) op.insert("detach", "beforeSend");
        if (m_options.mix.faults && m_random.bounded(100) < 3) {
            op.insert("refuseWrite", 1 + int(m_random.bounded(4)));
            count(QStringLiteral("database write refused"));
        }
        op.insert("now", double(m_now + m_skew[who]));
        op.insert("skew", double(m_skew[who]));
        const int framesBefore = wsFrames();
        QElapsedTimer took;
        took.start();
        std::optional<QJsonObject> reply;
        {
            Phase p(*this, "operations");
            m_actor = who;
            m_actorKind = op.value("kind").toString();
            reply = m_clients[who]->call(op);
            m_actor = -1;
        }
        ++m_report.operations;
        if (!reply) return void(fail(QStringLiteral("client %1 did not answer operation %2 (%3)").arg(who).arg(index).arg(op.value("kind").toString())));
        if (reply->value("error").isString())
            return void(fail(QStringLiteral("client %1 failed operation %2 (%3): %4").arg(who).arg(index)
                                 .arg(op.value("kind").toString(), reply->value("error").toString())));
        if (reply->value("performed").toBool()) ++m_report.performed;
        if (reply->value("waitsToLimit").toInt() > 0) ++m_report.unfinished;
        note(QStringLiteral("#%1 (%2 ms) client %3 %4 %5 -> %6").arg(index).arg(took.elapsed()).arg(who).arg(op.value("kind").toString(),
             QString::fromUtf8(QJsonDocument(op).toJson(QJsonDocument::Compact)),
             QString::fromUtf8(QJsonDocument(*reply).toJson(QJsonDocument::Compact))));
        recordChanges(who, index, op.value("kind").toString(), *reply);
        learnApplied(who, *reply);
        if (reply->value("performed").toBool() && reply->value("tagOp").isObject()) {
            const QJsonObject t = reply->value("tagOp").toObject();
            m_tagOps.push_back({index, who, t.value("kind").toString(), t.value("from").toString(), t.value("to").toString()});
        }
        if (killBeforeSend) {
            Phase p(*this, "restarts");
            m_clients[who]->kill();  // it exits by itself; the wait ends at once
            ++m_report.quits;
            note(QStringLiteral("client %1 killed before its frame left").arg(who));
            if (!m_clients[who]->start(m_now + m_skew[who], m_skew[who])) fail(QStringLiteral("client %1 did not start again").arg(who));
        } else if (quitMidSend) {
            restart(who, framesBefore, *reply);
        }
        if ((index + 1) % kQuietEvery == 0 && index + 1 < m_options.operations) quietCheck(index);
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
                {"pick", int(m_random.bounded(1 << 20))},
                {"text", QStringLiteral("%1 %2").arg(words.at(int(m_random.bounded(words.size())))).arg(index)},
                {"tags", tags},
                {"quote", m_options.mix.quotes && m_random.bounded(100) < 15},
                {"bold", m_random.bounded(100) < 20},
                {"checklist", m_random.bounded(100) < 25},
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
        const quint32 drawn = m_random.bounded(15);
        // PARVOK_CONVERGENCE_FAULTS keeps only the kinds it lists (by the
        // case numbers below); the draws stay as they are, so a seed's
        // operations do not change.
        if (!m_options.faultKinds.isEmpty() && !m_options.faultKinds.contains(int(drawn))) return;
        switch (drawn) {
        case 0: f.refuse = true, kind = "refused"; break;
        case 1: f.neverReply = true, kind = "unanswered"; break;
        case 2: f.dropReply = true, kind = "reply lost"; break;
        case 3: f.delayMs = 1000 + int(m_random.bounded(8000)), kind = "reply delayed"; break;
        case 4: f.code = 500, kind = "made but answered 500"; break;
        case 5: f.replyTwice = true, kind = "reply twice"; break;
        case 6: f.pushLost = true, kind = "push lost"; break;
        case 7: f.pushTwice = true, kind = "push twice"; break;
        case 8:
            // The service says it does not hold the note, and changes nothing.
            f.event = QStringList{"update_block", "update_content", "update_status", "update_collect",
                                  "update_todo"}.at(int(m_random.bounded(5)));
            f.refuse = true, f.code = 404, f.message = QStringLiteral("笔记不存在"), kind = "note not held";
            break;
        case 9: {
            DevHttpFault h;
            h.pathPrefix = m_random.bounded(2) ? QStringLiteral("/v1/getUploadToken") : QStringLiteral("/v1/pull");
            h.remaining = 1;
            h.status = 500;
            m_server->addHttpFault(h);
            return count(QStringLiteral("http 500 ") + h.pathPrefix);
        }
        case 10: {
            // A pull whose first page came and a later one fails.
            DevHttpFault h;
            h.pathPrefix = QStringLiteral("/v1/pull/block");
            h.after = 1;
            h.remaining = 1;
            h.status = 500;
            m_server->addHttpFault(h);
            return count(QStringLiteral("pull failed after its first page"));
        }
        case 11: {
            // The upload's token came; the object store refuses the file.
            m_store->failNextUploads(1);
            return count(QStringLiteral("object-store upload failed after its token"));
        }
        case 12: {
            // 1-3 minutes either way (one draw, as many as a draw of the
            // minutes alone, so the seed's later draws stay as they were).
            const int c = int(m_random.bounded(2));
            const int jump = int(m_random.bounded(6));
            m_skew[c] += (jump < 3 ? 1 : -1) * 60'000 * (1 + jump % 3);
            return count(QStringLiteral("clock jumped"));
        }
        case 13: m_server->ws().dropAll(); return count(QStringLiteral("channel dropped"));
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
    void stopFaults() {
        m_server->ws().clearFaults();
        m_server->clearHttpFaults();
        m_store->failNextUploads(0);
        m_server->ws().setRefuse(false);
        m_refuseLeft = 0;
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
        if (!m_clients[who]->start(m_now + m_skew[who], m_skew[who])) fail(QStringLiteral("client %1 did not start again").arg(who));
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
    // Both clients' clocks and the server's move on together, each client's
    // by its own distance from the server's (minutes apart, and a clock
    // that jumps).
    // `recorder`: the client whose recorder's panel opens as the time starts to pass.
    bool advance(int recorder = -1) {
        Phase p(*this, "advance");
        m_clock.clock.advance(m_now - m_clock.clock.nowMs());
        for (size_t c = 0; c < m_clients.size(); ++c)
            m_clients[c]->send({{"cmd", "advance"}, {"now", double(m_now + m_skew[c])}, {"skew", double(m_skew[c])}, {"record", int(c) == recorder}});
        for (size_t c = 0; c < m_clients.size(); ++c) {
            const auto r = m_clients[c]->reply();
            if (!r) return fail(QStringLiteral("client %1 did not answer the clock").arg(c));
            m_status[c] = *r;
            m_report.stepsToLimit += r->value("waitsToLimit").toInt();
            learnApplied(int(c), *r);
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
    bool settle(int maxBeats, bool failIfRestless = true) {
        int calm = 0;
        for (int beat = 0; beat < maxBeats && m_ok; ++beat) {
            m_now += 3000;
            if (!advance()) return false;
            calm = quiet() ? calm + 1 : 0;
            if (!calm) note(QStringLiteral("settling, beat %1: %2").arg(beat).arg(unrest()));
            if (calm >= 3) return true;
        }
        if (!failIfRestless) return false;
        return m_ok && fail(QStringLiteral("the clients did not come to rest (%1)").arg(unrest()));
    }
    void waitForFailedReplays() {
        // A failed row waits for its replay, a failed pull for its retry.
        auto failed = [this] {
            int n = 0;
            for (const QJsonObject& s : m_status) n += s.value("failed").toInt() + (s.value("pullRetry").toBool() ? 1 : 0);
            return n;
        };
        for (int beat = 0; beat < kFailedReplayBeats && m_ok && failed() > 0; ++beat) {
            m_now += 3000;
            if (!advance()) return;
        }
        settle(kQuietBeats, false);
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
            if (s.value("failed").toInt() > 0) why << QStringLiteral("%1 notes or tags failed").arg(s.value("failed").toInt());
            out << QStringLiteral("client %1: %2").arg(c).arg(why.isEmpty() ? QStringLiteral("at rest") : why.join(", "));
        }
        return out.join("; ");
    }

    // ---- quiet checks during the run ----
    // Every kQuietEvery operations the faults stop for a moment: with the
    // channel up, both devices and the service must agree on every note
    // within a bounded settle, on the connections they have (a divergence
    // that only a reconnection's pull would heal counts).
    void quietCheck(int index) {
        Phase p(*this, "quiet checks");
        stopFaults();
        tellHeld();
        // Answers held back on the clock come, or their sends time out,
        // within a few heartbeats.
        if (!settle(kQuietBeats, false)) {
            note(QStringLiteral("quiet check after op %1 skipped: %2").arg(index).arg(unrest()));
            return;
        }
        // A failed send is replayed on the same connection a while later
        // (at most a minute): the check waits for that, within its bound,
        // and then compares whatever stands.
        waitForFailedReplays();
        const int handshakes = m_server->ws().handshakes();
        if (!settle(3, false)) {
            note(QStringLiteral("quiet check after op %1 skipped while settling: %2").arg(index).arg(unrest()));
            return;
        }
        if (m_server->ws().handshakes() != handshakes) return;  // a channel fell meanwhile: not a steady connection
        ++m_report.quietChecks;
        forgetLostPushesOnReconnection();
        for (const QString& d : compareAll()) {
            // "notes: <id> <field>: ..." on a note whose push was lost since
            // the last reconnection: stale, as no client could know.
            const QStringList words = d.split(' ');
            const QString id = words.value(1);
            if (words.value(0) == QLatin1String("notes:") && staleAfterLostPush(id, d)) {
                ++m_report.staleAfterLostPush[words.value(2).remove(':')];
                note(QStringLiteral("quiet check after op %1, stale after a lost push: %2").arg(index).arg(d));
                continue;
            }
            if (words.value(0) == QLatin1String("notes:") && words.value(2) == QLatin1String("created:") &&
                m_createdUnpulled.contains(id)) {
                ++m_report.createdBeforePull;
                note(QStringLiteral("quiet check after op %1, create time before the pull: %2").arg(index).arg(d));
                continue;
            }
            m_report.divergences << QStringLiteral("quiet check after op %1: %2").arg(index).arg(d);
        }
    }

    // ---- the end: faults stop, both replay and pull ----
    void converge() {
        m_op = m_options.operations;
        stopFaults();
        note(QStringLiteral("faults stop"));
        if (!settle(60)) return;
        // Each connection pulls and replays: twice, so that what one
        // client's replay sent reaches the other's pull.
        for (int round = 0; round < 2 && m_ok; ++round) {
            m_server->ws().dropAll();
            if (!settle(60)) return;
        }
    }

    // Where the service and the two devices differ, and what a device left
    // unsent; the tag pane's counters against the notes they count.
    QStringList compareAll() {
        QStringList out;
        const Notes server = serverNotes(m_server->store(), kUser);
        const QStringList serverTagNames = serverTags(m_server->store(), kUser);
        QStringList counts[2];
        for (size_t c = 0; c < m_clients.size(); ++c) {
            const auto dump = m_clients[c]->call({{"cmd", "dump"}});
            if (!dump) return {QStringLiteral("client %1 did not dump").arg(c)};
            learnApplied(int(c), *dump);
            const QString name = QStringLiteral("client%1").arg(c);
            const Notes local = notesFromJson(dump->value("notes").toObject());
            for (const QString& d : differences(server, local, QStringLiteral("server"), name))
                out << QStringLiteral("notes: ") + d;
            for (auto it = local.begin(); it != local.end(); ++it)
                if (!inStep(it.value())) out << QStringLiteral("state: %1 %2 left %3").arg(name, it.key(), it.value().sync);
            QStringList tags;
            for (const QJsonValue& v : dump->value("tags").toArray()) tags << v.toString();
            if (tags != serverTagNames)
                out << QStringLiteral("tags: server=%1 | %2=%3").arg(serverTagNames.join(','), name, tags.join(','));
            for (const QJsonValue& v : dump->value("shownCounts").toArray()) counts[c] << v.toString();
            QStringList fresh;
            for (const QJsonValue& v : dump->value("counts").toArray()) fresh << v.toString();
            if (counts[c] != fresh)
                out << QStringLiteral("tag pane: %1 shows %2, its notes count %3").arg(name, counts[c].join(','), fresh.join(','));
        }
        if (counts[0] != counts[1])
            out << QStringLiteral("tag pane: client0 %1 | client1 %2").arg(counts[0].join(','), counts[1].join(','));
        return out;
    }

    void check() {
        m_report.divergences << compareAll();
        judgeHistory(serverNotes(m_server->store(), kUser));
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

    // ---- the history: what users changed, what the service accepted ----
    // The fields an operation of that kind changes itself; what else moved
    // in the device's database meanwhile came from elsewhere (a push, a pull).
    static QStringList fieldsOf(const QString& kind) {
        static const QStringList content{"text", "delta", "type", "tags", "quotes", "files"};
        if (kind == QLatin1String("favor")) return {"collect"};
        if (kind == QLatin1String("todo")) return {"todo"};
        if (kind == QLatin1String("delete")) return {"status"};
        if (kind == QLatin1String("edit") || kind == QLatin1String("tick") || kind == QLatin1String("editFile") ||
            kind == QLatin1String("transcribe") || kind == QLatin1String("polish"))
            return content;
        return {};
    }
    static bool isNew(const QString& kind) {
        return kind == QLatin1String("compose") || kind == QLatin1String("composeFile") || kind == QLatin1String("record") ||
               kind == QLatin1String("saveAsNote") || kind == QLatin1String("voiceNote") ||
               kind == QLatin1String("extractLink");
    }
    static bool isTagOp(const QString& kind) { return kind.endsWith(QLatin1String("Tag")) || kind == QLatin1String("deleteTagNotes"); }
    // A toast that is not one of success tells the user the change did not
    // (or not yet) go through.
    static bool failureShown(const QJsonObject& reply) {
        for (const QJsonValue& t : reply.value("toasts").toArray())
            if (!t.toString().contains(QStringLiteral("成功")) && !t.toString().contains(QStringLiteral("已保存"))) return true;
        return false;
    }
    void addChange(const QString& id, const QString& field, const UserChange& c) {
        QList<UserChange>& list = m_changes[id][field];
        for (const UserChange& e : std::as_const(list))
            if (e.op == c.op && e.device == c.device && e.value == c.value) return;
        list.append(c);
    }
    void recordChanges(int who, int index, const QString& kind, const QJsonObject& reply) {
        if (!reply.value("performed").toBool()) return;
        // Saved as the user saw it: no failure shown, and the answer came
        // (an answer still awaited may yet bring a failure).
        const bool answered = reply.value("finished").toBool() ||
                              reply.value("status").toObject().value("pending").toInt() == 0;
        const bool saved = !failureShown(reply) && answered;
        const QJsonObject changes = reply.value("changes").toObject();
        const QJsonObject before = reply.value("before").toObject();
        const QString target = reply.value("target").toString();
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            const bool mine = it.key() == target;
            if (!mine && !isTagOp(kind)) continue;
            const QJsonObject now = it.value().toObject();
            const QJsonObject was = before.value(it.key()).toObject();
            QStringList fields = isNew(kind) && mine ? now.keys() : isTagOp(kind) ? QStringList{"tags", "text", "delta", "status"} : fieldsOf(kind);
            for (const QString& f : fields) {
                if (!now.contains(f) || (!isNew(kind) && now.value(f) == was.value(f))) continue;
                // The service's value: see accepted().
                if (mine && setByService(kind, f)) continue;
                addChange(it.key(), f, {index, who, historyValue(f, now.value(f).toString()), saved});
            }
        }
        // Changes written once the service answers: the user asked for them,
        // the answer (and any failure) comes after the operation.
        const QJsonObject intents = reply.value("intents").toObject();
        for (auto it = intents.begin(); it != intents.end(); ++it) {
            const QJsonObject fields = it.value().toObject();
            for (auto f = fields.begin(); f != fields.end(); ++f)
                addChange(it.key(), f.key(), {index, who, f.value().toString(), false});
        }
    }
    // A result of the service (a transcript, a polish, a link's extraction)
    // a device applied to a note since its last answer: a change of the
    // note that device made, which the user sees on its card.
    // A device takes a result whenever its push comes, also while it waits
    // for its next command: the change was made when the service took the
    // device's send of it (at the earliest since the device's last answer),
    // not when the device told it.
    void learnApplied(int who, const QJsonObject& reply) {
        const QJsonObject applied = reply.value("applied").toObject();
        const int since = m_toldAt.value(who, 0);
        m_toldAt[who] = m_op;
        for (auto it = applied.begin(); it != applied.end(); ++it) {
            const QJsonObject fields = it.value().toObject();
            note(QStringLiteral("client %1 applied a result to %2: %3").arg(who).arg(it.key(), fields.keys().join(',')));
            for (auto f = fields.begin(); f != fields.end(); ++f) {
                const QString value = historyValue(f.key(), f.value().toString());
                int at = m_op;
                for (const ServiceWrite& w : m_writes.value(it.key()).value(f.key()))
                    if (w.device == who && w.value == value && w.op >= since && w.op < at) at = w.op;
                addChange(it.key(), f.key(), {at, who, value, true});
            }
        }
    }
    // A link's extraction finished: the service wrote its result into the
    // note itself, before any device applied it.
    void extracted(const QString& id) {
        const Notes now = serverNotes(m_server->store(), kUser);
        if (!now.contains(id)) return;
        const auto fields = now[id].fields();
        const auto was = m_serverSeen.value(id).fields();
        for (auto f = fields.begin(); f != fields.end(); ++f) {
            if (m_serverSeen.contains(id) && was.value(f.key()) == f.value()) continue;
            const QString value = historyValue(f.key(), f.value());
            m_writes[id][f.key()].append({m_op, kService, QStringLiteral("sync_parse"), value});
            addChange(id, f.key(), {m_op, kService, value, false});
        }
        m_sent[id].append({m_op, kService, QStringLiteral("sync_parse"), QString()});
        m_serverSeen = now;
    }
    static QString secondToken() { return QString::fromLatin1(kToken) + QStringLiteral("-device-1"); }

    int deviceIndex(const QString& deviceId) const {
        for (size_t c = 0; c < m_clients.size(); ++c)
            if (m_clients[c]->device() == deviceId) return int(c);
        return -1;
    }
    // Which fields a request sets: a flag's own request sets the flag; an
    // edit the content; a whole form everything.
    static QStringList carried(const QString& event) {
        if (event == QLatin1String("update_collect")) return {"collect"};
        if (event == QLatin1String("update_todo")) return {"todo"};
        if (event == QLatin1String("update_status")) return {"status"};
        if (event == QLatin1String("update_content")) return {"text", "delta", "type", "tags", "quotes", "files"};
        if (event == QLatin1String("upload_block") || event == QLatin1String("update_block")) return {};  // all
        return {"none"};
    }
    // The service accepted a request: every field it set (or changed) is
    // traced back to it.
    void accepted(const DevWs::Accepted& a) {
        const int device = deviceIndex(a.deviceId);
        const Notes now = serverNotes(m_server->store(), kUser);
        const QString own = a.request.value("unique_id").toString();
        const QStringList sets = carried(a.event);
        const bool tagRequest = a.event == QLatin1String("update_tag") || a.event == QLatin1String("delete_tag");
        // The tag operation under way is the one sent now; a later send of
        // the same request is the replay of that device's last one of the tag.
        int tagOpIndex = m_op;
        if (!(m_actor == device && isTagOp(m_actorKind)))
            for (const TagOp& t : m_tagOps)
                if (t.client == device && t.from == a.request.value(a.event == QLatin1String("update_tag") ? "old_name" : "name").toString())
                    tagOpIndex = t.index;
        forgetLostPushesOnReconnection();
        // A change made but answered as failed is no lost push: its sender
        // was told it failed, and what follows is that client's to mend.
        const bool pushLost = a.answered == 200 && a.pushes == 0 && PushFanout::pushEventFor(a.event).has_value();
        // Every device but the sender missed it.
        auto missed = [&](const QString& id) {
            for (int c = 0; c < int(std::size(m_lostPush)); ++c)
                if (c != device) m_lostPush[c].insert(id);
        };
        if (pushLost && !own.isEmpty()) missed(own);
        // A link's waiting note, made by the service with its task: its
        // create time is the service's, counted as the change of the device that asked.
        if (a.event == QLatin1String("parse_task") && now.contains(own) && !m_serverSeen.contains(own)) {
            addChange(own, QStringLiteral("created"), {m_op, device, now[own].fields().value("created"), false});
            m_createdUnpulled.insert(own);
        }
        for (auto it = now.begin(); it != now.end(); ++it) {
            const auto fields = it.value().fields();
            const auto was = m_serverSeen.contains(it.key()) ? m_serverSeen[it.key()].fields() : QMap<QString, QString>();
            bool touched = false;
            for (auto f = fields.begin(); f != fields.end(); ++f) {
                const bool set = it.key() == own && (sets.isEmpty() || sets.contains(f.key()));
                if (!set && was.value(f.key()) == f.value() && m_serverSeen.contains(it.key())) continue;
                touched = true;
                const QString value = historyValue(f.key(), f.value());
                m_writes[it.key()][f.key()].append({m_op, device, a.event, value});
                // A tag's rename or removal reaches notes its device did not
                // know: a change that user made to each.
                if (tagRequest) addChange(it.key(), f.key(), {tagOpIndex, device, value, false});
            }
            if (touched || it.key() == own) m_sent[it.key()].append({m_op, device, a.event, QString()});
            if (touched && pushLost) missed(it.key());
        }
        for (auto it = m_serverSeen.begin(); it != m_serverSeen.end(); ++it)
            if (!now.contains(it.key())) m_writes[it.key()][QStringLiteral("gone")].append({m_op, device, a.event, "1"});
        m_serverSeen = now;
    }

    // A tag's rename or removal reaches every note carrying the tag, also
    // one its device did not know (on the service, or pushed to a device
    // holding the note unsent): the latest change moved on by the tag
    // operations after it, in order, each reaching the note or not, is a
    // value users chose.
    static QString movedOn(const QString& field, const QString& value, const TagOp& t) {
        const bool rename = t.kind == QLatin1String("renameTag");
        if (field == QLatin1String("tags")) {
            QStringList tags = value.split(',', Qt::SkipEmptyParts);
            if (!tags.removeAll(t.from)) return value;
            if (rename && !tags.contains(t.to)) tags << t.to;
            tags.sort();
            return tags.join(',');
        }
        if (field == QLatin1String("text")) {
            QString text = value;
            // A removal takes the space typed after the tag too.
            const QString tail = rename ? QStringLiteral("(?=\\s|$|\uFFFC)") : QStringLiteral("(?: |(?=\\s|$|\uFFFC))");
            const QRegularExpression item(QStringLiteral("#%1").arg(QRegularExpression::escape(t.from)) + tail);
            return text.replace(item, rename ? QLatin1Char('#') + t.to : QString()).trimmed();
        }
        if (field == QLatin1String("delta")) {
            // The service's own rule, which is the client's: a removed tag
            // item takes the space typed after it.
            const QJsonArray out = DevSync::renameTagItems(QJsonDocument::fromJson(value.toUtf8()).array(), t.from,
                                                           rename ? t.to : QString());
            return canonicalDelta(QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact)));
        }
        return value;
    }
    bool movedOnByTagOps(const QString& field, const QList<UserChange>& changes, const QString& end,
                         const QHash<QString, QList<UserChange>>& note) const {
        if (changes.isEmpty()) return false;
        const UserChange* latest = &changes.first();
        for (const UserChange& c : changes)
            if (c.op >= latest->op) latest = &c;
        if (field == QLatin1String("status")) {
            // A tag deleted with its notes bins each note carrying it.
            for (const TagOp& t : m_tagOps) {
                if (t.index <= latest->op || t.kind != QLatin1String("deleteTagNotes") || end != QLatin1String("2")) continue;
                for (const UserChange& tags : note.value(QStringLiteral("tags")))
                    if (tags.value.split(',').contains(t.from)) return true;
            }
            return false;
        }
        QStringList out{latest->value};
        for (const TagOp& t : m_tagOps) {
            if (t.index <= latest->op) continue;
            const qsizetype known = out.size();
            for (qsizetype i = 0; i < known && out.size() < 256; ++i) {
                const QString moved = movedOn(field, out.at(i), t);
                if (!out.contains(moved)) out << moved;
            }
        }
        return out.contains(end);
    }
    // A tag deleted with its notes names the tag, not the notes: a note
    // binned here whose tag the other device had removed meanwhile stays
    // live on the service.
    QString deleteTagMissed(const QString& field, const QList<UserChange>& changes) const {
        if (field != QLatin1String("status") || changes.isEmpty()) return {};
        const UserChange* latest = &changes.first();
        for (const UserChange& c : changes)
            if (c.op >= latest->op) latest = &c;
        for (const TagOp& t : m_tagOps)
            if (t.index == latest->op && t.client == latest->device && t.kind == QLatin1String("deleteTagNotes"))
                return QStringLiteral("status by delete_tag, the note no longer carrying the tag");
        return {};
    }

    // A reconnection pulls what a lost push did not bring, on the device
    // that reconnected: the other device still lacks what it missed.
    void forgetLostPushesOnReconnection() {
        for (size_t c = 0; c < std::size(m_lostPush) && c < m_clients.size(); ++c) {
            const int opened = m_server->ws().connectionsOpened(m_clients[c]->device());
            if (opened == m_openedSeen[c]) continue;
            m_openedSeen[c] = opened;
            m_lostPush[c].clear();
        }
        if (m_server->ws().handshakes() == m_handshakesSeen) return;
        m_handshakesSeen = m_server->ws().handshakes();
        m_createdUnpulled.clear();
    }
    // A quiet check's difference "notes: <id> <field>: server=... | clientN=..."
    // of a client that missed a push of that note since it last connected.
    bool staleAfterLostPush(const QString& id, const QString& difference) const {
        // A difference that names no client ("only in server") is either's.
        const bool namesClient = difference.contains(QLatin1String("client"));
        for (size_t c = 0; c < std::size(m_lostPush); ++c)
            if (m_lostPush[c].contains(id) &&
                (!namesClient || difference.contains(QStringLiteral("client%1").arg(c))))
                return true;
        return false;
    }

    void judgeHistory(const Notes& server) {
        for (auto note = m_changes.begin(); note != m_changes.end(); ++note) {
            QList<UserChange> all;
            for (const QList<UserChange>& l : note.value()) all += l;
            const bool present = server.contains(note.key());
            const auto end = present ? server[note.key()].fields() : QMap<QString, QString>();
            for (auto field = note.value().begin(); field != note.value().end(); ++field) {
                if (!present && field.key() != QLatin1String("gone")) continue;
                const QString value = field.key() == QLatin1String("gone") ? (present ? "0" : "1")
                                                                             : historyValue(field.key(), end.value(field.key()));
                Verdict v = judge(field.key(), field.value(), m_writes.value(note.key()).value(field.key()), all,
                                  m_sent.value(note.key()), value);
                if (v.kind == Verdict::agreed || movedOnByTagOps(field.key(), field.value(), value, note.value())) continue;
                if (const QString why = deleteTagMissed(field.key(), field.value()); !why.isEmpty())
                    v = {Verdict::conflict, why, v.why};
                const QString line = QStringLiteral("%1 %2").arg(note.key(), v.why);
                if (v.kind == Verdict::conflict) {
                    ++m_report.conflicts[v.conflictClass];
                    m_report.conflictLines << QStringLiteral("%1: %2").arg(v.conflictClass, line);
                    continue;
                }
                if (m_options.verbose) traceHistory(note.key(), field.key());
                if (v.kind == Verdict::loss) ++m_report.losses;
                m_report.divergences << (v.kind == Verdict::loss ? QStringLiteral("lost: ") : QStringLiteral("history: ")) + line;
            }
            // A note the user made and saw saved must still be there, unless
            // a user deleted it for good.
            if (!present && !note.value().contains(QStringLiteral("gone"))) {
                bool saved = false;
                for (const UserChange& c : std::as_const(all)) saved = saved || c.shownSaved;
                if (saved && !m_writes.value(note.key()).contains(QStringLiteral("gone"))) {
                    ++m_report.losses;
                    m_report.divergences << QStringLiteral("lost: %1 is absent, made and saved at op %2")
                                                .arg(note.key()).arg(all.value(0).op);
                }
            }
        }
    }

    // Verbose runs: a field's changes and the service's writes, in order.
    void traceHistory(const QString& id, const QString& field) {
        for (const UserChange& c : m_changes.value(id).value(field))
            note(QStringLiteral("history %1 %2: change op %3 device %4%5 '%6'").arg(id, field).arg(c.op).arg(c.device)
                     .arg(c.shownSaved ? "" : " (unconfirmed)").arg(c.value.left(80)));
        for (const ServiceWrite& w : m_writes.value(id).value(field))
            note(QStringLiteral("history %1 %2: write op %3 device %4 %5 '%6'").arg(id, field).arg(w.op).arg(w.device)
                     .arg(w.event, w.value.left(80)));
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

    static constexpr int kQuietEvery = 50;
    static constexpr int kService = 2;  // the "device" of what the service writes by itself
    static constexpr int kQuietBeats = 12;  // heartbeats of 3 s for the quiet check's settle
    static constexpr int kFailedReplayBeats = 25;  // past the longest wait of the replay after a failed send (60 s)

    RunOptions m_options;
    QRandomGenerator m_random;
    RunReport m_report;
    bool m_ok = true;
    qint64 m_now = kStartMs;
    qint64 m_skew[2] = {0, 0};  // each client's clock ahead of the server's
    int m_op = -1;              // the operation under way (-1 before the first)
    int m_actor = -1;           // the client performing it, while it does
    QString m_actorKind;
    test::ScopedManualClock m_clock{kStartMs};
    QTemporaryDir m_dir;
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<DevObjectStore> m_store;
    std::unique_ptr<DevNoteUpload> m_upload;
    std::unique_ptr<DevAsr> m_asr;
    std::unique_ptr<DevPolish> m_polish;
    std::unique_ptr<DevParse> m_parse;
    std::unique_ptr<DevAccount> m_account;
    std::vector<std::unique_ptr<ClientProcess>> m_clients;
    QJsonObject m_status[2];
    int m_refuseLeft = 0;
    QString m_phase;
    QElapsedTimer m_phaseClock;
    std::vector<TagOp> m_tagOps;
    // Per note and field: the users' changes and the service's accepted writes.
    QHash<QString, QHash<QString, QList<UserChange>>> m_changes;
    QHash<QString, QHash<QString, QList<ServiceWrite>>> m_writes;
    QHash<QString, QList<ServiceWrite>> m_sent;  // per note: every accepted request about it
    QHash<int, int> m_toldAt;                    // per device: the operation of its last answer telling results
    Notes m_serverSeen;                          // the service's notes after the last accepted request
    QSet<QString> m_lostPush[2];                 // per device: notes whose push it missed since it last connected
    int m_openedSeen[2] = {0, 0};                // per device: its channels opened when last looked at
    QSet<QString> m_createdUnpulled;             // link notes made by the service since the last reconnection
    int m_handshakesSeen = 0;
};

}  // namespace

RunReport run(const RunOptions& options) { return Run(options).go(); }

}  // namespace convergence
