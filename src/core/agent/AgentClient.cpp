/*
 * Implements the command-line relay. It reads standard input into memory, refusing it once it
 * grows past AgentSocket::maxPayload, and passes it to AgentSocket::request against the given
 * directory. The reply is printed before it is checked. The exit status comes from the reply's
 * JSON "ok" field.
 */
#include "core/agent/AgentClient.h"

#include "core/agent/AgentSocket.h"
#include "core/common/StrictJsonReader.h"

#include <QJsonObject>

#include <cerrno>

#include <unistd.h>

namespace ostrel {

// A fixed line, so callers can always parse the relay's output even when no server answered.
const QByteArray AgentClient::failureLine
    = QByteArrayLiteral("{\"ok\":false,\"error\":\"connectionUnavailable\","
                        "\"help\":\"Start Ostrel and enable local template integration in AI settings.\"}\n");

namespace {

// Retries on EINTR and otherwise gives up silently on an error or a zero-byte write; the relay has
// nowhere else to report such failures.
void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        written += put;
    }
}

// Standard input up to the limit; nullopt when it is over the limit or unreadable.
std::optional<QByteArray> readInput(int fd)
{
    // The piece buffer lives on the stack at readPiece bytes. The size check runs after each
    // append, so input is refused as soon as it passes maxPayload, without reading the rest.
    QByteArray buffer;
    char piece[AgentClient::readPiece];
    for (;;) {
        const ssize_t got = ::read(fd, piece, sizeof(piece));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            return buffer;
        buffer.append(piece, got);
        if (buffer.size() > AgentSocket::maxPayload)
            return std::nullopt;
    }
}

} // namespace

int AgentClient::run(int inputFd, int outputFd, const QString &directory)
{
    // Empty input is returned as an empty buffer here; AgentSocket::request then refuses it as an
    // invalid message, which also ends in failureLine.
    const auto input = readInput(inputFd);
    if (!input) {
        writeAll(outputFd, failureLine);
        return 1;
    }
    const auto reply = AgentSocket::request(*input, directory);
    if (!reply) {
        writeAll(outputFd, failureLine);
        return 1;
    }
    // The raw reply is printed before it is parsed. A reply that is not strict JSON therefore
    // appears on the output followed by failureLine.
    writeAll(outputFd, *reply + '\n');
    const auto parsed = StrictJsonReader::parse(*reply);
    if (!parsed) {
        writeAll(outputFd, failureLine);
        return 1;
    }
    const QJsonValue ok = parsed->toObject().value(QStringLiteral("ok"));
    // A non-object reply yields an empty object from toObject(), so "ok" is undefined and the
    // status is 1; only a JSON true gives 0.
    return parsed->isObject() && ok.isBool() && ok.toBool() ? 0 : 1;
}

} // namespace ostrel
