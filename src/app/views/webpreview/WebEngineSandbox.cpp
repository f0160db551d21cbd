/*
 * Decides whether the web engine's sandbox could start in this process. current() reads the user's
 * sandbox switches from the environment and the process's real, effective and saved ids, and only
 * when neither settles the answer does it fork a child to test unprivileged namespaces. obstacle()
 * then checks those conditions in a fixed order: a sandbox turned off wins, then mixed ids, then
 * root, then namespaces.
 */
#include "app/views/webpreview/WebEngineSandbox.h"

#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ostrel {

namespace {

// Writes `text` to `path` with plain system calls (safe in a forked child).
bool writeFile(const char *path, const char *text, size_t length)
{
    // No O_CREAT: the /proc file must already exist, and the descriptor is not passed across exec.
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A short write counts as a failure, and so does a failing close.
    const bool written = ::write(fd, text, length) == ssize_t(length);
    return ::close(fd) == 0 && written;
}

} // namespace

std::optional<QString> WebEngineSandbox::obstacle(const Conditions &conditions)
{
    // Once the user has turned the sandbox off, nothing else stands in the way.
    if (conditions.sandboxOff)
        return std::nullopt;
    if (!conditions.plainIds)
        return QStringLiteral("the process runs with differing real and effective ids, where the web engine's "
                              "sandbox refuses to start");
    if (conditions.root)
        return QStringLiteral("the process runs as root, where the web engine's sandbox refuses to start");
    if (!conditions.userNamespaces)
        return QStringLiteral("this system does not let the web engine's sandbox make its namespaces "
                              "(unprivileged user namespaces are off or restricted)");
    return std::nullopt;
}

WebEngineSandbox::Conditions WebEngineSandbox::current(const QProcessEnvironment &environment)
{
    Conditions conditions;
    // The variable's presence is enough, even with an empty value.
    conditions.sandboxOff = environment.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    if (!conditions.sandboxOff) {
        // Splits on whitespace and quotes, so both "--foo --no-sandbox" and "'--no-sandbox'"
        // match, while "--no-sandbox=1" does not.
        static const QRegularExpression separators(QStringLiteral("[\\s\"']+"));
        const QStringList flags
            = environment.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")).split(separators, Qt::SkipEmptyParts);
        conditions.sandboxOff = flags.contains(QStringLiteral("--no-sandbox"));
    }
    uid_t ruid = 0, euid = 0, suid = 0;
    gid_t rgid = 0, egid = 0, sgid = 0;
    // If either query fails, the ids count as unknown: plainIds is false and root is true.
    const bool known = ::getresuid(&ruid, &euid, &suid) == 0 && ::getresgid(&rgid, &egid, &sgid) == 0;
    conditions.plainIds = known && ruid == euid && euid == suid && rgid == egid && egid == sgid;
    conditions.root = !known || ruid == 0 || euid == 0;
    // When the probe is skipped, userNamespaces keeps its default of true, and the other fields
    // decide the outcome.
    if (!conditions.sandboxOff && conditions.plainIds && !conditions.root)
        conditions.userNamespaces = userNamespacesWork();
    return conditions;
}

bool WebEngineSandbox::userNamespacesWork()
{
    // Everything the child needs is made before the fork: after it, only
    // system calls.
    char uidMap[64];
    char gidMap[64];
    // Maps the id to itself for one id, e.g. uid 1000 gives "1000 1000 1\n".
    const int uidLength = std::snprintf(uidMap, sizeof uidMap, "%u %u 1\n", unsigned(::getuid()), unsigned(::getuid()));
    const int gidLength = std::snprintf(gidMap, sizeof gidMap, "%u %u 1\n", unsigned(::getgid()), unsigned(::getgid()));
    if (uidLength <= 0 || gidLength <= 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // An unprivileged process must deny setgroups before it writes gid_map, so this order is
        // required. The PID and network namespaces are made inside the new user namespace, and the
        // child reports through its exit code with _exit.
        const bool ok = ::unshare(CLONE_NEWUSER) == 0 && writeFile("/proc/self/setgroups", "deny", 4)
            && writeFile("/proc/self/uid_map", uidMap, size_t(uidLength))
            && writeFile("/proc/self/gid_map", gidMap, size_t(gidLength))
            && ::unshare(CLONE_NEWPID | CLONE_NEWNET) == 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    pid_t waited;
    // Retries only when a signal interrupts the wait.
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // Only a normal exit with code 0 counts; a child ended by a signal, or a failed wait, gives
    // false.
    return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace ostrel
