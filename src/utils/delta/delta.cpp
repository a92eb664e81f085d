#include "utils/delta/delta.h"

#include <QJsonDocument>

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

QJsonArray merged(const QJsonArray& ops) {
    QJsonArray out;
    for (const QJsonValue& value : ops) {
        const QJsonObject op = value.toObject();
        const QJsonObject attributes = attributesOf(op);
        if (isEmbed(op)) {
            out.append(embedOp(embedOf(op), attributes));
            continue;
        }
        const QString text = textOf(op);
        if (text.isEmpty()) continue;
        if (!out.isEmpty()) {
            const QJsonObject last = out.last().toObject();
            if (!isEmbed(last) && attributesOf(last) == attributes) {
                out.replace(out.size() - 1, textOp(textOf(last) + text, attributes));
                continue;
            }
        }
        out.append(textOp(text, attributes));
    }
    return out;
}

QJsonArray normalized(const QJsonArray& ops) {
    QJsonArray out = merged(ops);
    const QJsonObject last = out.isEmpty() ? QJsonObject() : out.last().toObject();
    if (out.isEmpty() || isEmbed(last) || !textOf(last).endsWith(QLatin1Char('\n'))) {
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
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

}  // namespace Delta
