/*
 * Plays the server's side of a telnet COM port session for tests. A reader takes the incoming
 * bytes apart into plain data and COM port requests, and separate helpers build the option offers
 * and replies and send them over a socket. The reader keeps its place between calls, so a request
 * may be cut anywhere; the helpers keep no state.
 */
#include "tests/net/ComPortRequests.h"

#include "serial/backend/Rfc2217Encode.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace nettest {

namespace {

namespace telnet = serial::rfc2217::telnet;
constexpr int kSendWaitMs = 50;
// Together with the wait above, about one second of waiting per SendAll call.
constexpr int kSendWaits = 20;

}  // namespace

// Requests are handed over during the call, in stream order; with a null data pointer the plain
// bytes are dropped.
void ComPortRequestReader::Feed(const std::uint8_t* bytes, std::size_t size, const OnRequest& onRequest,
                                Bytes* data)
{
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = bytes[i];
        switch (phase_) {
        case Phase::Data:
            if (b == telnet::kIac)
                phase_ = Phase::Iac;
            else if (data)
                data->push_back(b);
            break;
        case Phase::Iac:
            if (b == telnet::kIac) {
                if (data)
                    data->push_back(b);
                phase_ = Phase::Data;
            } else if (b == telnet::kSb) {
                sub_.clear();
                phase_ = Phase::Sub;
            } else {
                // Verbs from kWill to kDont are followed by an option byte, which the Verb phase
                // skips unanswered; other commands end here.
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
                // A doubled IAC inside a request stands for one value byte.
                sub_.push_back(b);
                phase_ = Phase::Sub;
                break;
            }
            // The size check guards sub_[1]; a request without a value passes empty bytes. Any
            // other ending discards what was gathered.
            if (b == telnet::kSe && sub_.size() >= 2 && sub_[0] == telnet::kOptionComPort)
                onRequest(sub_[1], Bytes(sub_.begin() + 2, sub_.end()));
            phase_ = Phase::Data;
            break;
        }
    }
}

void SendAll(int fd, const Bytes& bytes)
{
    std::size_t sent = 0;
    // Waits are counted over the whole call and not reset by progress; once they run out, the rest
    // stays unsent.
    for (int waits = 0; sent < bytes.size() && waits < kSendWaits;) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, kSendWaitMs);
        ++waits;
    }
}

Bytes AgreeingOptions()
{
    return {telnet::kIac, telnet::kDo,   telnet::kOptionBinary,          telnet::kIac, telnet::kWill,
            telnet::kOptionBinary,       telnet::kIac, telnet::kDo,      telnet::kOptionSuppressGoAhead,
            telnet::kIac, telnet::kWill, telnet::kOptionSuppressGoAhead, telnet::kIac, telnet::kDo,
            telnet::kOptionComPort};
}

// An empty value counts as a question too, as the loop finds nothing other than zero.
bool IsQuestion(const Bytes& value)
{
    for (const std::uint8_t v : value)
        if (v != 0)
            return false;
    return true;
}

Bytes LineNow(std::uint8_t command, const Bytes& question)
{
    using serial::rfc2217::Command;
    switch (static_cast<Command>(command)) {
    // Most significant byte first: 0x2580 is 9600.
    case Command::SetBaudRate: return {0x00, 0x00, 0x25, 0x80};
    case Command::SetDataSize: return {8};
    case Command::SetParity: return {static_cast<std::uint8_t>(serial::rfc2217::Parity::None)};
    case Command::SetStopSize: return {static_cast<std::uint8_t>(serial::rfc2217::StopSize::One)};
    case Command::SetControl: return {static_cast<std::uint8_t>(serial::rfc2217::Control::FlowNone)};
    default: return question;
    }
}

Bytes ComPortReply(std::uint8_t command, const Bytes& value)
{
    Bytes reply = {telnet::kIac, telnet::kSb, telnet::kOptionComPort,
                   static_cast<std::uint8_t>(command + serial::rfc2217::kServerOffset)};
    serial::rfc2217::AppendEscaped(reply, value);
    // Added after the escaping, since this IAC must stay single to close the reply.
    reply.insert(reply.end(), {telnet::kIac, telnet::kSe});
    return reply;
}

}  // namespace nettest
