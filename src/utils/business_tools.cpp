#include "utils/business_tools.h"

#include <QHash>
#include <QJsonObject>
#include <QVariantMap>

QJsonArray BusinessTools::compareAndMergeTagLists(const QStringList& oldNames, const QStringList& newNames) {
    // Every name keeps the place where it first appears; its action is the
    // last one given to it: a name of both lists stays "kept", a new-only
    // name becomes "added", an old-only one "removed".
    QStringList order;
    QHash<QString, int> action;
    auto put = [&](const QString& name, int value) {
        if (!action.contains(name)) order << name;
        action.insert(name, value);
    };
    for (const QString& name : oldNames) put(name, kept);
    for (const QString& name : newNames) put(name, kept);
    for (const QString& name : newNames)
        if (!oldNames.contains(name)) put(name, added);
    for (const QString& name : oldNames)
        if (!newNames.contains(name)) put(name, removed);

    QJsonArray rows;
    for (const QString& name : order)
        rows.append(QJsonObject{{QStringLiteral("action"), action.value(name)}, {QStringLiteral("name"), name}});
    return rows;
}

namespace {
bool isQuote(const QVariant& attributes) {
    if (attributes.typeId() != QMetaType::QVariantMap) return false;
    return attributes.toMap().value(QStringLiteral("type")).toString() == QLatin1String("quote");
}
}  // namespace

QString getCopyValue(const QVariantList& operations) {
    QString out;
    for (const QVariant& element : operations) {
        if (element.typeId() != QMetaType::QVariantMap) continue;
        const QVariantMap op = element.toMap();
        if (isQuote(op.value(QStringLiteral("attributes")))) continue;
        const QVariant insert = op.value(QStringLiteral("insert"));
        if (insert.typeId() == QMetaType::QString) out += insert.toString();
    }
    return out.trimmed();
}

QString getCopyValue(const QJsonArray& operations) { return getCopyValue(operations.toVariantList()); }
