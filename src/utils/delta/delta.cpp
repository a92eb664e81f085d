/*
 * Builds, joins, checks and parses Delta ops as plain Qt JSON values. merged() feeds its ops
 * through a Joiner, which holds back a run of equally attributed texts until other attributes, an
 * embed or take() end it; normalized() then sees to the closing line end. The small accessors
 * check nothing and answer a missing or mistyped value with an empty one, so fromJsonText() runs
 * isValid() before it hands ops out.
 */
#include "utils/delta/delta.h"

#include <QJsonDocument>
#include <utility>

namespace Delta {

QJsonObject textOp(const QString& text, const QJsonObject& attributes) {
    QJsonObject op{{kInsert, text}};
    if (!attributes.isEmpty()) op.insert(kAttributes, attributes);
    return op;
}

QJsonObject embedOp(const QJsonObject& embed, const QJsonObject& attributes) {
    QJsonObject op{{kInsert, embed}};
    if (!attributes.isEmpty()) op.insert(kAttributes, attributes);
    return op;
}

bool isEmbed(const QJsonObject& op) { return op.value(kInsert).isObject(); }
QString textOf(const QJsonObject& op) { return op.value(kInsert).toString(); }
QJsonObject embedOf(const QJsonObject& op) { return op.value(kInsert).toObject(); }
QJsonObject attributesOf(const QJsonObject& op) { return op.value(kAttributes).toObject(); }
int lengthOf(const QJsonObject& op) { return isEmbed(op) ? 1 : int(textOf(op).size()); }

void Joiner::text(const QString& text, const QJsonObject& attributes) {
    if (text.isEmpty()) return;
    // m_runAttributes counts only while m_run holds text. Bold "a" and bold "b" gather as "ab"; a
    // plain "c" first writes out the bold run and then starts its own.
    if (!m_run.isEmpty() && attributes != m_runAttributes) endRun();
    if (m_run.isEmpty()) m_runAttributes = attributes;
    m_run += text;
}

void Joiner::embed(const QJsonObject& embed, const QJsonObject& attributes) {
    // The pending text stands before the embed, so it has to reach m_out first.
    endRun();
    m_out.append(embedOp(embed, attributes));
}

void Joiner::op(const QJsonObject& op) {
    if (isEmbed(op))
        embed(embedOf(op), attributesOf(op));
    else
        text(textOf(op), attributesOf(op));
}

void Joiner::endRun() {
    if (m_run.isEmpty()) return;
    m_out.append(textOp(m_run, m_runAttributes));
    m_run.clear();
}

QJsonArray Joiner::take() {
    endRun();
    return std::exchange(m_out, QJsonArray());
}

QJsonArray merged(const QJsonArray& ops) {
    Joiner joiner;
    for (const QJsonValue& value : ops) joiner.op(value.toObject());
    return joiner.take();
}

QJsonArray normalized(const QJsonArray& ops) {
    QJsonArray out = merged(ops);
    const QJsonObject last = out.isEmpty() ? QJsonObject() : out.last().toObject();
    if (out.isEmpty() || isEmbed(last) || !textOf(last).endsWith(QLatin1Char('\n'))) {
        // Only a plain text can take the line end into itself: "abc" becomes "abc\n". With
        // attributes, the "\n" would carry them as well and turn them into line attributes, so it
        // gets an op of its own, as it does after an embed or in an empty Delta.
        if (!out.isEmpty() && !isEmbed(last) && attributesOf(last).isEmpty())
            out.replace(out.size() - 1, textOp(textOf(last) + QLatin1Char('\n')));
        else
            out.append(textOp(QStringLiteral("\n")));
    }
    return out;
}

QString toJsonText(const QJsonArray& ops) {
    return QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact));
}

bool isValid(const QJsonArray& ops) {
    for (const QJsonValue& value : ops) {
        if (!value.isObject()) return false;
        const QJsonValue insert = value.toObject().value(kInsert);
        if (!insert.isString() && !insert.isObject()) return false;
        const QJsonValue attributes = value.toObject().value(kAttributes);
        // A null attributes entry passes as if it were absent; attributesOf() reads both as an
        // empty map.
        if (!attributes.isUndefined() && !attributes.isNull() && !attributes.isObject()) return false;
    }
    return true;
}

QJsonArray fromJsonText(const QString& text, bool* ok) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    const bool valid = error.error == QJsonParseError::NoError && doc.isArray() && isValid(doc.array());
    if (ok) *ok = valid;
    return valid ? doc.array() : QJsonArray();
}

QString compact(const QJsonObject& map) {
    return QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact));
}

QJsonObject parseMap(const QString& text) {
    if (text.isEmpty()) return {};
    // A text that does not parse, or is not a map, gives an empty map just as an empty text does;
    // callers cannot tell these apart.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

}  // namespace Delta
