/*
 * Redirects Qt's log messages into one process-wide list while a capture lives. A new capture
 * empties the list, but ending one does not, so the lines stay readable afterwards.
 */
#include "support/log_capture.h"

#include "utils/log_utils.h"

namespace test {

namespace {
void setVerbose(bool on) {
    for (QtMsgType t : {QtDebugMsg, QtInfoMsg}) const_cast<QLoggingCategory&>(lcApp()).setEnabled(t, on);
}
}  // namespace

LogCapture::LogCapture(bool allLevels) : m_allLevels(allLevels) {
    lines().clear();
    if (m_allLevels) setVerbose(true);
    // The handler is a plain function pointer, so the lambda cannot capture this; that is why the
    // list is static.
    m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { lines() << m; });
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(m_previous);
    if (m_allLevels) setVerbose(false);
}

QStringList& LogCapture::lines() {
    static QStringList captured;
    return captured;
}

}  // namespace test
