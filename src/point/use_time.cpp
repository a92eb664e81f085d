#include "point/use_time.h"

#include "point/send_point_manager.h"
#include "utils/date_format_util.h"

qint64 UseTime::focusStartTime = 0;

void UseTime::setGetFocusTime() {
    if (focusStartTime == 0) focusStartTime = DateFormatUtil::getMilliSecondsSinceEpoch();
}

void UseTime::reportUseTime() {
    if (focusStartTime == 0) return;
    const qint64 span = DateFormatUtil::getMilliSecondsSinceEpoch() - focusStartTime;
    focusStartTime = 0;
    // A clock set back during the span gives a negative span: nothing to report.
    if (span >= 3) PointActionTypeSend::send(PointActionType::useTime, span);
}
