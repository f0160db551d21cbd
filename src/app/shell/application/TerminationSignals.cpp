/*
 * Signal handling through a socket pair. The handler writes the signal number as one byte to the
 * write end. A QSocketNotifier on the read end drains those bytes on the event loop and emits
 * received for each. The state lives in file-level globals, so only the first instance installs;
 * one made while it exists leaves isInstalled false.
 */
#include "app/shell/application/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ostrel {

namespace {

constexpr std::array handledSignals{SIGTERM, SIGINT, SIGHUP};
// The write end, read by the handler; -1 while no instance exists.
volatile sig_atomic_t writeEnd = -1;
// Index 0 is read by the notifier, index 1 is written by the handler.
int sockets[2] = {-1, -1};
// The handlers in place before construction, restored by the destructor.
std::array<struct sigaction, handledSignals.size()> previous{};

void onSignal(int signalNumber)
{
    // write may change errno, and the interrupted code must see its own value.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A failed or short write (a full, non-blocking buffer) is dropped and that signal is lost.
    if (writeEnd >= 0) [[maybe_unused]]
        const ssize_t ignored = ::write(writeEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    if (writeEnd >= 0)
        return;
    // Non-blocking, so the handler never stalls and readSignal's loop ends once the buffer is
    // empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sockets) != 0)
        return;
    writeEnd = sockets[1];
    m_notifier = new QSocketNotifier(sockets[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    for (std::size_t i = 0; i < handledSignals.size(); ++i) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART lets system calls interrupted by the signal resume instead of failing.
        action.sa_flags = SA_RESTART;
        ::sigaction(handledSignals[i], &action, &previous[i]);
    }
    m_installed = true;
}

TerminationSignals::~TerminationSignals()
{
    if (!m_installed)
        return;
    for (std::size_t i = 0; i < handledSignals.size(); ++i)
        ::sigaction(handledSignals[i], &previous[i], nullptr);
    // Stops the handler's writes before the sockets close.
    writeEnd = -1;
    delete m_notifier;
    ::close(sockets[0]);
    ::close(sockets[1]);
    sockets[0] = sockets[1] = -1;
}

void TerminationSignals::readSignal()
{
    unsigned char byte = 0;
    // Drains every queued byte; two signals before one activation emit two received signals.
    while (::read(sockets[0], &byte, 1) == 1)
        Q_EMIT received(int(byte));
}

} // namespace ostrel
