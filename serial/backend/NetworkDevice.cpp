#include "serial/backend/NetworkDevice.h"

#include "serial/backend/Cancellation.h"
#include "serial/backend/Deadline.h"
#include "serial/backend/NetworkClaim.h"
#include "serial/backend/NetworkName.h"
#include "serial/backend/RateTolerance.h"
#include "serial/backend/Rfc2217Codec.h"
#include "serial/backend/Rfc2217Encode.h"
#include "serial/backend/TcpConnection.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace serial::backend {
namespace {

namespace r = serial::rfc2217;
using Clock = TcpConnection::Clock;

// A request and the server's reply take one round trip; a server that has
// not answered within this is not going to.
constexpr int kReplyLimitMs = 2000;
// Requests are a few bytes; the socket takes them at once unless the
// server stopped reading altogether.
constexpr int kRequestLimitMs = 1000;
// Data read while another thread waited for a reply, kept for the reader;
// beyond this the socket holds the rest.
constexpr std::size_t kPendingLimit = 65536;
// The requests that make up the line's settings, each answered by the server.
constexpr std::array<r::Command, 5> kLineCommands = {r::Command::SetBaudRate, r::Command::SetDataSize,
                                                     r::Command::SetParity, r::Command::SetStopSize,
                                                     r::Command::SetControl};
// One turn reads at most this from the socket: the read lock is held for
// as long as this many bytes take to parse, and no longer.
constexpr std::size_t kTurnBytes = 16384;
// Reading to drop what came (Discard, Close) ends after this many bytes
// from the socket, however fast the server sends.
constexpr std::size_t kDiscardLimit = 1 << 20;
// After this many turns in a row that brought Telnet commands alone, while
// more waits, the reader's next turn comes no sooner than kCommandPaceMs
// after the last, so a server sending nothing else cannot keep it busy. A
// turn with data, or one that finds the socket empty, ends this.
constexpr int kCommandTurnsBeforePace = 2;
constexpr int kCommandPaceMs = 20;

r::Parity WireParity(Parity parity)
{
    switch (parity) {
    case Parity::Odd: return r::Parity::Odd;
    case Parity::Even: return r::Parity::Even;
    case Parity::Mark: return r::Parity::Mark;
    case Parity::Space: return r::Parity::Space;
    case Parity::None: break;
    }
    return r::Parity::None;
}

r::StopSize WireStopSize(StopBits stopBits)
{
    switch (stopBits) {
    case StopBits::OneAndHalf: return r::StopSize::OneAndHalf;
    case StopBits::Two: return r::StopSize::Two;
    case StopBits::One: break;
    }
    return r::StopSize::One;
}

r::Control WireFlow(const LineSettings& s)
{
    if (s.rtsCtsFlow)
        return r::Control::FlowHardware;
    if (s.xonXoffOut || s.xonXoffIn)
        return r::Control::FlowXonXoff;
    return r::Control::FlowNone;
}

void Append(r::Bytes& out, const r::Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// How many of `data`'s bytes lie wholly within the first `wireBytes` bytes
// of its escaped form.
std::size_t DataBytesIn(const char* data, std::size_t size, std::size_t wireBytes)
{
    std::size_t wire = 0;
    std::size_t n = 0;
    for (; n < size; ++n) {
        const std::size_t need = static_cast<std::uint8_t>(data[n]) == r::telnet::kIac ? 2 : 1;
        if (wire + need > wireBytes)
            break;
        wire += need;
    }
    return n;
}

class NetworkDevice final : public Device {
public:
    NetworkDevice(NetworkName name, std::unique_ptr<NetworkClaim> claim, std::unique_ptr<NetworkClaim> peerClaim,
                  std::unique_ptr<TcpConnection> connection)
        : name_(std::move(name)),
          claim_(std::move(claim)),
          peerClaim_(std::move(peerClaim)),
          connection_(std::move(connection))
    {
    }

    ~NetworkDevice() override
    {
        if (claim_)
            Close(true);
    }

    // The opening negotiation: the server must take the COM-PORT-OPTION;
    // then modem and line changes are asked for, and the settings the
    // server's line has now are read, to be given back at Close.
    Error Start(Clock::time_point deadline)
    {
        if (!Telnet())
            return {};
        r::Bytes opening;
        {
            std::lock_guard lock(readMutex_);
            opening = codec_.Start();
        }
        if (const Error err = Send(opening, deadline))
            return err;
        const Error err = AwaitRead(
            [this] { return codec_.Local(r::telnet::kOptionComPort) != r::OptionState::Requested; }, deadline);
        if (err)
            return err;
        {
            std::lock_guard lock(readMutex_);
            if (codec_.Local(r::telnet::kOptionComPort) != r::OptionState::On)
                return ErrorOf(ErrorKind::Unsupported);
        }
        r::Bytes masks = r::SetModemStateMask(0xFF);
        Append(masks, r::SetLineStateMask(r::kLineBreak | r::kLineFraming | r::kLineParity | r::kLineOverrun));
        if (const Error err = Send(masks, deadline))
            return err;
        // A server that leaves a question unanswered still gives a usable
        // port: what did come is what Close gives back. One that answers
        // none would not answer the settings either: it is a port that does
        // not answer, and is found so now rather than at every Configure.
        const auto repliesBy = std::min(deadline, Clock::now() + std::chrono::milliseconds(kReplyLimitMs));
        AwaitReplies(kLineCommands, [](r::Command c) { return r::RequestCurrent(c); }, repliesBy);
        std::lock_guard lock(readMutex_);
        const auto answered = [this](r::Command c) { return codec_.Replies(c) > 0; };
        if (std::none_of(kLineCommands.begin(), kLineCommands.end(), answered))
            return ErrorOf(ErrorKind::TimedOut);
        found_ = codec_.Settings();
        return {};
    }

    Error Read(char* buffer, std::size_t capacity, std::size_t* count) override
    {
        *count = 0;
        Error err;
        {
            std::lock_guard lock(readMutex_);
            if (pending_.empty())
                err = PumpTurnLocked(capacity);
            *count = std::min(capacity, pending_.size());
            if (*count > 0)
                std::memcpy(buffer, pending_.data(), *count);
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(*count));
            if (*count == 0 && connection_->Gone())
                gone_ = true;
        }
        SendAnswersIfFree();
        return *count > 0 ? Error{} : err;
    }

    // Gone once Read has said so: the end of the connection may be seen
    // first by another call that reads the socket, and the reader must still
    // take what came before it and report it.
    bool Gone() const override { return gone_; }

    // Telnet commands alone keep the socket readable with nothing for the
    // reader: while they flood, the wait lets kCommandPaceMs pass since the
    // last turn before it watches the socket again (a Wake still ends it).
    WaitResult WaitReadable(int limitMs, bool wantInput) override
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(limitMs, 0));
        if (wantInput) {
            if (gone_)
                return WaitResult::Gone;
            Clock::time_point resume;
            {
                std::lock_guard lock(readMutex_);
                if (!pending_.empty() || connection_->Gone())
                    return WaitResult::Readable;
                resume = commandTurns_ >= kCommandTurnsBeforePace
                             ? lastTurn_ + std::chrono::milliseconds(kCommandPaceMs)
                             : Clock::time_point::min();
            }
            if (Clock::now() < resume && connection_->WaitInput(0)) {
                const auto until = std::min(resume, deadline);
                if (connection_->Wait(RemainingMs(until), false) == TcpConnection::Ready::Woken)
                    return WaitResult::Woken;
                if (until == deadline)
                    return WaitResult::TimedOut;
            }
        }
        switch (connection_->Wait(RemainingMs(deadline), wantInput)) {
        case TcpConnection::Ready::Readable: return WaitResult::Readable;
        case TcpConnection::Ready::Woken: return WaitResult::Woken;
        case TcpConnection::Ready::TimedOut: break;
        }
        return WaitResult::TimedOut;
    }

    void Wake() override { connection_->Wake(); }

    // Raw TCP has no line to set: the settings have no effect and that is
    // no error.
    Error Configure(const LineSettings& s) override
    {
        if (s.baud <= 0)
            return ErrorOf(ErrorKind::Invalid);
        if (!Telnet())
            return {};
        const auto dataBits = static_cast<std::uint8_t>(s.dataBits >= 5 && s.dataBits <= 8 ? s.dataBits : 8);
        const auto request = [&](r::Command c) {
            switch (c) {
            case r::Command::SetBaudRate: return r::SetBaudRate(static_cast<std::uint32_t>(s.baud));
            case r::Command::SetDataSize: return r::SetDataSize(dataBits);
            case r::Command::SetParity: return r::SetParity(WireParity(s.parity));
            case r::Command::SetStopSize: return r::SetStopSize(WireStopSize(s.stopBits));
            default: return r::SetControl(WireFlow(s));
            }
        };
        std::uint64_t flowReplies = 0;
        {
            std::lock_guard lock(readMutex_);
            flowReplies = codec_.FlowReplies();
        }
        const auto deadline = Clock::now() + std::chrono::milliseconds(kReplyLimitMs);
        if (const Error err = AwaitReplies(kLineCommands, request, deadline))
            return err;
        // A late reply to an earlier DTR or RTS request answers SET-CONTROL too.
        if (const Error err = AwaitRead([&] { return codec_.FlowReplies() > flowReplies; }, deadline))
            return err;
        // Each reply names the value the server's line now uses. As for a
        // local driver: the rate may be rounded a little, the rest must be
        // what was asked.
        std::lock_guard lock(readMutex_);
        const r::ServerSettings& got = codec_.Settings();
        const bool asAsked = RateAccepted(s.baud, got.baudRate.value_or(0)) && got.dataSize == dataBits &&
                             got.parity == WireParity(s.parity) && got.stopSize == WireStopSize(s.stopBits) &&
                             got.flowControl == WireFlow(s);
        return asAsked ? Error{} : ErrorOf(ErrorKind::Invalid);
    }

    Error SetDtr(bool on) override { return Control(on ? r::Control::DtrOn : r::Control::DtrOff); }
    Error SetRts(bool on) override { return Control(on ? r::Control::RtsOn : r::Control::RtsOff); }

    // Notifications are read here too, so lines change without a reader
    // (the probes' link has none); data read on the way waits for Read.
    ModemLines ReadModemLines() override
    {
        std::uint8_t state = 0;
        bool woke = false;
        {
            std::lock_guard lock(readMutex_);
            const std::size_t before = pending_.size();
            PumpTurnLocked(raw_.size());
            woke = pending_.size() > before;
            state = codec_.ModemState().value_or(0);
        }
        if (woke)
            connection_->Wake();
        SendAnswersIfFree();
        return {(state & r::kModemCts) != 0, (state & r::kModemDsr) != 0, (state & r::kModemDcd) != 0,
                (state & r::kModemRi) != 0};
    }

    Error InputQueueCount(int* count) override
    {
        int unread = 0;
        const Error err = connection_->Unread(&unread);
        std::lock_guard lock(readMutex_);
        *count = static_cast<int>(pending_.size()) + unread;
        return err;
    }

    Error OutputQueueCount(int* count) override { return connection_->Unsent(count); }

    // The server is asked to purge its buffers; what is already on its way
    // here is read and dropped. Both within kRequestLimitMs.
    Error Discard(Queue queue) override
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(kRequestLimitMs);
        Error err;
        if (Telnet()) {
            const r::Purge purge = queue == Queue::Input    ? r::Purge::Receive
                                   : queue == Queue::Output ? r::Purge::Transmit
                                                            : r::Purge::Both;
            err = Send(r::PurgeData(purge), deadline);
        }
        if (queue != Queue::Output)
            DropInput(deadline);
        return err;
    }

    Error WriteWithin(const char* data, std::size_t size, std::int64_t limitMs, std::size_t* sent) override
    {
        *sent = 0;
        const auto deadline =
            limitMs < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(limitMs);
        r::Bytes wire;
        if (Telnet()) {
            r::AppendEscaped(wire, {reinterpret_cast<const std::uint8_t*>(data), size});
            // The server asked for a pause (FLOWCONTROL-SUSPEND).
            if (!WaitUntil([this] { return !codec_.SendingSuspended(); }, deadline))
                return ErrorOf(ErrorKind::TimedOut);
        } else {
            wire.assign(data, data + size);
        }
        std::size_t wireSent = 0;
        Error err;
        {
            std::lock_guard lock(sendMutex_);
            SendAnswersLocked(deadline);
            err = connection_->SendUntil(wire.data(), wire.size(), deadline, &wireSent);
            if (err.Is(ErrorKind::TimedOut) && Telnet())
                wireSent += CompleteEscape(wire, wireSent);
        }
        // Taken by the socket is not yet sent: wait until the server has
        // acknowledged it all, within the same limit.
        while (!err) {
            int unsent = 0;
            if (connection_->Unsent(&unsent) || unsent <= 0)
                break;
            if (Clock::now() >= deadline) {
                err = ErrorOf(ErrorKind::TimedOut);
                wireSent -= std::min<std::size_t>(wireSent, static_cast<std::size_t>(unsent));
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(RemainingMs(deadline), 5)));
        }
        *sent = Telnet() ? DataBytesIn(data, size, wireSent) : wireSent;
        return err;
    }

    std::optional<LineErrorCounters> ReadLineErrorCounters() override
    {
        if (!Telnet())
            return std::nullopt;
        std::lock_guard lock(readMutex_);
        const r::LineErrors& e = codec_.Errors();
        return LineErrorCounters{e.framing, e.overrun, e.parity, 0};
    }

    void Release() override
    {
        connection_->Close();
        claim_.reset();
        peerClaim_.reset();
    }

    // Within kRequestLimitMs: the requests that give the line back, then
    // reading what came.
    Error Close(bool dropModemLines) override
    {
        if (!claim_)
            return {};
        Error err;
        if (!connection_->Gone() && Telnet()) {
            const auto deadline = Clock::now() + std::chrono::milliseconds(kRequestLimitMs);
            r::Bytes requests = r::PurgeData(r::Purge::Both);
            if (dropModemLines) {
                Append(requests, r::SetControl(r::Control::RtsOff));
                Append(requests, r::SetControl(r::Control::DtrOff));
            }
            AppendFoundSettings(requests);
            err = Send(requests, deadline);
            // Unread input would make the close a reset, which may drop the
            // requests still on their way.
            DropInput(deadline);
        }
        Release();
        return err;
    }

private:
    bool Telnet() const { return name_.protocol == NetworkProtocol::Rfc2217; }

    // One turn: a single read of what the socket has, at most `capacity`
    // bytes and never more than raw_ holds, through the codec into pending_.
    // The read lock is held for one turn only, whatever the server sends;
    // callers with a deadline look at it between turns. *read counts the
    // bytes taken from the socket. Caller holds readMutex_.
    Error PumpTurnLocked(std::size_t capacity, std::size_t* read = nullptr)
    {
        capacity = std::min({capacity, raw_.size(), kPendingLimit - std::min(kPendingLimit, pending_.size())});
        std::size_t got = 0;
        if (capacity > 0) {
            if (const Error err = connection_->Receive(raw_.data(), capacity, &got))
                return err;
        }
        if (read)
            *read = got;
        if (got == 0) {
            commandTurns_ = 0;  // the socket is empty: no flood
            return {};
        }
        const std::size_t before = pending_.size();
        if (Telnet()) {
            r::Bytes answers;
            codec_.Feed({raw_.data(), got}, pending_, answers);
            if (!answers.empty()) {
                std::lock_guard lock(answersMutex_);
                Append(answers_, answers);
            }
        } else {
            pending_.insert(pending_.end(), raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(got));
        }
        commandTurns_ = pending_.size() > before ? 0 : commandTurns_ + 1;
        lastTurn_ = Clock::now();
        return {};
    }

    // Reads and drops what came, a turn at a time, until the socket is
    // empty, kDiscardLimit bytes were read or the deadline passed. The read
    // lock is let go between turns.
    void DropInput(Clock::time_point deadline)
    {
        std::size_t total = 0;
        for (;;) {
            std::size_t read = 0;
            {
                std::lock_guard lock(readMutex_);
                pending_.clear();
                const Error err = PumpTurnLocked(raw_.size(), &read);
                pending_.clear();
                if (err)
                    return;
            }
            total += read;
            if (read == 0 || total >= kDiscardLimit || Clock::now() >= deadline)
                return;
        }
    }

    // Reads until `done` holds (checked under readMutex_) or the deadline.
    // Data that comes meanwhile waits in pending_ for the reader, which is
    // woken for it.
    template <typename Done>
    Error AwaitRead(Done done, Clock::time_point deadline)
    {
        for (;;) {
            bool woke = false;
            {
                std::lock_guard lock(readMutex_);
                if (done())
                    return {};
                const std::size_t before = pending_.size();
                if (const Error err = PumpTurnLocked(raw_.size()))
                    return err;
                if (done())
                    return {};
                woke = pending_.size() > before;
            }
            if (woke)
                connection_->Wake();
            SendAnswersIfFree();
            if (CancelRequested())
                return ErrorOf(ErrorKind::Cancelled);
            if (Clock::now() >= deadline)
                return ErrorOf(ErrorKind::TimedOut);
            connection_->WaitInput(std::min(RemainingMs(deadline), kCancelCheckMs));
        }
    }

    template <typename Done>
    bool WaitUntil(Done done, Clock::time_point deadline)
    {
        return !AwaitRead(done, deadline);
    }

    // Sends one request per command, built by `request`, and waits until
    // the server has answered each.
    template <typename Request>
    Error AwaitReplies(const std::array<r::Command, 5>& commands, Request request, Clock::time_point deadline)
    {
        std::array<std::uint64_t, 5> targets{};
        r::Bytes requests;
        {
            std::lock_guard lock(readMutex_);
            for (std::size_t i = 0; i < commands.size(); ++i) {
                targets[i] = codec_.Replies(commands[i]) + 1;
                Append(requests, request(commands[i]));
            }
        }
        const auto sendBy = std::min(deadline, Clock::now() + std::chrono::milliseconds(kRequestLimitMs));
        if (const Error err = Send(requests, sendBy))
            return err;
        return AwaitRead(
            [&] {
                for (std::size_t i = 0; i < commands.size(); ++i)
                    if (codec_.Replies(commands[i]) < targets[i])
                        return false;
                return true;
            },
            deadline);
    }

    Error Control(r::Control control)
    {
        if (!Telnet())
            return {};
        return Send(r::SetControl(control), Clock::now() + std::chrono::milliseconds(kRequestLimitMs));
    }

    Error Send(const r::Bytes& bytes, Clock::time_point deadline)
    {
        std::lock_guard lock(sendMutex_);
        SendAnswersLocked(deadline);
        std::size_t sent = 0;
        return connection_->SendUntil(bytes.data(), bytes.size(), deadline, &sent);
    }

    // Negotiation answers go out before anything else is sent. Caller holds
    // sendMutex_.
    void SendAnswersLocked(Clock::time_point deadline)
    {
        r::Bytes answers;
        {
            std::lock_guard lock(answersMutex_);
            answers.swap(answers_);
        }
        std::size_t sent = 0;
        if (!answers.empty())
            connection_->SendUntil(answers.data(), answers.size(), deadline, &sent);
    }

    // The reader answers at once unless a writer holds the socket; the
    // writer then sends the answers before its next bytes.
    void SendAnswersIfFree()
    {
        std::unique_lock lock(sendMutex_, std::try_to_lock);
        if (lock.owns_lock())
            SendAnswersLocked(Clock::now() + std::chrono::milliseconds(kRequestLimitMs));
    }

    // A write cut off between the two bytes of a doubled FF would leave a
    // lone IAC that turns the next byte into a command: its second half
    // goes out too. Returns the bytes added.
    std::size_t CompleteEscape(const r::Bytes& wire, std::size_t sent)
    {
        std::size_t iacRun = 0;
        while (iacRun < sent && wire[sent - 1 - iacRun] == r::telnet::kIac)
            ++iacRun;
        if (iacRun % 2 == 0)
            return 0;
        const std::uint8_t iac = r::telnet::kIac;
        std::size_t extra = 0;
        connection_->SendUntil(&iac, 1, Clock::now() + std::chrono::milliseconds(kRequestLimitMs), &extra);
        return extra;
    }

    void AppendFoundSettings(r::Bytes& out) const
    {
        if (found_.baudRate && *found_.baudRate > 0)
            Append(out, r::SetBaudRate(*found_.baudRate));
        if (found_.dataSize)
            Append(out, r::SetDataSize(*found_.dataSize));
        if (found_.parity)
            Append(out, r::SetParity(*found_.parity));
        if (found_.stopSize)
            Append(out, r::SetStopSize(*found_.stopSize));
        if (found_.flowControl)
            Append(out, r::SetControl(*found_.flowControl));
    }

    NetworkName name_;
    std::unique_ptr<NetworkClaim> claim_;      // held from open to Release
    std::unique_ptr<NetworkClaim> peerClaim_;  // likewise
    std::unique_ptr<TcpConnection> connection_;

    mutable std::mutex readMutex_;  // codec_, pending_, raw_, commandTurns_, lastTurn_
    r::Rfc2217Codec codec_;
    r::Bytes pending_;
    std::array<std::uint8_t, kTurnBytes> raw_{};
    int commandTurns_ = 0;  // turns in a row that brought commands alone
    Clock::time_point lastTurn_;

    // Taken inside readMutex_ or sendMutex_, never the other way round, so
    // a sender never waits for the reader's turn.
    std::mutex answersMutex_;
    r::Bytes answers_;  // negotiation answers still to go out

    std::mutex sendMutex_;  // the sending side of the socket
    r::ServerSettings found_;
    std::atomic<bool> gone_{false};
};

}  // namespace

std::unique_ptr<Device> OpenNetworkDevice(const std::string& name, Error* error)
{
    const auto parsed = ParseNetworkName(name);
    if (!parsed) {
        *error = ErrorOf(ErrorKind::Absent);
        return nullptr;
    }
    // Claimed twice: by the name, so the same spelling is refused before it
    // connects, and by the address the connection reached, so any other
    // spelling of that server port (localhost, 127.0.0.1) is refused too.
    auto claim = NetworkClaim::Take("name " + parsed->Key());
    if (!claim) {
        *error = ErrorOf(ErrorKind::Busy);
        return nullptr;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(kNetworkOpenLimitMs);
    auto connection = TcpConnection::Connect(parsed->host, parsed->port, kNetworkOpenLimitMs, error);
    if (!connection)
        return nullptr;
    const std::string peer = connection->PeerKey();  // empty only for a connection already reset
    auto peerClaim = peer.empty() ? nullptr : NetworkClaim::Take("peer " + peer);
    if (!peer.empty() && !peerClaim) {
        *error = ErrorOf(ErrorKind::Busy);
        return nullptr;
    }
    auto device = std::make_unique<NetworkDevice>(*parsed, std::move(claim), std::move(peerClaim),
                                                  std::move(connection));
    if ((*error = device->Start(deadline))) {
        device->Release();
        return nullptr;
    }
    return device;
}

}  // namespace serial::backend
