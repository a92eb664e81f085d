/*
 * Plays the AI chat backend over WebSocket events and two HTTP routes. A chat request is answered
 * with a record and its related notes, and starts a stream kept by dialogue id; a repeating clock
 * timer then pushes the made-up answer piece by piece until a closing piece carries the whole
 * text. Stopping or deleting a dialogue drops its stream, which ends the pushes without a closing
 * piece. One-shot overrides, set from code or through the control route, shape a single later
 * chat.
 */
#include "dev_ai_chat.h"

#include "dev_server.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/ulid.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// The request travels as JSON text inside the frame's JSON, so it is parsed a second time here.
// Text that is not a JSON object yields an empty one, which the handlers then turn away through
// their checks for required ids.
QJsonObject requestOf(const QJsonObject& frame) {
    return QJsonDocument::fromJson(frame.value(QStringLiteral("request")).toString().toUtf8()).object();
}

QJsonObject answer(int code, const QString& message, const QJsonValue& content = QJsonValue::Null) {
    return {{"code", code}, {"message", message}, {"content", content}};
}

QJsonObject refuse(const QString& why) { return answer(500, why); }

const QJsonObject kDefaultConfig{{"llm_id", 1},
                                 {"name", QStringLiteral("本地 AI 助手")},
                                 {"character_setting", QStringLiteral("我会根据你的笔记回答问题。")},
                                 {"description", QStringLiteral("开发服务器的 AI 模型")},
                                 {"icon", QString()}};

QJsonArray defaultPromptWords() {
    return {QJsonObject{{"title", QStringLiteral("帮我总结最近的笔记")}},
            QJsonObject{{"title", QStringLiteral("我上周记了哪些待办？")}}};
}

}  // namespace

// One answer on its way out. `next` is the index of the piece to send; once it equals the number
// of pieces, the closing piece is due. The stream owns its timer, so dropping the last reference
// also ends the ticking.
struct DevAiChat::Stream {
    QString userId;
    QString dialogueId;
    QString answerId;
    QString answer;
    QStringList pieces;
    int next = 0;
    qint64 promptTokens = 0;
    std::unique_ptr<AppTimer> timer;
};

DevAiChat::DevAiChat(DevServer& server, QObject* parent)
    : QObject(parent), m_server(server), m_config(kDefaultConfig), m_promptWords(defaultPromptWords()) {
    DevWs& ws = server.ws();
    ws.setEventHandler(QStringLiteral("create_dialogue"), [this](const QString& user, const QJsonObject& frame) {
        return createDialogue(user, requestOf(frame));
    });
    ws.setEventHandler(QStringLiteral("chat"),
                       [this](const QString& user, const QJsonObject& frame) { return chat(user, requestOf(frame)); });
    ws.setEventHandler(QStringLiteral("stop_chat"),
                       [this](const QString&, const QJsonObject& frame) { return stopChat(requestOf(frame)); });
    ws.setEventHandler(QStringLiteral("delete_chat"), [this](const QString& user, const QJsonObject& frame) {
        return deleteChat(user, requestOf(frame));
    });
    server.setRoute("GET", QStringLiteral("/v1/llm/handler"), [this](const QString&, const DevHttpRequest&) {
        return DevServer::envelope(100, QStringLiteral("success"), m_config);
    });
    server.setRoute("GET", QStringLiteral("/v1/llm/prompt_words/*"), [this](const QString&, const DevHttpRequest& req) {
        bool ok = false;
        // Only the form of the id is checked: "/v1/llm/prompt_words/7" gets the words and
        // "/v1/llm/prompt_words/abc" gets 500. The number itself selects nothing.
        req.path.section(QLatin1Char('/'), -1).toLongLong(&ok);
        if (!ok) return DevServer::envelope(500, QStringLiteral("bad llm id"));
        return DevServer::envelope(100, QStringLiteral("success"), m_promptWords);
    });
    installControl();
}

DevAiChat::~DevAiChat() = default;

QString DevAiChat::answerFor(const QString& question) {
    return QStringLiteral("关于「%1」：这是本地开发服务器的回答，它把你的问题复述了一遍。").arg(question);
}

// Cuts at i * size / count, rounded down, and the last piece takes the rest: 34 units in 3 pieces
// end at 11, 22 and 34, so they are 11, 11 and 12 long. Sizes are in UTF-16 units, and a text
// shorter than the count gives some empty pieces.
QStringList DevAiChat::piecesOf(const QString& answer, int count) {
    QStringList pieces;
    qsizetype from = 0;
    for (int i = 1; i <= count; ++i) {
        qsizetype to = i == count ? answer.size() : answer.size() * i / count;
        // A piece never ends inside a surrogate pair.
        if (to > from && to < answer.size() && answer.at(to - 1).isHighSurrogate()) ++to;
        pieces << answer.mid(from, to - from);
        from = to;
    }
    return pieces;
}

void DevAiChat::failNextChat(int code, const QString& message) { m_nextFailure = std::make_pair(code, message); }

void DevAiChat::silenceNextChat() {
    DevWsFault fault;
    fault.event = QStringLiteral("chat");
    fault.remaining = 1;
    fault.neverReply = true;
    m_server.ws().addFault(fault);
}

QJsonObject DevAiChat::createDialogue(const QString& userId, const QJsonObject& request) {
    const QString id = request.value("unique_id").toString();
    if (id.isEmpty()) return refuse(QStringLiteral("unique_id is required"));
    // A repeated id replaces the earlier record. A title or is_deleted missing from the request is
    // missing here too, because inserting an undefined value into a QJsonObject leaves the key
    // out.
    m_dialogues[userId].insert(id, QJsonObject{{"unique_id", id},
                                               {"title", request.value("title")},
                                               {"is_deleted", request.value("is_deleted")}});
    return {};
}

QJsonObject DevAiChat::chat(const QString& userId, const QJsonObject& request) {
    const QString questionId = request.value("unique_id").toString();
    const QString dialogueId = request.value("dialogue_id").toString();
    const QString question = request.value("message").toString();
    if (questionId.isEmpty() || dialogueId.isEmpty()) return refuse(QStringLiteral("unique_id and dialogue_id are required"));
    // Taken after the id check, so a malformed chat does not use up the failure. A failed chat
    // adds no answer id, starts no stream and leaves relates set by setNextRelates() waiting for a
    // later chat.
    if (const auto failure = std::exchange(m_nextFailure, std::nullopt)) return answer(failure->first, failure->second);

    const QString answerId = Ulid::generate();
    // Appended before the record is built, so its "index" counts from 1, over all users and
    // dialogues together.
    m_answers << answerId;
    const QStringList relates = relatesFor(userId, question);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs());
    const QJsonObject record{{"unique_id", answerId},
                             {"ai_chat_id", questionId},
                             {"dialogue_id", dialogueId},
                             {"user_id", userId},
                             {"send_id", "0"},
                             {"type", 0},
                             {"message", QStringLiteral("")},
                             {"index", int(m_answers.size())},
                             {"created_at", now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}};
    startStream(userId, dialogueId, answerId, question);
    return answer(200, QStringLiteral("success"),
                  compact({{"relates", QJsonArray::fromStringList(relates)}, {"chat", record}}));
}

QStringList DevAiChat::relatesFor(const QString& userId, const QString& question) {
    // An empty list that was set still counts as set and relates no notes; only an unset one falls
    // through to the search.
    if (auto chosen = std::exchange(m_nextRelates, std::nullopt)) return *chosen;
    QStringList ids;
    if (question.trimmed().isEmpty()) return ids;
    for (const QJsonValue& v : m_server.store().notes(userId, 0, 0, 1 << 30)) {
        const QJsonObject note = v.toObject();
        if (note.value("content").toString().contains(question, Qt::CaseInsensitive))
            ids << note.value("unique_id").toString();
        if (ids.size() == 5) break;
    }
    return ids;
}

// The pieces leave after the reply (the handler's answer is sent first, and
// the first piece waits one interval).
void DevAiChat::startStream(const QString& userId, const QString& dialogueId, const QString& answerId,
                            const QString& question) {
    auto stream = std::make_shared<Stream>();
    stream->userId = userId;
    stream->dialogueId = dialogueId;
    stream->answerId = answerId;
    stream->answer = answerFor(question);
    stream->pieces = piecesOf(stream->answer);
    stream->promptTokens = question.size();
    stream->timer = Clock::instance().createTimer(this);
    stream->timer->setSingleShot(false);
    // The callback holds the dialogue id, not the stream: a captured stream would own the timer
    // that owns the callback, and that cycle would keep it alive for good.
    stream->timer->setCallback([this, dialogueId] { nextPiece(dialogueId); });
    // A stream still running for this dialogue is replaced, and its timer goes with it, so the
    // older answer gets no closing piece.
    m_streams.insert(dialogueId, stream);  // a dialogue streams one answer at a time
    // At the default 100 ms interval the three pieces leave at 100, 200 and 300 ms and the closing
    // one at 400 ms.
    stream->timer->start(m_intervalMs);
}

void DevAiChat::nextPiece(const QString& dialogueId) {
    const std::shared_ptr<Stream> s = m_streams.value(dialogueId);
    if (!s) return;
    QJsonObject piece{{"unique_id", s->answerId}, {"dialogue_id", s->dialogueId}};
    if (s->next < s->pieces.size()) {
        piece.insert("message", s->pieces.at(s->next++));
        piece.insert("is_stop", false);
    } else {
        // Tokens are counted as UTF-16 units: a 4-unit question has a 34-unit answer, so the usage
        // reads 4, 34 and 38.
        const qint64 completion = s->answer.size();
        piece.insert("message", s->answer);
        piece.insert("is_stop", true);
        piece.insert("usage", QJsonObject{{"prompt_tokens", double(s->promptTokens)},
                                          {"completion_tokens", double(completion)},
                                          {"total_tokens", double(s->promptTokens + completion)}});
        // The timer is running this very call: it is let go on a later turn.
        s->timer->stop();
        m_streams.remove(dialogueId);
        postToLoop(this, [s] {});
    }
    m_server.ws().push(s->userId, QStringLiteral("sync_stream_chat"), compact(piece));
}

QJsonObject DevAiChat::stopChat(const QJsonObject& request) {
    const QString dialogueId = request.value("unique_id").toString();
    if (dialogueId.isEmpty() || !request.value("stop_index").isDouble())
        return refuse(QStringLiteral("unique_id and stop_index are required"));
    // The stop is recorded even when nothing is streaming. An index of 0 is accepted, and a
    // fractional one is recorded as 0, the fallback of toInt(). Streams are found by dialogue id
    // alone, whoever the user is.
    m_stops.append({dialogueId, request.value("stop_index").toInt()});
    m_streams.remove(dialogueId);
    return {};
}

QJsonObject DevAiChat::deleteChat(const QString& userId, const QJsonObject& request) {
    const QString dialogueId = request.value("unique_id").toString();
    if (dialogueId.isEmpty()) return refuse(QStringLiteral("unique_id is required"));
    // Deleting what the server never heard of succeeds: a dialogue kept only
    // on the device must still be deletable there.
    m_dialogues[userId].remove(dialogueId);
    m_streams.remove(dialogueId);
    return {};
}

void DevAiChat::installControl() {
    m_server.setControlRoute("POST", QStringLiteral("ai-chat"), [this](const DevHttpRequest& req) {
        // A missing field leaves what was set before, and a body that is not a JSON object changes
        // nothing but is still answered ok. `never_reply` false does not withdraw a silence
        // already queued.
        const QJsonObject o = QJsonDocument::fromJson(req.body).object();
        if (o.value("never_reply").toBool()) silenceNextChat();
        if (o.value("code").isDouble()) failNextChat(o.value("code").toInt(), o.value("message").toString());
        if (o.value("relates").isArray()) {
            QStringList ids;
            for (const QJsonValue& v : o.value("relates").toArray()) ids << v.toString();
            setNextRelates(ids);
        }
        return DevHttpResponse{200, "application/json", R"({"ok":true})", {}};
    });
    m_server.setControlRoute("GET", QStringLiteral("ai-chat"), [this](const DevHttpRequest&) {
        QJsonArray stops;
        for (const Stop& s : m_stops) stops.append(QJsonObject{{"dialogue_id", s.dialogueId}, {"stop_index", s.stopIndex}});
        const QJsonObject o{{"stops", stops}, {"answers", QJsonArray::fromStringList(m_answers)}};
        return DevHttpResponse{200, "application/json", QJsonDocument(o).toJson(QJsonDocument::Compact), {}};
    });
}
