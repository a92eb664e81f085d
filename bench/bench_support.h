#pragma once

// What every benchmark program shares.
//
// ./test.sh runs each program once with PARVOK_BENCH_SHORT=1 and a tiny
// --benchmark_min_time, so that a benchmark that hangs or fails breaks the
// build. In that brief run the data sets shrink to a few hundred rows and
// the figures mean nothing; run a program without the variable for them.

#include "beans/user_info_manager.h"
#include "utils/app_storage_util.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace bench {

inline bool isShortRun() { return qEnvironmentVariableIntValue("PARVOK_BENCH_SHORT") != 0; }

// The full size of a data set, or the small one of a brief run.
inline int sized(int full, int brief) { return isShortRun() ? brief : full; }

// A fresh home folder for the program's data, made PARVOK_HOME, with `userId`
// signed in (the key-value store and the user record). Call it once the
// application object exists.
inline std::unique_ptr<QTemporaryDir> signedInHome(const QString& userId) {
    auto home = std::make_unique<QTemporaryDir>();
    qputenv("PARVOK_HOME", home->path().toUtf8());
    AppStorageUtil::init();
    AppStorageUtil::put(QStringLiteral("userId"), userId);
    UserInfo user;
    user.userId = userId;
    UserInfoManager::saveUserInfo(user);
    return home;
}

// Runs the event loop, blocking between events, until `done()` holds or
// `limitMs` have passed. A slow wake-up timer keeps the blocking wait from
// sleeping past the limit when nothing else arrives, so a peer that never
// answers ends the benchmark with an error instead of hanging it.
class EventWait {
public:
    EventWait() { m_wake.start(100); }

    template <typename Done>
    bool until(Done done, int limitMs = 10'000) {
        const QDeadlineTimer deadline(limitMs);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }

private:
    QTimer m_wake;
};

}  // namespace bench
