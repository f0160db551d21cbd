// Feeds arbitrary bytes through a connected socket to the agent transport's
// frame reader, as a peer would send them, and the same bytes in uneven
// pieces to the server's incremental reader, which must agree with it.
#include "core/agent/AgentSocket.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ostrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    ::fcntl(pair[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    while (written < size) {
        const ssize_t put = ::send(pair[1], data + written, size - written, MSG_NOSIGNAL);
        if (put <= 0)
            break;
        written += static_cast<size_t>(put);
    }
    ::shutdown(pair[1], SHUT_WR);
    if (!AgentSocket::Detail::prepare(pair[0])) {
        ::close(pair[0]);
        ::close(pair[1]);
        return 0;
    }
    const std::uint64_t deadline = AgentSocket::nowNs() + 1'000'000'000ULL;
    auto payload = AgentSocket::Detail::receive(pair[0], deadline);

    AgentSocket::FrameReader reader;
    for (size_t at = 0, piece = 0; at < written && reader.wanted() > 0; ++piece) {
        const size_t step = std::min<size_t>(
            {size_t{1} + data[piece % size] % 13U, written - at, static_cast<size_t>(reader.wanted())});
        reader.append(reinterpret_cast<const char *>(data + at), static_cast<qsizetype>(step));
        at += step;
    }
    using Status = AgentSocket::FrameReader::Status;
    if (payload ? reader.status() != Status::complete || reader.payload() != *payload
                : (reader.status() == Status::complete
                   || (reader.status() == Status::invalid)
                       != (AgentSocket::failureOf(payload.error()) == AgentSocket::Failure::invalidMessage)))
        std::abort();
    if (payload) {
        // A payload is exactly what the prefix announced, and the prefix is in range.
        if (written < 4 || payload->isEmpty() || payload->size() > AgentSocket::maxPayload)
            std::abort();
        const auto announced = AgentSocket::Detail::payloadLength(reinterpret_cast<const char *>(data));
        if (!announced || static_cast<qsizetype>(*announced) != payload->size()
            || std::memcmp(payload->constData(), data + 4, static_cast<size_t>(payload->size())) != 0)
            std::abort();
        // And it frames back to the same bytes.
        auto framed = AgentSocket::Detail::frame(*payload);
        if (!framed || std::memcmp(framed->constData(), data, static_cast<size_t>(framed->size())) != 0)
            std::abort();
    }
    ::close(pair[0]);
    ::close(pair[1]);
    return 0;
}
