// The application's executable. The first argument picks the mode: the usage
// or the version, the OCR worker child (handed over to the worker executable
// beside this one), the agent command-line relay, the screen-capture overlay
// child, or the application itself (with the self-check suite for
// "--smoke-test <dir>").

#include "app/selfcheck/SelfCheckLauncher.h"
#include "app/shell/application/Application.h"
#include "app/views/captureoverlay/CaptureOverlay.h"
#include "core/agent/AgentClient.h"
#include "core/agent/AgentSocket.h"
#include "platform/recognition/OCRWorker.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <string>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr char usage[] = R"(Usage: ostrel [--settings | --permissions]
       ostrel --agent-request
       ostrel --smoke-test DIR [CHECK] [OPTION...]
       ostrel --help | --version

Ostrel keeps a clipboard history on an X11 desktop. Without arguments it starts
(one copy per user: a second start opens the running copy's menu and exits).

  --settings         start and open the settings window; when a copy already
                     runs, only its menu comes up (the settings are in that menu)
  --permissions      start and open the settings window on its permissions page;
                     when a copy already runs, only its menu comes up
  --agent-request    read one template request (JSON) on standard input, send it
                     to the running Ostrel and write its reply; needs no display
  --smoke-test DIR   run the self-check into DIR (the full run, or one CHECK):
                     --history-smoke-only, --agent-smoke-only,
                     --navigation-smoke-only, --permissions-smoke-only,
                     --visual-smoke-only
                     OPTION: --keep-open, --preview-url URL, --scroll-fixture URL,
                     --screen-test, --external-screen-test FILE,
                     --interactive-screen-test
  --help             show this text
  --version          show the version
)";

bool writeOut(const std::string &text)
{
    return ::write(STDOUT_FILENO, text.data(), text.size()) == ssize_t(text.size());
}

// The OCR child mode: the worker is an executable of its own beside this one
// (the application starts it directly); this mode replaces itself with it, on
// the same standard input and output. Without it the child still answers,
// with a failure.
int runOcrWorker(char **argv)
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
        path = path.substr(0, path.rfind('/') + 1) + ostrel::OCRWorker::workerExecutableName;
        argv[0] = path.data();
        ::execv(path.c_str(), argv);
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
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return writeOut(usage) ? 0 : 1;
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0)
        return writeOut(std::string("Ostrel " OSTREL_VERSION "\n")) ? 0 : 1;
    if (argc > 1 && std::strcmp(argv[1], "--ocr-worker") == 0)
        return runOcrWorker(argv);
    if (argc > 1 && std::strcmp(argv[1], "--agent-request") == 0)
        return runAgentRequest();
    if (argc > 1 && (std::strcmp(argv[1], "--capture-selection") == 0 || std::strcmp(argv[1], "--capture-color") == 0))
        return ostrel::runCaptureOverlay(argc, argv);
    return runApplication(argc, argv, ostrel::SelfCheckLauncher::hooks());
}
