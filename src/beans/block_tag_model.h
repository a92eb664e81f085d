#pragma once

#include "beans/json_serializable.h"

#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <optional>

// A note-tag link: one row of TABLE_BLOCK_TAG.
class BlockTagModel : public JsonSerializable {
public:
    QString uniqueId;  // the note
    QString name;      // the tag
    QString userId;
    QString status;  // the row holds it as text
    std::optional<qint64> action;

    static BlockTagModel fromJson(const QVariantMap& map);
    QJsonObject toJson() const override;
};

// A quote link: one row of TABLE_NOTE_QUOTE, meaning `uniqueId` quotes
// `quoteUniqueId`. Written only; it has no reader.
struct BlockQuoteBean {
    QString title;
    QString uniqueId;
    QString quoteUniqueId;
    QString userId;
    std::optional<qint64> action = 0;

    QJsonObject toJson() const;
};
