#pragma once

#include "beans/content_item.h"
#include "beans/json_serializable.h"
#include "beans/media.h"
#include "constants/note_enums.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// A note ("block"). Plain value, owned by whoever holds it; every field is
// public. A null QString, an empty list or an empty optional is "empty".
//
// Three forms: toJson (event-bus payloads, sub-window messages), toDBJson
// (one row of TABLE_NOTE_LIST) and fromJson, which reads both of those as
// well as push payloads and the maps made from pulled notes.
class ContentBean : public JsonSerializable {
public:
    QString id;  // row identity; equals uniqueId on local and pulled notes
    QString userId;
    QList<ContentItem> content;
    qint64 isPinned = 0;
    std::optional<qint64> createTime;  // whole seconds
    std::optional<qint64> updateTime;  // whole seconds
    QString uniqueId;
    QString type;  // block-type name; a number in the JSON and row forms
    QStringList tags;
    QJsonObject attr;
    QList<Media> attachment;
    std::optional<UploadStatusType> isUploadSuccess = UploadStatusType::uploadSuccess;
    std::optional<qint64> isDownloadSuccess = 0;
    std::optional<qint64> status = 1;  // 1 live, 2 in the recycle bin
    std::optional<qint64> isCollect = 0;
    std::optional<qint64> isTodo = 0;
    std::optional<qint64> isToBottom = 0;
    std::optional<qint64> fileDuration;
    QString searchStr;
    bool isHover = false;
    bool isPlaying = false;
    bool isEditing = false;
    std::optional<BlockActiveType> noteStatus = BlockActiveType::unthing;
    std::optional<TransTexting> isTranslationText = TransTexting::unTransText;
    QJsonArray quotes;       // quotes of a newly written note: {"quote_unique_id", "unique_id", "title"}
    QJsonArray blockQuotes;  // quotes of a pulled note, read by the pull merge
    bool isHideSameTag = false;
    std::optional<IsParse> isParse = IsParse::unParse;
    std::optional<qint64> isShowParseFail = 1;
    QString voiceConvertText;
    std::optional<qint64> polishStateCode;  // 1 running, 2 done, 3 error
    QString parentId;                       // uniqueId of the parent of a follow-up record
    QList<ContentBean> appendRecords;

    static ContentBean fromJson(const QVariantMap& map);
    // fromJson's readers of the two fields held as JSON text, for a decoder
    // that fills a note field by field (the pull's): a value that does not
    // read is logged (with uniqueId) and leaves the field as it was.
    void readContentValue(const QVariant& value);
    void readAttrValue(const QVariant& value);
    static ContentBean fromJson(const QJsonObject& map) { return fromJson(map.toVariantMap()); }

    // The row form. Recomputes the plain text from the content (and keeps it
    // in searchStr) when there is content.
    QVariantMap toDBJson();
    // The same row as values in the order of rowColumns(), for a statement
    // prepared once and bound by position for many rows.
    QVariantList toDBRow();
    static const QStringList& rowColumns();
    QJsonObject toJson() const override;

    QString getCreateTime() const;
    QString getCreateTimeYMDHM() const;
    QString getUpdateTime() const;
    // Characters of the plain text, white space not counted.
    int textCount() const;
    PolishStateEnum polishState() const;

private:
    template <typename Put>
    void writeRow(Put&& put);
};
