/*
 * Maps three answer actions to their fixed Chinese labels; a value that matches no case gives a
 * null QString.
 */
#include "ai_helper/ai_enums.h"

namespace AiEnums {

QString label(AiSystemFunEnum action) {
    switch (action) {
    case AiSystemFunEnum::copy: return QStringLiteral("复制");
    case AiSystemFunEnum::reset: return QStringLiteral("重新生成");
    case AiSystemFunEnum::insert_note: return QStringLiteral("保存到笔记");
    }
    return QString();
}

}  // namespace AiEnums
