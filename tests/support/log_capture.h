#pragma once

#include <QStringList>
#include <QtGlobal>

namespace test {

// Collects what the application logs while it lives. With allLevels the
// debug and info lines are switched on as well (tests run with them off).
class LogCapture {
public:
    explicit LogCapture(bool allLevels = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    static QStringList& lines();

private:
    QtMessageHandler m_previous;
    bool m_allLevels;
};

}  // namespace test
