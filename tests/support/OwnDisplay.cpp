/*
 * Starts a private Xvfb when the environment asks for xcb under a set DISPLAY, then points DISPLAY
 * at it. The constructor forks a child that execs Xvfb with -displayfd aimed at a pipe, and the
 * parent reads the display number from that pipe against a deadline. On any failure DISPLAY is
 * left as it was and m_problem gets a reason. The destructor, and each failure after the fork,
 * stop the server through endServer, which escalates from SIGTERM to SIGKILL.
 */
#include "OwnDisplay.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace ostrel::test {

namespace {

// The screen of the test session (scripts/with-test-session): the checks
// compare window sizes on it.
constexpr const char *screen = "1280x800x24";
// A busy machine may take seconds to start a server.
constexpr int startTimeoutMs = 30000;

bool wantsOwnDisplay()
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    const char *display = std::getenv("DISPLAY");
    return platform && std::string_view(platform) == "xcb" && display && *display;
}

long long nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // For example, 5 s and 250000000 ns give 5250 ms.
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Reads the display number the server writes, once it accepts connections,
// to the descriptor given with -displayfd; empty when it ended or took too long.
QByteArray readDisplayNumber(int fd)
{
    QByteArray number;
    const long long deadline = nowMs() + startTimeoutMs;
    // Reads may split the line, so bytes pile up and the loop ends only once a newline has
    // arrived.
    while (!number.endsWith('\n')) {
        const long long left = deadline - nowMs();
        if (left <= 0)
            return {};
        pollfd p{fd, POLLIN, 0};
        // The time left is recomputed on each turn, so interrupted polls never stretch the total
        // wait past the deadline.
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {};
        char buffer[16];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the write end closed, because Xvfb exited or failed to exec, before a full
        // line came.
        if (got <= 0)
            return {};
        number.append(buffer, got);
    }
    return number.trimmed();
}

void endServer(pid_t server)
{
    ::kill(server, SIGTERM);
    const long long deadline = nowMs() + 5000;
    // Checks for the child's exit every 10 ms for up to 5 s before forcing it with SIGKILL and
    // reaping it.
    while (::waitpid(server, nullptr, WNOHANG) == 0) {
        if (nowMs() > deadline) {
            ::kill(server, SIGKILL);
            ::waitpid(server, nullptr, 0);
            return;
        }
        ::usleep(10000);
    }
}

} // namespace

OwnDisplay::OwnDisplay()
{
    if (!wantsOwnDisplay())
        return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        m_problem = QStringLiteral("no pipe for Xvfb");
        return;
    }
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // The server ends with this process, however it ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, the death signal would never come, so the
        // child quits instead of starting an orphan server.
        if (::getppid() != parent)
            ::_exit(1);
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
        }
        const int fd = ::dup(fds[1]); // without close-on-exec
        // The number of the duplicate, not fds[1], goes on the command line, because fds[1] closes
        // at exec.
        const std::string fdText = std::to_string(fd);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                 static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        m_problem = QStringLiteral("cannot start Xvfb");
        return;
    }
    // The parent has closed its own write end, so the read sees end of file as soon as the child's
    // copy closes instead of waiting out the deadline.
    const QByteArray number = readDisplayNumber(fds[0]);
    ::close(fds[0]);
    bool numeric = false;
    // An empty answer fails toInt, so a timeout, an early exit and a missing binary all end up
    // here alike.
    number.toInt(&numeric);
    if (!numeric) {
        endServer(child);
        m_problem = QStringLiteral("Xvfb did not start (is it installed?)");
        return;
    }
    m_server = child;
    ::setenv("DISPLAY", (":" + number).constData(), 1);
}

OwnDisplay::~OwnDisplay()
{
    if (m_server > 0)
        endServer(m_server);
}

} // namespace ostrel::test
