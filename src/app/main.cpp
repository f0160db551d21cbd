// The one executable. The first argument picks the mode: the OCR worker child,
// the agent command-line relay, the screen-capture overlay child, or the
// application itself.

#include "app/shell/application/Application.h"
#include "app/views/captureoverlay/CaptureOverlay.h"
#include "core/agent/AgentClient.h"
#include "core/agent/AgentSocket.h"

#include <csignal>
#include <cstring>

#include <unistd.h>

namespace {

int runOcrWorker()
{
    static const char message[] = "ostrel --ocr-worker: text recognition is not available in this build\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, message, sizeof(message) - 1);
    return 1;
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
    return runApplication(argc, argv);
}
