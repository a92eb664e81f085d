#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

struct PortraitCategoryModel;

// One answer of the profile questionnaire. Its kind (`type`): 1 free text
// ("其他" with an input field), 2 a picture answer, 3 a wide chip, any
// other value a chip.
struct PortraitItem {
    static constexpr qint64 kFreeText = 1;
    static constexpr qint64 kPicture = 2;
    static constexpr qint64 kWideChip = 3;

    qint64 id = 0;
    QString name;
    qint64 type = 0;
    QString icon;                                     // picture address, "" for none
    std::shared_ptr<PortraitCategoryModel> relation;  // the question this answer leads to, or none

    bool isFreeText() const { return type == kFreeText; }

    static std::optional<PortraitItem> fromJson(const QVariantMap& map, QString* error = nullptr);
    // "id", "name", "type", "icon", "relation" (null when none).
    QJsonObject toJson() const;
};

// One question of the profile questionnaire; the data of
// "/v1/portrait_category" is the root. The readers require every mandatory
// key with its type and refuse trees nested deeper than kMaxDepth: a reply that breaks them gives nothing, and
// the caller shows nothing.
struct PortraitCategoryModel {
    static constexpr int kMaxDepth = 32;

    qint64 id = 0;
    QString name;
    QString title;
    QString inputTitle;  // optional
    qint64 parentId = 0;
    qint64 level = 0;
    qint64 sort = 0;
    QList<PortraitCategoryModel> children;
    QList<PortraitItem> portraits;

    // Whether any answer leads on to a question of its own.
    bool hasRelation() const;
    // The id of the first question in the tree with no answers: such a
    // question can never be answered, so the questionnaire refuses the tree.
    std::optional<qint64> firstWithoutAnswers() const;

    static std::optional<PortraitCategoryModel> fromJson(const QVariantMap& map, QString* error = nullptr);
    // The keys in the order id, name, title, parent_id, level, sort,
    // children, portraits, input_title (QJsonObject itself sorts them).
    QJsonObject toJson() const;
};
