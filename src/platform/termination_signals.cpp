/*
 * Turns SIGTERM and SIGINT into an ordinary callback on the event loop: the signal handler only
 * writes a byte to a socket pair, and a notifier on the other end drains it and calls onSignal.
 * Descriptors, notifier and callback live in one Watch, which install creates and uninstall
 * destroys.
 */
#include "platform/termination_signals.h"

#include "utils/log_utils.h"

#include <QSocketNotifier>
#include <cerrno>
#include <memory>
#include <utility>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
int g_signalWriteEnd = -1;

// Async-signal-safe: one write, errno kept.
void onTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (g_signalWriteEnd >= 0) (void)!::write(g_signalWriteEnd, &byte, 1);
    errno = saved;
}

struct Watch {
    int fds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> onSignal;
    bool fired = false;

    ~Watch() {
        // The notifier goes first, since it must not watch a closed descriptor.
        notifier.reset();
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
};
std::unique_ptr<Watch>& watch() {
    static std::unique_ptr<Watch> w;
    return w;
}

void setHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT}) sigaction(number, &action, nullptr);
}
#endif

}  // namespace

bool TerminationSignals::install(std::function<void()> onSignal) {
#ifdef Q_OS_UNIX
    uninstall();
    auto w = std::make_unique<Watch>();
    // Both ends are non-blocking: the handler cannot hang on a full buffer, and the drain loop
    // ends when nothing is left.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, w->fds) != 0) {
        LogUtils::e(QStringLiteral("SIGTERM/SIGINT keep their default action: no socket pair"));
        return false;
    }
    w->onSignal = std::move(onSignal);
    w->notifier = std::make_unique<QSocketNotifier>(w->fds[1], QSocketNotifier::Read);
    Watch* raw = w.get();
    QObject::connect(raw->notifier.get(), &QSocketNotifier::activated, raw->notifier.get(), [raw] {
        char bytes[16];
        while (::read(raw->fds[1], bytes, sizeof bytes) > 0) {
        }
        // Later signals are drained but ignored: two quick SIGINTs call onSignal once.
        if (std::exchange(raw->fired, true)) return;
        LogUtils::i(QStringLiteral("终止信号 =======> 按退出流程关闭"));
        if (raw->onSignal) raw->onSignal();
    });
    // The descriptor is set before the handler that reads it is installed.
    g_signalWriteEnd = w->fds[0];
    watch() = std::move(w);
    setHandler(&onTerminationSignal);
    return true;
#else
    Q_UNUSED(onSignal);
    return false;
#endif
}

void TerminationSignals::uninstall() {
#ifdef Q_OS_UNIX
    if (!watch()) return;
    // The default action returns first, so that no new signal enters the handler while the
    // descriptors are closed.
    setHandler(SIG_DFL);
    g_signalWriteEnd = -1;
    watch().reset();
#endif
}
