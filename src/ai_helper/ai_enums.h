#pragma once

// The AI helper's enums (AiInquiryType, AiMsgType, AiSystemFunEnum) are the
// shared ones of beans/app_enums.h; none of them is stored.
#include "beans/app_enums.h"

#include <QString>

namespace AiEnums {
// The label of an action under an answer; copy and regenerate show theirs
// as tooltips.
QString label(AiSystemFunEnum action);
}  // namespace AiEnums
