#pragma once

#include <QByteArray>
#include <QString>

namespace ostrel {

// The command-line relay "ostrel --agent-request": reads one request from
// standard input (at most 1 MiB, in 16 KiB pieces), sends it to the running
// application, prints the reply and a line feed, and exits 0 only for a reply
// object whose "ok" is true. Every failure prints one fixed JSON line.
class AgentClient {
public:
    static constexpr qsizetype readPiece = 16'384;
    static const QByteArray failureLine; // with its line feed

    // Runs the relay on the given descriptors against the server in
    // `directory`; returns the process exit status. Writes nothing to stderr.
    static int run(int inputFd, int outputFd, const QString &directory);

    AgentClient() = delete;
};

} // namespace ostrel
