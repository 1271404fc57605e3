#pragma once
// The client side of a Telnet connection carrying a serial port: option
// negotiation and the incremental reader of what the server sends. The
// reader takes the stream in chunks split anywhere, gives the data bytes
// back unescaped and keeps the server's answers and notifications as state.
// Its memory is fixed: a subnegotiation longer than kMaxSubnegotiation is
// dropped, and each option is answered at most kAnswersPerOption times per
// direction, so no server can make it grow or talk without end.
#include "serial/backend/Rfc2217Protocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace serial::rfc2217 {

// The settings the server has confirmed (its replies to SET-*), as it
// reported them; a value never answered stays empty.
struct ServerSettings {
    std::optional<std::uint32_t> baudRate;
    std::optional<std::uint8_t> dataSize;
    std::optional<Parity> parity;
    std::optional<StopSize> stopSize;
    std::optional<Control> flowControl;
    std::optional<bool> breakOn;
    std::optional<bool> dtr;
    std::optional<bool> rts;
    std::optional<std::uint8_t> lineStateMask;
    std::optional<std::uint8_t> modemStateMask;
    bool operator==(const ServerSettings&) const = default;
};

// Line errors counted from NOTIFY-LINESTATE, one per notification that
// carries the bit.
struct LineErrors {
    std::uint64_t overrun = 0;
    std::uint64_t parity = 0;
    std::uint64_t framing = 0;
    std::uint64_t breaks = 0;
    std::uint64_t timeouts = 0;
    bool operator==(const LineErrors&) const = default;
};

enum class OptionState : std::uint8_t { Off, Requested, On };

// What a call to Feed changed; bits of its result.
enum Change : unsigned {
    kChangeNone = 0,
    kChangeNegotiation = 1u << 0,
    kChangeSettings = 1u << 1,
    kChangeModemState = 1u << 2,
    kChangeLineState = 1u << 3,
    kChangeFlow = 1u << 4,
};

class Rfc2217Codec {
public:
    static constexpr std::size_t kMaxSubnegotiation = 64;
    static constexpr int kAnswersPerOption = 8;

    // The client's opening: WILL and DO BINARY, WILL and DO SUPPRESS-GO-AHEAD,
    // WILL COM-PORT-OPTION. Options the server already turned on are left out.
    Bytes Start();

    // Reads one chunk. Data bytes are appended to `data`, the answers the
    // negotiation calls for to `answers` (to be sent before further data).
    // Returns the Change bits of what the chunk altered.
    unsigned Feed(std::span<const std::uint8_t> chunk, Bytes& data, Bytes& answers);

    // Our side of an option (the server's DO/DONT) and the server's side
    // (its WILL/WONT).
    OptionState Local(std::uint8_t option) const { return local_[option].state; }
    OptionState Remote(std::uint8_t option) const { return remote_[option].state; }

    const ServerSettings& Settings() const { return settings_; }
    // How many replies to `command` (a SET-* request) were recorded so far;
    // a client waits for this to grow after a request. Not every server
    // answers every request (ser2net leaves the two masks unanswered).
    std::uint64_t Replies(Command command) const;
    // How many of the SET-CONTROL replies named a flow control: those to
    // DTR, RTS or break requests count for Replies(SetControl) too.
    std::uint64_t FlowReplies() const { return flowReplies_; }
    // The last NOTIFY-MODEMSTATE, if any (kModem* bits).
    std::optional<std::uint8_t> ModemState() const { return modemState_; }
    std::optional<std::uint8_t> LineState() const { return lineState_; }
    const LineErrors& Errors() const { return errors_; }
    // Set by FLOWCONTROL-SUSPEND, cleared by FLOWCONTROL-RESUME: the server
    // asks for no data until then.
    bool SendingSuspended() const { return suspended_; }

private:
    enum class Phase : std::uint8_t { Data, Iac, Verb, Sub, SubIac };
    struct Option {
        OptionState state = OptionState::Off;
        std::uint8_t answers = 0;
    };

    unsigned Negotiate(std::uint8_t verb, std::uint8_t option, Bytes& answers);
    unsigned Settle(Option& side, bool enable, bool accepted, std::uint8_t yes, std::uint8_t no,
                    std::uint8_t option, Bytes& answers);
    unsigned EndSubnegotiation();
    unsigned ServerReply(std::uint8_t code, std::span<const std::uint8_t> value);
    unsigned ReplyToControl(std::uint8_t value);
    void Request(Option& side, std::uint8_t verb, std::uint8_t option, Bytes& out);

    Phase phase_ = Phase::Data;
    std::uint8_t verb_ = 0;
    std::array<std::uint8_t, kMaxSubnegotiation> sub_{};
    std::size_t subLength_ = 0;
    bool subOverlong_ = false;

    std::array<Option, 256> local_{};
    std::array<Option, 256> remote_{};

    ServerSettings settings_;
    std::array<std::uint64_t, 16> replies_{};
    std::uint64_t flowReplies_ = 0;
    std::optional<std::uint8_t> modemState_;
    std::optional<std::uint8_t> lineState_;
    LineErrors errors_;
    bool suspended_ = false;
};

}  // namespace serial::rfc2217
