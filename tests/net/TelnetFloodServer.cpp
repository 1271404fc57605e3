#include "tests/net/TelnetFloodServer.h"

#include "serial/backend/Rfc2217Encode.h"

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

// Writes all of `bytes` on the non-blocking socket within about a second.
void SendAll(int fd, const Bytes& bytes)
{
    std::size_t sent = 0;
    for (int waits = 0; sent < bytes.size() && waits < 20;) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, kTurnMs);
        ++waits;
    }
}

// The answer to a question (a request with value 0): the line is at 9600
// 8N1 without flow control.
Bytes LineNow(std::uint8_t command, const Bytes& question)
{
    using serial::rfc2217::Command;
    switch (static_cast<Command>(command)) {
    case Command::SetBaudRate: return {0x00, 0x00, 0x25, 0x80};
    case Command::SetDataSize: return {8};
    case Command::SetParity: return {static_cast<std::uint8_t>(serial::rfc2217::Parity::None)};
    case Command::SetStopSize: return {static_cast<std::uint8_t>(serial::rfc2217::StopSize::One)};
    case Command::SetControl: return {static_cast<std::uint8_t>(serial::rfc2217::Control::FlowNone)};
    default: return question;
    }
}

}  // namespace

std::vector<TelnetFlood> TelnetFloods()
{
    Bytes negotiation;
    for (int option = 0; option < 256; ++option) {
        if (option == telnet::kOptionBinary || option == telnet::kOptionSuppressGoAhead ||
            option == telnet::kOptionComPort)
            continue;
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
    thread_ = std::thread([this] { Run(); });
}

TelnetFloodServer::~TelnetFloodServer() { Stop(); }

void TelnetFloodServer::Stop()
{
    stop_ = true;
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
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (agree_)
        SendAll(fd, {telnet::kIac, telnet::kDo, telnet::kOptionBinary, telnet::kIac, telnet::kWill,
                     telnet::kOptionBinary, telnet::kIac, telnet::kDo, telnet::kOptionSuppressGoAhead, telnet::kIac,
                     telnet::kWill, telnet::kOptionSuppressGoAhead, telnet::kIac, telnet::kDo,
                     telnet::kOptionComPort});

    // Whole repeats, so sending on from any offset keeps the pattern.
    Bytes block;
    while (block.size() < 65536)
        block.insert(block.end(), flood_.repeat.begin(), flood_.repeat.end());
    std::size_t prefixSent = 0;
    std::size_t offset = 0;
    bool open = true;
    while (!stop_) {
        if (!open) {  // the client is gone: wait for Stop
            std::this_thread::sleep_for(std::chrono::milliseconds(kTurnMs));
            continue;
        }
        const bool flooding = flooding_;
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
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = bytes[i];
        switch (phase_) {
        case Phase::Data: phase_ = b == telnet::kIac ? Phase::Iac : Phase::Data; break;
        case Phase::Iac:
            if (b == telnet::kSb) {
                sub_.clear();
                phase_ = Phase::Sub;
            } else {
                phase_ = b >= telnet::kWill && b <= telnet::kDont ? Phase::Verb : Phase::Data;
            }
            break;
        case Phase::Verb: phase_ = Phase::Data; break;
        case Phase::Sub:
            if (b == telnet::kIac)
                phase_ = Phase::SubIac;
            else
                sub_.push_back(b);
            break;
        case Phase::SubIac:
            if (b == telnet::kIac) {
                sub_.push_back(b);
                phase_ = Phase::Sub;
                break;
            }
            if (b == telnet::kSe && sub_.size() >= 2 && sub_[0] == telnet::kOptionComPort) {
                const std::uint8_t command = sub_[1];
                Bytes value(sub_.begin() + 2, sub_.end());
                if (std::all_of(value.begin(), value.end(), [](std::uint8_t v) { return v == 0; }))
                    value = LineNow(command, value);
                Bytes reply = {telnet::kIac, telnet::kSb, telnet::kOptionComPort,
                               static_cast<std::uint8_t>(command + serial::rfc2217::kServerOffset)};
                serial::rfc2217::AppendEscaped(reply, value);
                reply.insert(reply.end(), {telnet::kIac, telnet::kSe});
                SendAll(fd, reply);
            }
            phase_ = Phase::Data;
            break;
        }
    }
}

}  // namespace nettest
