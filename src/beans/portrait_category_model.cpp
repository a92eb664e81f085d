/*
 * Reads a tree of questions and answers from variant maps, writes it back as JSON and searches it.
 * A category holds child categories and answers, and an answer may lead to a further category, so
 * readCategory() and readItem() call each other and pass the depth along. Reading is strict: the
 * first missing or mistyped required field ends the whole parse with an error text, and no partial
 * tree is returned.
 */
#include "beans/portrait_category_model.h"

#include "utils/lenient_json.h"

#include <QJsonArray>

namespace {

// Returns false so that the require functions can report and leave in one statement; functions
// returning an optional use it with a comma and nullopt.
bool fail(QString* error, const QString& key) {
    if (error) *error = QStringLiteral("\"%1\" is missing or has the wrong type").arg(key);
    return false;
}

// The type switch refuses numbers written as text. Doubles are admitted because JSON numbers may
// arrive as such, and they count only if intOrNull() finds an integer in them.
bool isInteger(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return LenientJson::intOrNull(v).has_value();
    default:
        return false;
    }
}

// The output is written only on success, so after a failure it keeps its earlier value.
bool requireInt(const QVariantMap& map, const QString& key, qint64* out, QString* error) {
    const QVariant v = map.value(key);
    if (!isInteger(v)) return fail(error, key);
    *out = *LenientJson::intOrNull(v);
    return true;
}

bool requireText(const QVariantMap& map, const QString& key, QString* out, QString* error) {
    const QVariant v = map.value(key);
    if (v.typeId() != QMetaType::QString) return fail(error, key);
    *out = v.toString();
    return true;
}

// The elements of a list that must all be objects.
std::optional<QList<QVariantMap>> objectList(const QVariant& v, const QString& key, QString* error) {
    // A missing key gives an invalid variant and fails here too, so a caller with an optional list
    // must check for the key first, as readCategory() does for the children.
    if (v.typeId() != QMetaType::QVariantList) return fail(error, key), std::nullopt;
    QList<QVariantMap> out;
    for (const QVariant& element : v.toList()) {
        if (element.typeId() != QMetaType::QVariantMap) return fail(error, key), std::nullopt;
        out.append(element.toMap());
    }
    return out;
}

// Reads a tree, counting how deep it goes: a category's children and an
// answer's relation each go one level down.
std::optional<PortraitCategoryModel> readCategory(const QVariantMap& map, int depth, QString* error);

std::optional<PortraitItem> readItem(const QVariantMap& map, int depth, QString* error) {
    PortraitItem item;
    // The || chain stops at the first failing field, so the error names that one and is not
    // overwritten by later ones.
    if (!requireInt(map, QStringLiteral("id"), &item.id, error) ||
        !requireText(map, QStringLiteral("name"), &item.name, error) ||
        !requireInt(map, QStringLiteral("type"), &item.type, error) ||
        !requireText(map, QStringLiteral("icon"), &item.icon, error))
        return std::nullopt;
    const QVariant relation = map.value(QStringLiteral("relation"));
    // A relation that is absent, null or of another type is taken as no relation, but a map that
    // fails to parse rejects the answer and with it the whole tree.
    if (relation.typeId() == QMetaType::QVariantMap) {
        auto nested = readCategory(relation.toMap(), depth + 1, error);
        if (!nested) return std::nullopt;
        item.relation = std::make_shared<PortraitCategoryModel>(std::move(*nested));
    }
    return item;
}

std::optional<PortraitCategoryModel> readCategory(const QVariantMap& map, int depth, QString* error) {
    // Checked before anything is read, which bounds the recursion on deeply nested input. The root
    // has depth 0, so a category at kMaxDepth is still read and one below it fails.
    if (depth > PortraitCategoryModel::kMaxDepth) {
        if (error) *error = QStringLiteral("the questions are nested deeper than %1").arg(PortraitCategoryModel::kMaxDepth);
        return std::nullopt;
    }
    PortraitCategoryModel m;
    if (!requireInt(map, QStringLiteral("id"), &m.id, error) ||
        !requireText(map, QStringLiteral("name"), &m.name, error) ||
        !requireText(map, QStringLiteral("title"), &m.title, error) ||
        !requireInt(map, QStringLiteral("parent_id"), &m.parentId, error) ||
        !requireInt(map, QStringLiteral("level"), &m.level, error) ||
        !requireInt(map, QStringLiteral("sort"), &m.sort, error))
        return std::nullopt;
    // Optional, but not free in type: text is taken, a missing key leaves it null, and another
    // value that has() reports as present is an error.
    const QVariant inputTitle = map.value(QStringLiteral("input_title"));
    if (inputTitle.typeId() == QMetaType::QString)
        m.inputTitle = inputTitle.toString();
    else if (LenientJson::has(map, QStringLiteral("input_title")))
        return fail(error, QStringLiteral("input_title")), std::nullopt;

    if (LenientJson::has(map, QStringLiteral("children"))) {
        const auto children = objectList(map.value(QStringLiteral("children")), QStringLiteral("children"), error);
        if (!children) return std::nullopt;
        for (const QVariantMap& child : *children) {
            auto parsed = readCategory(child, depth + 1, error);
            if (!parsed) return std::nullopt;
            m.children.append(std::move(*parsed));
        }
    }
    // Unlike the children, this list is required: a category without answers must send an empty
    // list.
    const auto portraits = objectList(map.value(QStringLiteral("portraits")), QStringLiteral("portraits"), error);
    if (!portraits) return std::nullopt;
    for (const QVariantMap& p : *portraits) {
        // Answers keep their category's depth; only a relation inside one adds a level.
        auto parsed = readItem(p, depth, error);
        if (!parsed) return std::nullopt;
        m.portraits.append(std::move(*parsed));
    }
    return m;
}

}  // namespace

std::optional<PortraitItem> PortraitItem::fromJson(const QVariantMap& map, QString* error) { return readItem(map, 0, error); }

QJsonObject PortraitItem::toJson() const {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("icon"), icon},
                       {QStringLiteral("relation"), relation ? QJsonValue(relation->toJson()) : QJsonValue()}};
}

bool PortraitCategoryModel::hasRelation() const {
    for (const PortraitItem& item : portraits)
        if (item.relation) return true;
    return false;
}

// Depth-first search that tests the category itself, then its children, then the relations of its
// answers, and returns the first id with no answers. If category 1 has an answer related to
// category 3, its child 2 has answers without relations, and 3 has none, the result is 3. Nothing
// is returned when every category reached has answers.
std::optional<qint64> PortraitCategoryModel::firstWithoutAnswers() const {
    if (portraits.isEmpty()) return id;
    for (const PortraitCategoryModel& child : children)
        if (auto found = child.firstWithoutAnswers()) return found;
    for (const PortraitItem& item : portraits)
        if (item.relation)
            if (auto found = item.relation->firstWithoutAnswers()) return found;
    return std::nullopt;
}

std::optional<PortraitCategoryModel> PortraitCategoryModel::fromJson(const QVariantMap& map, QString* error) {
    return readCategory(map, 0, error);
}

// Recurses through children and, by way of PortraitItem::toJson(), through relations. Both lists
// are written even when empty, which matters for "portraits", since readCategory() insists on it.
QJsonObject PortraitCategoryModel::toJson() const {
    QJsonArray childList;
    for (const PortraitCategoryModel& child : children) childList.append(child.toJson());
    QJsonArray answerList;
    for (const PortraitItem& item : portraits) answerList.append(item.toJson());
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("parent_id"), parentId},
                       {QStringLiteral("level"), level},
                       {QStringLiteral("sort"), sort},
                       {QStringLiteral("children"), childList},
                       {QStringLiteral("portraits"), answerList},
                       {QStringLiteral("input_title"), inputTitle.isNull() ? QJsonValue() : QJsonValue(inputTitle)}};
}
