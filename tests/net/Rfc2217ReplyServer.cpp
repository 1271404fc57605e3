/*
 * Serves RFC 2217 clients from one background thread. For each connection Run() sends the agreed
 * options, then feeds received bytes to a ComPortRequestReader, which passes requests to answer_
 * and collects the plain data for the echo. The destructor sets stop_ and joins; both loops look
 * at that flag after each wait of at most kTurnMs.
 */
#include "tests/net/Rfc2217ReplyServer.h"

#include "serial/backend/Rfc2217Encode.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

namespace nettest {

namespace {

constexpr int kTurnMs = 50;  // how soon the thread sees the end

}  // namespace

Rfc2217ReplyServer::Rfc2217ReplyServer(Answer answer, bool echo) : answer_(std::move(answer)), echo_(echo)
{
    // Started in the body, when the members that Run() uses are all built.
    thread_ = std::thread([this] { Run(); });
}

Rfc2217ReplyServer::~Rfc2217ReplyServer()
{
    stop_ = true;
    thread_.join();
}

std::optional<Bytes> Rfc2217ReplyServer::Confirming(std::uint8_t command, const Bytes& value)
{
    // A setting is confirmed with its own value; only a question needs the line's current one.
    return IsQuestion(value) ? LineNow(command, value) : value;
}

std::optional<Bytes> Rfc2217ReplyServer::QuestionsOnly(std::uint8_t command, const Bytes& value)
{
    if (!IsQuestion(value))
        return std::nullopt;
    return LineNow(command, value);
}

void Rfc2217ReplyServer::Run()
{
    while (!stop_) {
        const int fd = listener_.Accept(kTurnMs);
        if (fd < 0)
            continue;
        ++connections_;
        // Keeps recv from holding the thread if poll reported data that is gone.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        SendAll(fd, AgreeingOptions());
        ComPortRequestReader requests;
        const auto reply = [&](std::uint8_t command, const Bytes& value) {
            if (const auto answer = answer_(command, value))
                SendAll(fd, ComPortReply(command, *answer));
        };
        // Until the client leaves; the next Accept closes its socket.
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, kTurnMs) <= 0)
                continue;
            std::uint8_t buffer[4096];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                break;
            if (n <= 0)
                continue;
            Bytes data;
            requests.Feed(buffer, static_cast<std::size_t>(n), reply, &data);
            if (echo_ && !data.empty()) {
                Bytes escaped;
                // An unescaped 0xFF would reach the client as a Telnet command.
                serial::rfc2217::AppendEscaped(escaped, data);
                SendAll(fd, escaped);
            }
        }
    }
}

}  // namespace nettest
