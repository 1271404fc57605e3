/*
 * Runs a one-client Telnet server on a thread of its own that reads whatever arrives and, once
 * flooding, writes the flood whenever the socket takes more. Run accepts the client, agrees to its
 * options if told to, then works in poll turns of at most 50 ms. The caller steers it through the
 * atomics flooding_ and stop_, while the received bytes are shared under the mutex.
 */
#include "tests/net/TelnetFloodServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nettest {

namespace {

namespace telnet = serial::rfc2217::telnet;
constexpr std::uint8_t kNop = 241;
constexpr std::size_t kReceivedLimit = 65536;
constexpr int kTurnMs = 50;  // how soon the thread sees Stop

}  // namespace

std::vector<TelnetFlood> TelnetFloods()
{
    Bytes negotiation;
    for (int option = 0; option < 256; ++option) {
        if (option == telnet::kOptionBinary || option == telnet::kOptionSuppressGoAhead ||
            option == telnet::kOptionComPort)
            continue;
        // 253 options with four verbs of three bytes each make 3036 bytes for one repeat. The
        // three skipped options are those the client needs, which a WONT or DONT could withdraw.
        for (const std::uint8_t verb : {telnet::kWill, telnet::kWont, telnet::kDo, telnet::kDont})
            negotiation.insert(negotiation.end(), {telnet::kIac, verb, static_cast<std::uint8_t>(option)});
    }
    return {
        {"IAC NOP", {}, {telnet::kIac, kNop}},
        {"endless negotiation", {}, negotiation},
        {"subnegotiation without end", {telnet::kIac, telnet::kSb, telnet::kOptionComPort}, Bytes(64, 'x')},
    };
}

TelnetFloodServer::TelnetFloodServer(TelnetFlood flood, bool agree)
    : flood_(std::move(flood)), agree_(agree), flooding_(!agree)
{
    // Started in the body, when every member that Run uses has been initialised.
    thread_ = std::thread([this] { Run(); });
}

TelnetFloodServer::~TelnetFloodServer() { Stop(); }

void TelnetFloodServer::Stop()
{
    stop_ = true;
    // The destructor calls Stop again after an explicit one; the thread is then no longer joinable
    // and nothing happens.
    if (thread_.joinable())
        thread_.join();
}

Bytes TelnetFloodServer::Received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

void TelnetFloodServer::Run()
{
    threadId_ = gettid();
    int fd = -1;
    while (fd < 0 && !stop_)
        fd = listener_.Accept(kTurnMs);
    if (fd < 0)
        return;
    // A blocking send of a large block could hang on a client that does not read, and the thread
    // would not see Stop.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (agree_)
        SendAll(fd, AgreeingOptions());

    // Whole repeats, so sending on from any offset keeps the pattern.
    Bytes block;
    // The negotiation's 3036 bytes, for example, go in 22 times, which makes 66792.
    while (block.size() < 65536)
        block.insert(block.end(), flood_.repeat.begin(), flood_.repeat.end());
    std::size_t prefixSent = 0;
    std::size_t offset = 0;
    bool open = true;
    while (!stop_) {
        if (!open) {  // the client is gone: wait for Stop
            // Polling a closed connection would return at once each time and spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(kTurnMs));
            continue;
        }
        const bool flooding = flooding_;
        // POLLOUT is asked for only while flooding; an idle socket is nearly always writable and
        // would end every poll at once.
        pollfd p{fd, static_cast<short>(POLLIN | (flooding ? POLLOUT : 0)), 0};
        if (poll(&p, 1, kTurnMs) <= 0)
            continue;
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            std::uint8_t buffer[4096];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                open = false;
                continue;
            }
            if (n > 0) {
                {
                    std::lock_guard lock(mutex_);
                    // The stored size never exceeds the limit, so the subtraction cannot wrap.
                    // Bytes beyond it are read and dropped, which keeps the client's sends from
                    // stalling.
                    const std::size_t keep = std::min(static_cast<std::size_t>(n), kReceivedLimit - received_.size());
                    received_.insert(received_.end(), buffer, buffer + keep);
                }
                if (!flooding)
                    AnswerRequests(fd, buffer, static_cast<std::size_t>(n));
            }
        }
        if (flooding && (p.revents & POLLOUT)) {
            ssize_t n = 0;
            if (prefixSent < flood_.prefix.size()) {
                n = send(fd, flood_.prefix.data() + prefixSent, flood_.prefix.size() - prefixSent, MSG_NOSIGNAL);
                prefixSent += static_cast<std::size_t>(std::max<ssize_t>(n, 0));
            } else {
                n = send(fd, block.data() + offset, block.size() - offset, MSG_NOSIGNAL);
                // A failed send counts as 0 and leaves the offset alone; a partial one resumes
                // where it stopped, wrapping at the end of the block.
                offset = (offset + static_cast<std::size_t>(std::max<ssize_t>(n, 0))) % block.size();
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                open = false;
        }
    }
}

// Each COM-PORT-OPTION request is answered with its code plus 100 and the
// value it carried, a question with the line's value: a server that does
// what it is asked.
void TelnetFloodServer::AnswerRequests(int fd, const std::uint8_t* bytes, std::size_t size)
{
    requests_.Feed(bytes, size, [fd](std::uint8_t command, const Bytes& value) {
        SendAll(fd, ComPortReply(command, IsQuestion(value) ? LineNow(command, value) : value));
    });
}

}  // namespace nettest
