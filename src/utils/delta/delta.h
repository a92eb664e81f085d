#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// A rich-text Delta: a list of operations {"insert": text or embed map,
// "attributes": map}. Only inserts: a document's Delta, never a change.
// Offsets into a Delta count UTF-16 units of its texts, and one per embed.
namespace Delta {

inline const QString kInsert = QStringLiteral("insert");
inline const QString kAttributes = QStringLiteral("attributes");

QJsonObject textOp(const QString& text, const QJsonObject& attributes = {});
QJsonObject embedOp(const QJsonObject& embed, const QJsonObject& attributes = {});

bool isEmbed(const QJsonObject& op);
QString textOf(const QJsonObject& op);  // "" for an embed
QJsonObject embedOf(const QJsonObject& op);
QJsonObject attributesOf(const QJsonObject& op);
// The op's length in Delta offsets: its text's UTF-16 units, 1 for an embed.
int lengthOf(const QJsonObject& op);

// Neighbouring texts with equal attributes joined, ops that insert nothing
// dropped, empty attribute maps left out.
QJsonArray merged(const QJsonArray& ops);

// Builds a merged Delta op by op. A run of texts with equal attributes is
// kept as one string and becomes one op when the run ends, so joining
// costs the run's length once (replacing the last op on every join copied
// the run again: quadratic in a note of many plain lines).
class Joiner {
public:
    void text(const QString& text, const QJsonObject& attributes);
    void embed(const QJsonObject& embed, const QJsonObject& attributes);
    void op(const QJsonObject& op);
    // The ops so far; the joiner is empty again after.
    QJsonArray take();

private:
    void endRun();

    QJsonArray m_out;
    QString m_run;
    QJsonObject m_runAttributes;
};
// The canonical form of a whole document: ops that insert nothing dropped, neighbouring texts
// with equal attributes joined, empty attribute maps left out, and a final
// "\n" added when the last op does not end with one.
QJsonArray normalized(const QJsonArray& ops);

// The JSON text of the ops (keys sorted) and back; a text that is not a list
// of op maps gives nothing (ok = false).
QString toJsonText(const QJsonArray& ops);
QJsonArray fromJsonText(const QString& text, bool* ok = nullptr);
// Whether every entry is an op map whose insert is a text or a map.
bool isValid(const QJsonArray& ops);

// A map as compact JSON text with sorted keys: how attributes are kept on
// document formats (equal maps give equal texts, so formats compare).
QString compact(const QJsonObject& map);
QJsonObject parseMap(const QString& text);

}  // namespace Delta
