/*
 * Plays the service that extracts a video from a link in a note. onParseTask() and onRetry() pass
 * a link to start(), which enters the task in m_running and, unless tasks are held, sets a timer.
 * finish(), called by that timer or by the "parse-finish" control route, takes the task out,
 * builds a result, stores it in the note and pushes it to the user as "sync_parse". m_links
 * outlives the task, so that a retry can fall back on the last link. The "parse" control route
 * sets failures, holding and delay.
 */
#include "dev_parse.h"

#include "dev_server.h"
#include "dev_sync.h"
#include "dev_video.h"
#include "utils/clock.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// For refusals only: a handler that accepts a request returns an empty object or a push event
// instead.
QJsonObject answer(int code, const QString& message) { return {{"code", code}, {"message", message}}; }

// Meant for arrays and objects; a value of another kind comes out as "{}".
QString compact(const QJsonValue& v) {
    return QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                         : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

// The request is JSON text inside the frame's JSON, hence the second parse. Text that cannot be
// parsed gives an empty object, and the handlers then see an empty unique_id.
QJsonObject requestOf(const QJsonObject& frame) {
    return QJsonDocument::fromJson(frame.value(QStringLiteral("request")).toString().toUtf8()).object();
}

bool isWebLink(const QString& text) {
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// The first http(s) link in the inserts of the content.
QString firstLink(const QJsonArray& content) {
    // A link runs to the next white space, so a comma or bracket directly behind it is taken as
    // part of it.
    static const QRegularExpression link(QStringLiteral("https?://[^\\s]+"), QRegularExpression::CaseInsensitiveOption);
    for (const QJsonValue& op : content) {
        const QRegularExpressionMatch m = link.match(op.toObject().value(QStringLiteral("insert")).toString());
        if (m.hasMatch()) return m.captured();
    }
    return QString();
}

// Used both to make the clip and to report its duration, so the two agree.
constexpr int kClipSeconds = 12;

// The clip of a result, the same for the same path.
QByteArray clipOf(const QString& path) { return DevVideo::clip(path, kClipSeconds); }

// Returns a copy: a change to it counts only once it is given back to putNote().
std::optional<QJsonObject> storedNote(DevStore& store, const QString& userId, const QString& uniqueId) {
    for (const QJsonValue& v : store.notes(userId, 0, 0, 1 << 30))
        if (v.toObject().value(QStringLiteral("unique_id")).toString() == uniqueId) return v.toObject();
    return std::nullopt;
}

// A short name for the task's file that no note id can bend into a path.
QString fileKey(const QString& uniqueId) {
    // Depends on the id alone, so a retried note gets the same file path again.
    return QString::fromLatin1(QCryptographicHash::hash(uniqueId.toUtf8(), QCryptographicHash::Md5).toHex().left(12));
}

DevHttpResponse json(const QJsonObject& o, int status = 200) {
    return {status, "application/json", QJsonDocument(o).toJson(QJsonDocument::Compact), {}};
}

}  // namespace

DevParse::DevParse(DevServer& server, QObject* parent) : QObject(parent), m_server(server) {
    DevWs& ws = server.ws();
    using Handler = QJsonObject (DevParse::*)(const QString&, const QJsonObject&);
    const QList<std::pair<QString, Handler>> handlers{{QStringLiteral("parse_task"), &DevParse::onParseTask},
                                                      {QStringLiteral("retry_parse"), &DevParse::onRetry},
                                                      {QStringLiteral("cancel_parse"), &DevParse::onCancel}};
    // The handler is copied into the lambda, because the list and its elements are gone by the
    // time an event arrives.
    for (const auto& [event, handler] : handlers)
        ws.setEventHandler(event, [this, h = handler](const QString& user, const QJsonObject& f) { return (this->*h)(user, f); });
    server.setControlRoute("POST", QStringLiteral("parse"), [this](const DevHttpRequest& req) {
        const QJsonObject o = QJsonDocument::fromJson(req.body).object();
        // Each setting is optional, and one left out stays as it was. An empty "fail" array still
        // counts as given and passes on an empty list.
        if (o.value(QStringLiteral("fail")).isArray()) {
            QStringList texts;
            for (const QJsonValue& v : o.value(QStringLiteral("fail")).toArray()) texts << v.toString();
            setFailing(texts);
        }
        if (o.contains(QStringLiteral("hold"))) setHold(o.value(QStringLiteral("hold")).toBool());
        // A negative delay, or one that is not a number, becomes 0.
        if (o.contains(QStringLiteral("delay_ms"))) setDelayMs(qMax(0, o.value(QStringLiteral("delay_ms")).toInt()));
        return json({{"ok", true}});
    });
    server.setControlRoute("POST", QStringLiteral("parse-finish"), [this](const DevHttpRequest& req) {
        const QJsonObject o = QJsonDocument::fromJson(req.body).object();
        // Also ends a task that was started on hold and has no timer. The answer is 404 when no
        // such task is running.
        const bool ok = finish(o.value(QStringLiteral("unique_id")).toString());
        return json({{"ok", ok}}, ok ? 200 : 404);
    });
}

QJsonObject DevParse::onParseTask(const QString& userId, const QJsonObject& frame) {
    const QJsonObject req = requestOf(frame);
    const QString uniqueId = req.value(QStringLiteral("unique_id")).toString();
    if (uniqueId.isEmpty()) return answer(500, QStringLiteral("unique_id is required"));
    const QJsonArray content = req.value(QStringLiteral("content")).toArray();
    const QString link = firstLink(content);
    if (link.isEmpty()) return answer(500, QStringLiteral("未找到可提取的链接"));
    QJsonObject out;
    // A note the store already has is left as it is, and no insert is pushed for it.
    if (!storedNote(m_server.store(), userId, uniqueId)) {
        // The server keeps the waiting note, so that the client's later
        // "update_content" of the result finds it, and the user's other
        // devices get it as a new note, under extraction.
        const qint64 now = Clock::instance().nowSeconds();
        const QJsonObject block{{"unique_id", uniqueId}, {"content", content}, {"type", 1}, {"status", 1},
                                {"create_time", double(now)}};
        if (!m_server.store().putNote(userId, DevSync::pulledNote(block, now))) return answer(500, QStringLiteral("store failed"));
        QJsonObject pushed = block;
        pushed.insert(QStringLiteral("share_parse_task_status"), 1);
        out = {{"push_event", "sync_insert_block"}, {"push_content", compact(pushed)}};
    }
    // A request repeated while the task runs does not start a second one, so one result is pushed.
    // After the task has ended, the same request starts it again.
    if (!m_running.contains(uniqueId)) start(uniqueId, userId, link);
    return out;
}

QJsonObject DevParse::onRetry(const QString& userId, const QJsonObject& frame) {
    const QJsonObject req = requestOf(frame);
    const QString uniqueId = req.value(QStringLiteral("unique_id")).toString();
    // start() leaves the link in m_links, and neither finish() nor onCancel() removes it, so a
    // finished or cancelled task can be retried.
    if (!storedNote(m_server.store(), userId, uniqueId) || !m_links.contains(uniqueId))
        return answer(404, QStringLiteral("任务不存在"));
    // Accepted without effect, even if the request names another url.
    if (m_running.contains(uniqueId)) return {};
    const QString url = req.value(QStringLiteral("url")).toString();
    // A new link also replaces the remembered one, which the next retry then falls back on.
    start(uniqueId, userId, isWebLink(url) ? url : m_links.value(uniqueId));
    return {};
}

QJsonObject DevParse::onCancel(const QString& userId, const QJsonObject& frame) {
    const QString uniqueId = requestOf(frame).value(QStringLiteral("unique_id")).toString();
    const auto task = m_running.constFind(uniqueId);
    // Another user's task is answered just like one that does not exist.
    if (task == m_running.constEnd() || task->userId != userId) return answer(400, QStringLiteral("任务不在进行中"));
    // The timer is not stopped; it finds its run gone and does nothing. The waiting note stays in
    // the store.
    m_running.remove(uniqueId);
    return {};
}

void DevParse::start(const QString& uniqueId, const QString& userId, const QString& link) {
    m_links.insert(uniqueId, link);
    // Tells apart two starts for the same note. If run 5 is cancelled and the note started again
    // as run 6, the timer of run 5 finds 6 and leaves the task to the later timer.
    const int run = ++m_runs;
    m_running.insert(uniqueId, {userId, link, run});
    // A task started on hold gets no timer and stays in m_running until finish() is called for it
    // or it is cancelled.
    if (m_hold) return;
    AppTimer::singleShot(m_delayMs, this, [this, uniqueId, run] {
        // A task cancelled (or cancelled and started again) meanwhile is not this one.
        if (m_running.value(uniqueId).run == run) finish(uniqueId);
    });
}

bool DevParse::finish(const QString& uniqueId) {
    const auto it = m_running.constFind(uniqueId);
    if (it == m_running.constEnd()) return false;
    // Copied because erase() invalidates the iterator. The task is removed before anything is
    // reported, so a new start made in response is not taken for a repeat.
    const Task task = *it;
    m_running.erase(it);
    const QJsonObject result = resultFor(uniqueId, task.link, m_server.storeBase() + QStringLiteral("/files/"));
    // Stored before the push, so a client that reacts to the push by pulling finds the finished
    // note.
    storeResult(task.userId, uniqueId, result);
    if (m_onResult) m_onResult(task.userId, uniqueId);
    m_server.ws().push(task.userId, QStringLiteral("sync_parse"), compact(result));
    return true;
}

QJsonObject DevParse::resultFor(const QString& uniqueId, const QString& link, const QString& fileBase) const {
    for (const QString& text : m_failing) {
        // The empty text is skipped because it is contained in every link and would fail them all.
        // "resources" is the text "null" here, not an array, which storeResult() reads as no
        // resources.
        if (!text.isEmpty() && link.contains(text))
            return {{"unique_id", uniqueId}, {"type", 1}, {"resources", "null"}, {"content", QJsonArray()}};
    }
    const QString key = fileKey(uniqueId);
    const QString path = QStringLiteral("parse/") + key + QStringLiteral(".avi");
    // The size comes from generating the clip here; storeResult() generates it again from the same
    // path, and the two must match.
    const QJsonObject file{{"id", "parse-" + key}, {"name", key + QStringLiteral(".avi")}, {"path", path},
                           {"size", clipOf(path).size()}, {"file_duration", kClipSeconds}};
    const QString text = QStringLiteral("视频文字稿：主持人介绍了链接里的内容，并总结了三个要点。 #链接提取\n来源 ") + link +
                         QStringLiteral("\n");
    return {{"unique_id", uniqueId},
            {"type", 31},
            {"resources", QJsonArray{QJsonObject{{"attachment", file}, {"resources", fileBase + path}}}},
            {"content", QJsonArray{QJsonObject{{"insert", text}}}}};
}

void DevParse::storeResult(const QString& userId, const QString& uniqueId, const QJsonObject& result) {
    const QJsonArray resources = result.value(QStringLiteral("resources")).toArray();
    // A failed result ends here and leaves the note as it was; finish() still pushes it.
    if (resources.isEmpty()) return;
    std::optional<QJsonObject> note = storedNote(m_server.store(), userId, uniqueId);
    // The note may have gone while the task ran; then neither file nor note is written.
    if (!note) return;
    // The file is served, and the note the other devices pull carries it.
    QJsonArray media;
    for (const QJsonValue& v : resources) {
        const QJsonObject file = v.toObject().value(QStringLiteral("attachment")).toObject();
        // A real video, at its link and in the object store under its path
        // (where the client's signed links and the video's frame are read).
        const QString path = file.value(QStringLiteral("path")).toString();
        const QByteArray video = clipOf(path);
        m_server.putBlob(path, video);
        m_server.store().putObject(path, video);
        media.append(QJsonObject{{"file_id", file.value("id")}, {"name", file.value("name")}, {"size", file.value("size")},
                                 {"path", file.value("path")}, {"url", v.toObject().value(QStringLiteral("resources"))},
                                 {"duration", file.value("file_duration")}});
    }
    note->insert(QStringLiteral("attachment"), media);
    note->insert(QStringLiteral("type"), result.value(QStringLiteral("type")));
    // The note keeps its content as JSON text, while the pushed result carries it as an array.
    note->insert(QStringLiteral("content"), compact(result.value(QStringLiteral("content"))));
    note->insert(QStringLiteral("update_time"), double(Clock::instance().nowSeconds()));
    m_server.store().putNote(userId, *note);
}
