#include "processsignals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A signal handler may do next to nothing safely: it writes the signal's number into this
// pipe, and the event loop reads it (the self-pipe).
int quitPipe[2] = {-1, -1};

extern "C" void onQuitSignal(int signal)
{
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(quitPipe[1], &number, 1);
    errno = savedErrno;
}

// The write that raised the signal fails with EPIPE or EFBIG, which its caller reports.
extern "C" void onFailedWriteSignal(int) {}

void handle(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

const char *signalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

} // namespace

void catchProcessSignals()
{
    handle(SIGPIPE, onFailedWriteSignal);
    handle(SIGXFSZ, onFailedWriteSignal);
    if (::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning() << "Cannot watch for quit signals:" << strerror(errno);
        return;
    }
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        handle(signal, onQuitSignal);
}

void quitOnSignals(std::function<void()> quit)
{
    if (quitPipe[0] < 0)
        return;
    auto *notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [quit = std::move(quit)] {
        unsigned char number = 0;
        while (::read(quitPipe[0], &number, 1) == 1)
            qInfo() << "Quitting on" << signalName(number);
        quit();
    });
}
