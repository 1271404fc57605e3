/*
 * Joins a socket and the client codec into a blocking test client. ReadUntil() does all the
 * receiving: it feeds the codec, gathers data in data_ and sends the negotiation answers back at
 * once.
 */
#include "tests/net/Rfc2217TestClient.h"

#include "serial/backend/Rfc2217Encode.h"

#include <chrono>

namespace nettest {

using serial::rfc2217::OptionState;
namespace telnet = serial::rfc2217::telnet;

Rfc2217TestClient::Rfc2217TestClient(std::uint16_t port) : socket_(port)
{
    // A refusal also ends the Requested state, so the wait stops early and Ready() tells On from
    // Off.
    if (socket_.Send(codec_.Start()))
        ReadUntil([this] { return codec_.Local(telnet::kOptionComPort) != OptionState::Requested; }, 2000);
}

bool Rfc2217TestClient::Ready() const
{
    return socket_.Connected() && codec_.Local(telnet::kOptionComPort) == OptionState::On;
}

bool Rfc2217TestClient::SendData(const Bytes& data)
{
    Bytes wire;
    serial::rfc2217::AppendEscaped(wire, data);
    return socket_.Send(wire);
}

bool Rfc2217TestClient::ReadUntil(const std::function<bool()>& done, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested first, so one that already holds succeeds even with no time left or
    // a closed socket.
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || socket_.Closed())
            return false;
        Bytes answers;
        codec_.Feed(socket_.Receive(static_cast<int>(left.count())), data_, answers);
        if (!answers.empty() && !socket_.Send(answers))
            return false;
    }
    return true;
}

}  // namespace nettest
