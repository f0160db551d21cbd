// The one executable. The first argument picks the mode: the OCR worker child,
// the agent command-line relay, the screen-capture overlay child, or the
// application itself (with the self-check suite for "--smoke-test <dir>").

#include "app/selfcheck/SelfCheckLauncher.h"
#include "app/shell/application/Application.h"
#include "app/views/captureoverlay/CaptureOverlay.h"
#include "core/agent/AgentClient.h"
#include "core/agent/AgentSocket.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The OCR child: the text engine is a module of its own
// (lib/ostrel/ostrel-ocr.so beside bin/), loaded only here, so the application
// process never maps it. Without the module the child still answers, with a
// failure.
int runOcrWorker()
{
    // Whatever goes wrong, the child must not leave screen contents in a core file.
    const struct rlimit noCore {
        0, 0
    };
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_DUMPABLE, 0);

    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length > 0) {
        std::string path(self, size_t(length));
        path = path.substr(0, path.rfind('/')) + "/../lib/ostrel/ostrel-ocr.so";
        if (void *module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            using Run = int (*)();
            if (auto run = reinterpret_cast<Run>(::dlsym(module, "ostrel_ocr_worker_run")))
                return run();
        }
    }
    static const char reply[] = "{\"failure\":\"recognitionFailed\"}";
    return ::write(STDOUT_FILENO, reply, sizeof(reply) - 1) == ssize_t(sizeof(reply) - 1) ? 0 : 1;
}

int runAgentRequest()
{
    // A closed standard output must end the relay with an error, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    return ostrel::AgentClient::run(STDIN_FILENO, STDOUT_FILENO, ostrel::AgentSocket::directory());
}

} // namespace

int main(int argc, char **argv)
{
    // Only the first argument is examined; the client modes create no
    // application object and need no display.
    if (argc > 1 && std::strcmp(argv[1], "--ocr-worker") == 0)
        return runOcrWorker();
    if (argc > 1 && std::strcmp(argv[1], "--agent-request") == 0)
        return runAgentRequest();
    if (argc > 1 && (std::strcmp(argv[1], "--capture-selection") == 0 || std::strcmp(argv[1], "--capture-color") == 0))
        return ostrel::runCaptureOverlay(argc, argv);
    return runApplication(argc, argv, ostrel::SelfCheckLauncher::hooks());
}
