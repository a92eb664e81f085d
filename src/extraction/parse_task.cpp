/*
 * Turns link-extraction requests into JSON and reads the extraction result back from a variant
 * map. The readers nest: ParseTaskResult::fromJson passes each list element to
 * Resources::fromJson, which passes an attachment on to Media::fromJson. A wrong shape among the
 * resources ends the whole parse with nullopt, while content that cannot be read is only logged,
 * so the id, type and resources still reach the caller.
 */
#include "extraction/parse_task.h"

#include "config/model_creator.h"
#include "constants/ui_cons.h"
#include "utils/lenient_json.h"
#include "utils/log_utils.h"

#include <QJsonArray>

QJsonObject ParseTask::toJson() const {
    return QJsonObject{{QStringLiteral("unique_id"), uniqueId}, {QStringLiteral("content"), contentToJson(content)}};
}

QJsonObject ReParseTask::toJson() const {
    return QJsonObject{{QStringLiteral("unique_id"), uniqueId}, {QStringLiteral("url"), url}};
}

QJsonObject CancelParseTask::toJson() const { return QJsonObject{{QStringLiteral("unique_id"), uniqueId}}; }

std::optional<Resources> Resources::fromJson(const QVariantMap& map, QString* error) {
    Resources r;
    const QVariant attachment = map.value(QStringLiteral("attachment"));
    if (LenientJson::has(map, QStringLiteral("attachment"))) {
        if (attachment.typeId() != QMetaType::QVariantMap) {
            if (error) *error = QStringLiteral("\"attachment\" is not a map");
            return std::nullopt;
        }
        r.attachment = Media::fromJson(attachment.toMap());
    }
    r.resources = LenientJson::text(map.value(QStringLiteral("resources")));
    return r;
}

QJsonObject Resources::toJson() const {
    QJsonObject out{{QStringLiteral("resources"), LenientJson::jsonValue(resources)}};
    // The key is left out when there is no attachment, not written as null.
    if (attachment) out.insert(QStringLiteral("attachment"), attachment->toJson());
    return out;
}

std::optional<ParseTaskResult> ParseTaskResult::fromJson(const QVariantMap& map, QString* error) {
    ParseTaskResult result;
    result.uniqueId = LenientJson::text(map.value(QStringLiteral("unique_id")));
    result.type = UICons::getBlockTypeString(static_cast<int>(LenientJson::toInt(map.value(QStringLiteral("type")), 0)));

    const QVariant resources = map.value(QStringLiteral("resources"));
    // The text "null" counts as absent too. An empty list does not: it sets resources to a list of
    // no elements.
    const bool noResources = !LenientJson::has(map, QStringLiteral("resources")) ||
                             (resources.typeId() == QMetaType::QString && resources.toString() == QLatin1String("null"));
    if (!noResources) {
        if (resources.typeId() != QMetaType::QVariantList) {
            if (error) *error = QStringLiteral("\"resources\" is not a list");
            return std::nullopt;
        }
        QList<Resources> list;
        for (const QVariant& item : resources.toList()) {
            auto parsed = Resources::fromJson(item.toMap(), error);
            // One bad element rejects the whole result; the error text is the one
            // Resources::fromJson wrote.
            if (!parsed) return std::nullopt;
            list.append(*parsed);
        }
        result.resources = list;
    }

    const QVariant content = map.value(QStringLiteral("content"));
    // Absent content, an empty list and an empty string return early, so a result without a note
    // is not logged as an error.
    const bool noContent = !LenientJson::has(map, QStringLiteral("content")) ||
                           (content.typeId() == QMetaType::QVariantList && content.toList().isEmpty()) ||
                           (content.typeId() == QMetaType::QString && content.toString().isEmpty());
    if (noContent) return result;

    QString contentError;
    const QVariantList ops = LenientJson::listOf(content, &contentError);
    if (contentError.isEmpty()) {
        result.content = ModelCreator::createContentModel(ops, Cons::patterns(), QStringLiteral("text"), &contentError);
    }
    // Also reached when listOf() failed, since the model step was then skipped; contentError comes
    // from whichever step ran last.
    if (!result.content) {
        LogUtils::e(QStringLiteral("视频提取笔记文本解析报错: ") + contentError + result.uniqueId + QLatin1Char(' ') +
                    LenientJson::text(content));
    }
    return result;
}
