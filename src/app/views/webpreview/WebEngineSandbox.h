#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace ostrel {

// Whether the web engine can start in this process. The engine's processes run
// in its sandbox, and where that sandbox cannot start the engine ends the whole
// process (as root: "Running as root without --no-sandbox is not supported";
// without user namespaces: "No usable sandbox!"). So the web-engine module is
// loaded only when these conditions allow it; otherwise the previews keep their
// plain stand-ins. The sandbox is never turned off on the user's behalf: only
// the user's own QTWEBENGINE_DISABLE_SANDBOX (set to anything) or "--no-sandbox"
// in QTWEBENGINE_CHROMIUM_FLAGS does.
namespace WebEngineSandbox {

struct Conditions {
    bool sandboxOff = false; // the user turned the engine's sandbox off
    bool plainIds = true; // real, effective and saved user ids agree, and so do the group ids
    bool root = false; // the user id is 0
    bool userNamespaces = true; // an unprivileged process may make user, PID and network namespaces
};

// Why the engine cannot start under these conditions (one sentence for the
// log), or nothing when it can.
std::optional<QString> obstacle(const Conditions &conditions);

// This process's conditions under `environment`. The namespace test runs (in a
// short-lived child process) only when the other conditions leave it deciding.
Conditions current(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// Whether a child of this process can make its own user namespace, map its ids
// there and make PID and network namespaces inside it, as the sandbox does.
bool userNamespacesWork();

} // namespace WebEngineSandbox
} // namespace ostrel
