/*
 * Turns stored codes, words and states into enumeration values or labels, and replaces input that
 * fits nothing with a fixed fallback instead of reporting an error. Codes are enumerator
 * positions, so reordering an enumeration changes what stored data means.
 */
#include "constants/note_enums.h"

#include "utils/lenient_json.h"

QString polishStateLabel(PolishStateEnum state) {
    switch (state) {
    case PolishStateEnum::notStart: return QStringLiteral("未润色");
    case PolishStateEnum::polishUnderway: return QStringLiteral("AI智能处理中");
    case PolishStateEnum::polishComplete: return QStringLiteral("AI已处理完毕");
    case PolishStateEnum::polishError: return QStringLiteral("AI智能处理结果");
    }
    return QString();
}

UploadStatusType uploadStatusFromIndex(const QVariant& index) {
    // An index that cannot be read becomes 2 here; one out of range, such as 6, falls back on the
    // next line.
    const qint64 i = LenientJson::toInt(index, enumIndex(UploadStatusType::uploadSuccess));
    return enumFromIndex<UploadStatusType>(i).value_or(UploadStatusType::uploadSuccess);
}

TransTexting TransTextingExt::fromStatus(const QVariant& code) {
    const auto parsed = LenientJson::intOrNull(code);
    if (!parsed) return TransTexting::unTransText;
    return enumFromIndex<TransTexting>(*parsed).value_or(TransTexting::unTransText);
}

QString elementTypeWord(ElementType type) { return enumValueName(type); }

// The comparison is exact: "tag" gives tag, "Tag" gives text.
ElementType elementTypeFromWord(const QString& word) {
    return enumFromName<ElementType>(word).value_or(ElementType::text);
}

IsParse Utils::getKeyByValue(const QVariant& code) {
    const auto parsed = LenientJson::intOrNull(code);
    if (!parsed) return IsParse::unParse;
    return enumFromIndex<IsParse>(*parsed).value_or(IsParse::unParse);
}
