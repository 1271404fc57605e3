/*
 * Decodes the Telnet byte stream from an RFC 2217 server and keeps what it reveals about the
 * remote line. Feed runs a state machine over the bytes: plain data goes to the caller, option
 * verbs go through Negotiate and Settle, and a completed subnegotiation goes through
 * EndSubnegotiation to ServerReply, which updates the settings, states and error counts. The codec
 * does no input or output itself; bytes to send are returned by Start or appended to `answers`.
 * Its state lives in members, so a command may be split across chunks at any byte. The returned
 * flags tell the caller which kinds of state were touched.
 */
#include "serial/backend/Rfc2217Codec.h"

#include <tuple>

namespace serial::rfc2217 {

namespace {

// What this client agrees to: transparent 8-bit data both ways without
// go-aheads, and the COM-PORT-OPTION on its own side. Everything else
// (ECHO included: a server echo would mix with the device's bytes) is
// refused.
bool AcceptLocal(std::uint8_t option)
{
    return option == telnet::kOptionBinary || option == telnet::kOptionSuppressGoAhead ||
           option == telnet::kOptionComPort;
}

bool AcceptRemote(std::uint8_t option)
{
    return option == telnet::kOptionBinary || option == telnet::kOptionSuppressGoAhead;
}

// Nothing means the value belongs to neither of the two, which lets ReplyToControl try one pair
// after another.
std::optional<bool> OnOff(std::uint8_t value, Control on, Control off)
{
    if (value == static_cast<std::uint8_t>(on))
        return true;
    if (value == static_cast<std::uint8_t>(off))
        return false;
    return std::nullopt;
}

}  // namespace

void Rfc2217Codec::Request(Option& side, std::uint8_t verb, std::uint8_t option, Bytes& out)
{
    // An option already requested or on is not asked for again, so calling Start a second time
    // adds no bytes for it.
    if (side.state != OptionState::Off)
        return;
    side.state = OptionState::Requested;
    out.insert(out.end(), {telnet::kIac, verb, option});
}

Bytes Rfc2217Codec::Start()
{
    Bytes out;
    // Each side of an option is tracked apart: WILL offers what this client does (local_), DO asks
    // the same of the server (remote_). The COM-PORT-OPTION is offered on the local side only.
    Request(local_[telnet::kOptionBinary], telnet::kWill, telnet::kOptionBinary, out);
    Request(remote_[telnet::kOptionBinary], telnet::kDo, telnet::kOptionBinary, out);
    Request(local_[telnet::kOptionSuppressGoAhead], telnet::kWill, telnet::kOptionSuppressGoAhead, out);
    Request(remote_[telnet::kOptionSuppressGoAhead], telnet::kDo, telnet::kOptionSuppressGoAhead, out);
    Request(local_[telnet::kOptionComPort], telnet::kWill, telnet::kOptionComPort, out);
    return out;
}

unsigned Rfc2217Codec::Feed(std::span<const std::uint8_t> chunk, Bytes& data, Bytes& answers)
{
    unsigned changes = kChangeNone;
    for (const std::uint8_t b : chunk) {
        switch (phase_) {
        case Phase::Data:
            if (b == telnet::kIac)
                phase_ = Phase::Iac;
            else
                data.push_back(b);
            continue;
        case Phase::Verb:
            // `b` is the option the stored verb applies to, so it takes any value, 255 included,
            // and is not read as an IAC.
            changes |= Negotiate(verb_, b, answers);
            phase_ = Phase::Data;
            continue;
        case Phase::Sub:
            if (b == telnet::kIac) {
                phase_ = Phase::SubIac;
                continue;
            }
            break;
        case Phase::SubIac:
            if (b == telnet::kSe) {
                changes |= EndSubnegotiation();
                phase_ = Phase::Data;
                continue;
            }
            // IAC IAC inside a subnegotiation stands for one data byte 255, so it falls through to
            // the store below; IAC SE has been handled above.
            if (b != telnet::kIac) {
                // IAC and a command before the SE: the subnegotiation was
                // cut short. Drop it and read the command.
                phase_ = Phase::Iac;
                // Leaves only the outer switch. As the phase is now Iac, the same byte goes on to
                // the command switch below and is not lost.
                break;
            }
            phase_ = Phase::Sub;
            break;
        case Phase::Iac:
            break;
        }

        if (phase_ == Phase::Sub) {
            // Bytes past the buffer are dropped but remembered, so that EndSubnegotiation ignores
            // the whole message instead of acting on a cut one.
            if (subLength_ < sub_.size())
                sub_[subLength_++] = b;
            else
                subOverlong_ = true;
            continue;
        }

        // The byte after an IAC outside a subnegotiation.
        switch (b) {
        // Outside a subnegotiation too, a doubled IAC is one data byte 255.
        case telnet::kIac:
            data.push_back(b);
            phase_ = Phase::Data;
            break;
        case telnet::kWill:
        case telnet::kWont:
        case telnet::kDo:
        case telnet::kDont:
            verb_ = b;
            phase_ = Phase::Verb;
            break;
        case telnet::kSb:
            // Also clears what a subnegotiation cut short by another command left behind.
            subLength_ = 0;
            subOverlong_ = false;
            phase_ = Phase::Sub;
            break;
        default:  // NOP, GA, DM, AYT and the rest mean nothing on a serial line
            phase_ = Phase::Data;
            break;
        }
    }
    return changes;
}

unsigned Rfc2217Codec::Negotiate(std::uint8_t verb, std::uint8_t option, Bytes& answers)
{
    switch (verb) {
    // WILL and WONT speak of the server's side and are answered with DO or DONT; DO and DONT speak
    // of ours and are answered with WILL or WONT.
    case telnet::kWill:
        return Settle(remote_[option], true, AcceptRemote(option), telnet::kDo, telnet::kDont, option, answers);
    case telnet::kWont:
        return Settle(remote_[option], false, false, telnet::kDo, telnet::kDont, option, answers);
    case telnet::kDo:
        return Settle(local_[option], true, AcceptLocal(option), telnet::kWill, telnet::kWont, option, answers);
    default:
        return Settle(local_[option], false, false, telnet::kWill, telnet::kWont, option, answers);
    }
}

// One side of one option moves as the server asks. An answer goes out only
// when the state changes or a request is refused, never to confirm what
// already holds, so two peers cannot answer each other forever; past the
// option's answer budget the server's command is ignored altogether.
unsigned Rfc2217Codec::Settle(Option& side, bool enable, bool accepted, std::uint8_t yes, std::uint8_t no,
                              std::uint8_t option, Bytes& answers)
{
    const OptionState target = enable ? OptionState::On : OptionState::Off;
    if (side.state == target)
        return kChangeNone;
    // No answer is sent here, since this is the reply itself, whether it agrees or declines.
    // `accepted` is not consulted: Start is what requests options, and it asks only for ones the
    // Accept functions allow.
    if (side.state == OptionState::Requested) {
        side.state = target;  // the server's answer to our request
        return kChangeNegotiation;
    }
    if (side.answers >= kAnswersPerOption)
        return kChangeNone;
    // Refusals use up the budget too. A refused option stays Off, so a server that keeps asking
    // would otherwise get an answer every time.
    ++side.answers;
    const bool refused = enable && !accepted;
    // Turning an option off is always agreed to with `no`; `yes` needs both a request to enable
    // and an acceptable option.
    answers.insert(answers.end(), {telnet::kIac, enable && accepted ? yes : no, option});
    if (refused)
        return kChangeNone;
    side.state = target;
    return kChangeNegotiation;
}

std::uint64_t Rfc2217Codec::Replies(Command command) const
{
    // Counts replies whose value was taken as a setting, even an unchanged one. Comparing the
    // count before and after a request therefore shows that an answer came. Notifications and
    // suspend or resume are not counted.
    const auto code = static_cast<std::size_t>(command);
    return code < replies_.size() ? replies_[code] : 0;
}

unsigned Rfc2217Codec::EndSubnegotiation()
{
    const std::size_t length = subLength_;
    const bool overlong = subOverlong_;
    subLength_ = 0;
    subOverlong_ = false;
    // Two bytes are the least that can be used: the option and the command code. The value after
    // them may be empty.
    if (overlong || length < 2 || sub_[0] != telnet::kOptionComPort)
        return kChangeNone;
    if (sub_[1] < kServerOffset)
        return kChangeNone;  // a request from the server: nothing this client reports
    // The server's codes are the client's plus kServerOffset; taking it off lets both directions
    // share the Command values.
    const auto code = static_cast<std::uint8_t>(sub_[1] - kServerOffset);
    const unsigned changes = ServerReply(code, std::span<const std::uint8_t>(sub_.data() + 2, length - 2));
    // A reply with a wrong length or a value out of range comes back without the settings flag and
    // so is not counted.
    if ((changes & kChangeSettings) && code < replies_.size())
        ++replies_[code];
    return changes;
}

unsigned Rfc2217Codec::ServerReply(std::uint8_t code, std::span<const std::uint8_t> value)
{
    if (code == static_cast<std::uint8_t>(Command::SetBaudRate)) {
        if (value.size() != 4)
            return kChangeNone;
        // The rate comes high byte first: 00 00 25 80 is 9600. The casts come before the shifts so
        // that a high first byte is not shifted into the sign bit of an int.
        settings_.baudRate = std::uint32_t(value[0]) << 24 | std::uint32_t(value[1]) << 16 |
                             std::uint32_t(value[2]) << 8 | std::uint32_t(value[3]);
        return kChangeSettings;
    }
    // Handled before the length check below because these commands are acted on whatever value
    // follows, even none.
    if (code == static_cast<std::uint8_t>(Command::FlowControlSuspend) ||
        code == static_cast<std::uint8_t>(Command::FlowControlResume)) {
        suspended_ = code == static_cast<std::uint8_t>(Command::FlowControlSuspend);
        return kChangeFlow;
    }
    // The remaining commands carry exactly one byte, so an empty value is turned away before
    // value[0] is read.
    if (value.size() != 1)
        return kChangeNone;
    const std::uint8_t v = value[0];
    switch (static_cast<Command>(code)) {
    case Command::SetDataSize:
        // Values outside the range leave the earlier setting as it was; the same holds for parity
        // and stop size below.
        if (v < 5 || v > 8)
            return kChangeNone;
        settings_.dataSize = v;
        return kChangeSettings;
    case Command::SetParity:
        if (v < 1 || v > 5)
            return kChangeNone;
        settings_.parity = static_cast<Parity>(v);
        return kChangeSettings;
    case Command::SetStopSize:
        if (v < 1 || v > 3)
            return kChangeNone;
        settings_.stopSize = static_cast<StopSize>(v);
        return kChangeSettings;
    case Command::SetControl:
        return ReplyToControl(v);
    case Command::NotifyLineState:
        lineState_ = v;
        // Each notification adds at most one to each counter, and one notification may raise
        // several when more than one bit is set.
        errors_.overrun += (v & kLineOverrun) ? 1 : 0;
        errors_.parity += (v & kLineParity) ? 1 : 0;
        errors_.framing += (v & kLineFraming) ? 1 : 0;
        errors_.breaks += (v & kLineBreak) ? 1 : 0;
        errors_.timeouts += (v & kLineTimeout) ? 1 : 0;
        return kChangeLineState;
    case Command::NotifyModemState:
        modemState_ = v;
        return kChangeModemState;
    case Command::SetLineStateMask:
        settings_.lineStateMask = v;
        return kChangeSettings;
    case Command::SetModemStateMask:
        settings_.modemStateMask = v;
        return kChangeSettings;
    default:
        return kChangeNone;
    }
}

unsigned Rfc2217Codec::ReplyToControl(std::uint8_t value)
{
    // Flow control, break, DTR and RTS all answer under the one SetControl code, so Replies cannot
    // tell them apart; flowReplies_ counts the flow control answers separately. The range test
    // relies on the Control values from FlowNone to FlowHardware being consecutive.
    if (value >= static_cast<std::uint8_t>(Control::FlowNone) &&
        value <= static_cast<std::uint8_t>(Control::FlowHardware)) {
        settings_.flowControl = static_cast<Control>(value);
        ++flowReplies_;
        return kChangeSettings;
    }
    // Each row pairs a settings field with its on and off values. The first row that knows the
    // value stores it; a value no row knows changes nothing.
    for (auto [field, on, off] : {std::tuple{&settings_.breakOn, Control::BreakOn, Control::BreakOff},
                                  std::tuple{&settings_.dtr, Control::DtrOn, Control::DtrOff},
                                  std::tuple{&settings_.rts, Control::RtsOn, Control::RtsOff}}) {
        if (const auto state = OnOff(value, on, off)) {
            *field = *state;
            return kChangeSettings;
        }
    }
    return kChangeNone;
}

}  // namespace serial::rfc2217
