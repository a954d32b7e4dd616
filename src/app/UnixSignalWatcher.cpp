/*
 * Carries a termination signal out of the async-signal handler through a process-wide pipe: the
 * handler writes the signal number as one byte, and a notifier on the read end emits it from the
 * event loop.
 */
#include "app/UnixSignalWatcher.h"

#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace pixmoth::app {

namespace {
// The write end must be reachable from the async-signal handler, which cannot carry context.
int signalPipe[2] = { -1, -1 };

extern "C" void forwardSignal(int signalNumber)
{
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}
} // namespace

UnixSignalWatcher::UnixSignalWatcher(QObject* parent)
    : QObject(parent)
{
    if (signalPipe[0] < 0) {
        if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        // Drains until the empty pipe makes the read fail, which relies on O_NONBLOCK; a blocking
        // read would hang the event loop here.
        while (::read(signalPipe[0], &byte, 1) == 1)
            Q_EMIT terminationRequested(byte);
    });

    // Installed last, so the handler cannot run before the pipe has its descriptors.
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : std::array{ SIGTERM, SIGINT })
        ::sigaction(signalNumber, &action, nullptr);
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (const int signalNumber : std::array{ SIGTERM, SIGINT })
        ::sigaction(signalNumber, &action, nullptr);
}

} // namespace pixmoth::app
