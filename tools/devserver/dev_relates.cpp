/*
 * Finds a user's notes that share words with a message and pushes their ids over the WebSocket
 * channel some time after the request was accepted. The "get_relates" handler answers at once and
 * leaves the search to a timer; the control route changes the delay, reply code, push switch and
 * fixed ids that the handler and the timer read. relatedIds does the search on the stored notes
 * and changes nothing.
 */
#include "dev_relates.h"

#include "dev_server.h"
#include "utils/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {

DevHttpResponse json(const QJsonObject& o, int status = 200) {
    return {status, "application/json", QJsonDocument(o).toJson(QJsonDocument::Compact), {}};
}

// The note's text: the inserts of its content, stored as a list or as its JSON text.
QString textOf(const QJsonObject& note) {
    QJsonValue content = note.value(QStringLiteral("content"));
    // Text that is no JSON list gives an empty list and so a note without text, which no word can
    // match.
    if (content.isString()) content = QJsonDocument::fromJson(content.toString().toUtf8()).array();
    QString text;
    for (const QJsonValue& op : content.toArray()) {
        const QJsonValue insert = op.toObject().value(QStringLiteral("insert"));
        // An insert that is not text, such as an embedded object, adds nothing.
        if (insert.isString()) text += insert.toString();
    }
    return text;
}

// Words of two characters or more, split at white space and punctuation.
QSet<QString> wordsOf(const QString& text) {
    static const QRegularExpression split(QStringLiteral("[\\s\\p{P}\\p{S}]+"));
    QSet<QString> words;
    // "Buy milk, a pen" gives buy, milk and pen; the single letter is dropped.
    for (const QString& w : text.split(split, Qt::SkipEmptyParts))
        if (w.size() >= 2) words.insert(w.toLower());
    return words;
}

}  // namespace

DevRelates::DevRelates(DevServer& server, QObject* parent) : QObject(parent), m_server(server) {
    server.ws().setEventHandler(QStringLiteral("get_relates"), [this](const QString& userId, const QJsonObject& frame) {
        const QString requestId = frame.value(QStringLiteral("request_id")).toString();
        // Refused before the timer is set, so no push follows.
        if (m_code != 200) return QJsonObject{{"code", m_code}, {"message", QStringLiteral("获取相关笔记失败")}};
        const QJsonObject request =
            QJsonDocument::fromJson(frame.value(QStringLiteral("request")).toString().toUtf8()).object();
        const QString sourceId = request.value(QStringLiteral("unique_id")).toString();
        const QString message = request.value(QStringLiteral("message")).toString();
        if (m_push) {
            AppTimer::singleShot(m_delayMs, this, [this, userId, requestId, sourceId, message] {
                // Search and fixed ids are read when the timer fires, so notes and ids changed
                // during the delay count.
                const QStringList ids = m_fixed.isEmpty() ? relatedIds(userId, sourceId, message) : m_fixed;
                if (ids.isEmpty()) return;
                const QByteArray content = QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact);
                m_server.ws().pushResult(userId, QStringLiteral("sync_relates"), requestId, 100,
                                         QString::number(Clock::instance().nowSeconds()), QString::fromUtf8(content));
            });
        }
        return QJsonObject{{"content", requestId}};
    });
    server.setControlRoute("POST", QStringLiteral("relates"), [this](const DevHttpRequest& req) {
        const QJsonObject o = QJsonDocument::fromJson(req.body).object();
        // A negative delay becomes 0.
        if (o.contains(QStringLiteral("delay_ms"))) setDelayMs(qMax(0, o.value(QStringLiteral("delay_ms")).toInt()));
        if (o.contains(QStringLiteral("code"))) setReplyCode(o.value(QStringLiteral("code")).toInt(200));
        if (o.contains(QStringLiteral("push"))) setPush(o.value(QStringLiteral("push")).toBool(true));
        // A missing "ids" keeps the fixed list, while an empty array clears it.
        if (o.value(QStringLiteral("ids")).isArray()) {
            QStringList ids;
            for (const QJsonValue& v : o.value(QStringLiteral("ids")).toArray())
                if (v.isString()) ids << v.toString();
            setFixedIds(ids);
        }
        return json({{"ok", true}});
    });
}

QStringList DevRelates::relatedIds(const QString& userId, const QString& sourceId, const QString& message) const {
    const QSet<QString> words = wordsOf(message);
    if (words.isEmpty()) return {};
    struct Hit {
        QString id;
        int shared;
        double time;
    };
    QList<Hit> hits;
    // Time 0, offset 0 and a huge page size ask for all notes in one page.
    for (const QJsonValue& v : m_server.store().notes(userId, 0, 0, 1 << 30)) {
        const QJsonObject note = v.toObject();
        const QString id = note.value(QStringLiteral("unique_id")).toString();
        // A note without "status" counts as status 1 and stays in.
        if (id.isEmpty() || id == sourceId || note.value(QStringLiteral("status")).toInt(1) != 1) continue;
        const QString text = textOf(note).toLower();
        int shared = 0;
        // Matches inside longer words too, so "art" is found in "start". A word counts once
        // however often the note has it.
        for (const QString& w : words)
            if (text.contains(w)) ++shared;
        if (shared > 0) hits.append({id, shared, note.value(QStringLiteral("update_time")).toDouble()});
    }
    // Three shared words come before two; with equal counts the later update comes first, and full
    // ties keep the store's order.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        return a.shared != b.shared ? a.shared > b.shared : a.time > b.time;
    });
    QStringList ids;
    for (const Hit& h : hits.mid(0, kMaxResults)) ids << h.id;
    return ids;
}
