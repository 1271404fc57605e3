// The Telnet / RFC 2217 client codec on byte streams alone: escaping both
// ways, the request encodings, the negotiation policy and its bounds, and
// the server's replies and notifications, whatever the chunk splits.
#include "serial/backend/Rfc2217Codec.h"
#include "serial/backend/Rfc2217Encode.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

using namespace serial::rfc2217;
using telnet::kDo;
using telnet::kDont;
using telnet::kIac;
using telnet::kSb;
using telnet::kSe;
using telnet::kWill;
using telnet::kWont;
constexpr std::uint8_t kBinary = telnet::kOptionBinary;
constexpr std::uint8_t kEcho = telnet::kOptionEcho;
constexpr std::uint8_t kSga = telnet::kOptionSuppressGoAhead;
constexpr std::uint8_t kComPort = telnet::kOptionComPort;

// Takes ints so that Telnet constants, characters and sums such as the command plus kServerOffset
// can stand in one list without a narrowing error; each value keeps only its low eight bits.
Bytes B(std::initializer_list<int> values)
{
    Bytes out;
    for (const int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// The left operand is a copy that is extended and returned, so neither argument changes and
// several parts can be chained into one stream.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A server reply: IAC SB COM-PORT-OPTION code+100 value IAC SE, value escaped.
Bytes Reply(Command command, const Bytes& value)
{
    // The frame bytes are written raw and only the value is escaped: a doubled IAC before SB or SE
    // would read as a data byte 0xFF and the subnegotiation would never begin or end.
    Bytes out = B({kIac, kSb, kComPort, static_cast<int>(command) + kServerOffset});
    AppendEscaped(out, value);
    return out + B({kIac, kSe});
}

// What the codec gave out over one or more Feed calls. Feed appends to data and answers, and the
// change flags it returns are joined with OR, so the result can be compared whatever the number of
// chunks.
struct Outcome {
    Bytes data;
    Bytes answers;
    unsigned changes = 0;
};

// Feeds `stream` cut at `cuts` (sorted positions).
Outcome FeedCut(Rfc2217Codec& codec, const Bytes& stream, std::initializer_list<std::size_t> cuts)
{
    Outcome out;
    std::size_t from = 0;
    // Feeds the bytes from the last cut up to `to`. The cuts must not descend, since the unsigned
    // difference would wrap; two equal cuts give an empty chunk, which the codec must accept as
    // well.
    auto feed = [&](std::size_t to) {
        out.changes |= codec.Feed(std::span(stream).subspan(from, to - from), out.data, out.answers);
        from = to;
    };
    for (const std::size_t cut : cuts)
        feed(cut);
    // The rest after the last cut; with no cuts this is the whole stream in one chunk.
    feed(stream.size());
    return out;
}

// The hardest split: every escape pair, command and subnegotiation is cut at each of its bytes, so
// the codec has to carry its state from call to call. The span points at the loop variable and
// holds only during that call.
Outcome FeedBytewise(Rfc2217Codec& codec, const Bytes& stream)
{
    Outcome out;
    for (const std::uint8_t b : stream)
        out.changes |= codec.Feed(std::span(&b, 1), out.data, out.answers);
    return out;
}

// Gives 261 bytes, of which five are 0xFF: one from the counting loop and four from the tail. The
// round trip test relies on that five.
Bytes AllByteValues()
{
    Bytes all;
    for (int v = 0; v < 256; ++v)
        all.push_back(static_cast<std::uint8_t>(v));
    return all + B({0xFF, 0xFF, 0xFF, 0x00, 0xFF});  // runs of IAC too
}

TEST(Rfc2217Escape, EveryByteValueRoundTripsAtEverySplit)
{
    const Bytes original = AllByteValues();
    Bytes wire;
    AppendEscaped(wire, original);
    ASSERT_EQ(wire.size(), original.size() + 5);  // one extra byte per 0xFF

    for (std::size_t cut = 0; cut <= wire.size(); ++cut) {
        // The three second cuts give an empty middle chunk, a middle chunk of one byte and a
        // middle chunk that runs to the end. The one-byte chunk can hold a single half of an
        // escaped 0xFF. At the end of the wire the minimum keeps the cut inside the stream.
        for (const std::size_t second : {cut, std::min(cut + 1, wire.size()), wire.size()}) {
            Rfc2217Codec codec;
            const Outcome out = FeedCut(codec, wire, {cut, second});
            ASSERT_EQ(out.data, original) << "cut at " << cut << " and " << second;
            ASSERT_TRUE(out.answers.empty());
            ASSERT_EQ(out.changes, kChangeNone);
        }
    }
    Rfc2217Codec codec;
    EXPECT_EQ(FeedBytewise(codec, wire).data, original);
}

TEST(Rfc2217Encode, EachRequestIsOneComPortSubnegotiation)
{
    // Frames the body as it stands, without escaping, so a row must spell out a doubled 0xFF
    // itself and the expected bytes do not depend on AppendEscaped.
    const auto sb = [](std::initializer_list<int> body) { return B({kIac, kSb, kComPort}) + B(body) + B({kIac, kSe}); };
    // A body is the command number and its value. Rates take four bytes, high byte first: 250000
    // is 0x0003D090 and gives 00 03 D0 90, while 0x0001FFFF grows to six bytes because both FF
    // bytes are doubled. Asking for a current setting sends zero in the full width of the value,
    // four bytes for the rate and one for parity or control.
    const struct {
        const char* what;
        Bytes built;
        Bytes expected;
    } cases[] = {
        {"2400 baud", SetBaudRate(2400), sb({1, 0x00, 0x00, 0x09, 0x60})},
        {"custom 250000 baud", SetBaudRate(250000), sb({1, 0x00, 0x03, 0xD0, 0x90})},
        {"rate with an FF byte escaped", SetBaudRate(0x0001FFFF), sb({1, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"7 data bits", SetDataSize(7), sb({2, 7})},
        {"parity none", SetParity(Parity::None), sb({3, 1})},
        {"parity even", SetParity(Parity::Even), sb({3, 3})},
        {"parity mark", SetParity(Parity::Mark), sb({3, 4})},
        {"parity space", SetParity(Parity::Space), sb({3, 5})},
        {"one stop bit", SetStopSize(StopSize::One), sb({4, 1})},
        {"two stop bits", SetStopSize(StopSize::Two), sb({4, 2})},
        {"one and a half stop bits", SetStopSize(StopSize::OneAndHalf), sb({4, 3})},
        {"no flow control", SetControl(Control::FlowNone), sb({5, 1})},
        {"XON/XOFF", SetControl(Control::FlowXonXoff), sb({5, 2})},
        {"hardware flow", SetControl(Control::FlowHardware), sb({5, 3})},
        {"break on", SetControl(Control::BreakOn), sb({5, 5})},
        {"break off", SetControl(Control::BreakOff), sb({5, 6})},
        {"DTR on", SetControl(Control::DtrOn), sb({5, 8})},
        {"DTR off", SetControl(Control::DtrOff), sb({5, 9})},
        {"RTS on", SetControl(Control::RtsOn), sb({5, 11})},
        {"RTS off", SetControl(Control::RtsOff), sb({5, 12})},
        {"line state mask", SetLineStateMask(0x1E), sb({10, 0x1E})},
        {"modem state mask FF escaped", SetModemStateMask(0xFF), sb({11, 0xFF, 0xFF})},
        {"purge receive", PurgeData(Purge::Receive), sb({12, 1})},
        {"purge transmit", PurgeData(Purge::Transmit), sb({12, 2})},
        {"purge both", PurgeData(Purge::Both), sb({12, 3})},
        {"current rate", RequestCurrent(Command::SetBaudRate), sb({1, 0, 0, 0, 0})},
        {"current parity", RequestCurrent(Command::SetParity), sb({3, 0})},
        {"current flow control", RequestCurrent(Command::SetControl), sb({5, 0})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.built, c.expected) << c.what;
}

TEST(Rfc2217Encode, ServerEchoOfEachRateIsReadBack)
{
    // The last two rates hold FF bytes, which arrive doubled, so the codec must undo the escaping
    // before it joins the four bytes into a number.
    for (const std::uint32_t rate : {50u, 2400u, 9600u, 56000u, 128000u, 250000u, 0x0001FFFFu, 0xFFFFFFFFu}) {
        // The server's reply is our request with 101 in place of 1.
        Bytes reply = SetBaudRate(rate);
        // Index 3 is the command byte, after IAC, SB and the option. The value bytes behind it
        // keep the escaping that the request gave them.
        reply[3] = static_cast<std::uint8_t>(reply[3] + kServerOffset);
        Rfc2217Codec codec;
        const Outcome out = FeedBytewise(codec, reply);
        EXPECT_TRUE(out.data.empty());
        EXPECT_EQ(codec.Settings().baudRate, rate);
    }
}

TEST(Rfc2217Negotiation, OpeningAsksForBinarySuppressGoAheadAndComPort)
{
    Rfc2217Codec codec;
    // COM-PORT-OPTION is only offered with WILL, while the other two options are asked for in both
    // directions.
    EXPECT_EQ(codec.Start(), B({kIac, kWill, kBinary, kIac, kDo, kBinary, kIac, kWill, kSga, kIac, kDo, kSga,
                                kIac, kWill, kComPort}));
    EXPECT_EQ(codec.Local(kComPort), OptionState::Requested);
    EXPECT_TRUE(codec.Start().empty()) << "nothing is asked twice";
}

TEST(Rfc2217Negotiation, AnswersFollowTheClientPolicy)
{
    // A server's opening as ser2net sends it.
    const Bytes serverOpening = B({kIac, kWill, kSga, kIac, kDo, kSga, kIac, kWill, kEcho, kIac, kDont, kEcho,
                                   kIac, kDo, kBinary, kIac, kWill, kBinary, kIac, kDo, kComPort});
    // The bytes from Start() are dropped below, so `answers` lists only what the server's bytes
    // provoke. In the second row nothing was requested before, so six of the seven commands get an
    // answer; DONT ECHO gets none because our ECHO is off already. In the row where the server
    // drops BINARY, its WILL settles our DO silently, the first WONT is answered with DONT, and
    // the second finds the option off.
    const struct {
        const char* what;
        bool started;  // Start() before the server's bytes
        Bytes server;
        Bytes answers;
    } cases[] = {
        {"server agrees to our requests: only its ECHO is refused", true, serverOpening,
         B({kIac, kDont, kEcho})},
        {"server speaks first: each wanted option agreed once", false, serverOpening,
         B({kIac, kDo, kSga, kIac, kWill, kSga, kIac, kDont, kEcho, kIac, kWill, kBinary, kIac, kDo, kBinary,
            kIac, kWill, kComPort})},
        {"unknown options refused both ways", true, B({kIac, kWill, 99, kIac, kDo, 24}),
         B({kIac, kDont, 99, kIac, kWont, 24})},
        {"refusal of our request needs no answer", true, B({kIac, kDont, kComPort, kIac, kWont, kBinary}), B({})},
        {"server drops an agreed option: acknowledged once", true,
         B({kIac, kWill, kBinary, kIac, kWont, kBinary, kIac, kWont, kBinary}), B({kIac, kDont, kBinary})},
        {"server asks us to stop an agreed option: acknowledged once", true,
         B({kIac, kDo, kSga, kIac, kDont, kSga, kIac, kDont, kSga}), B({kIac, kWont, kSga})},
        {"confirmation of what holds gets no answer", true,
         B({kIac, kDo, kBinary, kIac, kDo, kBinary, kIac, kDont, kEcho, kIac, kWont, kEcho}), B({})},
    };
    for (const auto& c : cases) {
        Rfc2217Codec codec;
        if (c.started)
            (void)codec.Start();
        EXPECT_EQ(FeedBytewise(codec, c.server).answers, c.answers) << c.what;
    }
}

TEST(Rfc2217Negotiation, StatesAfterTheServersAnswers)
{
    Rfc2217Codec codec;
    (void)codec.Start();
    Bytes data, answers;
    // DO and DONT speak of our side, read with Local(); WILL and WONT speak of the server's side,
    // read with Remote(). The server says nothing about our own SGA, so that one must stay
    // Requested while its WONT turns only the remote side off.
    const Bytes server = B({kIac, kDo, kComPort, kIac, kWill, kBinary, kIac, kDont, kBinary, kIac, kWont, kSga});
    EXPECT_EQ(codec.Feed(server, data, answers), kChangeNegotiation);
    EXPECT_EQ(codec.Local(kComPort), OptionState::On);
    EXPECT_EQ(codec.Remote(kBinary), OptionState::On);
    EXPECT_EQ(codec.Local(kBinary), OptionState::Off);
    EXPECT_EQ(codec.Remote(kSga), OptionState::Off);
    EXPECT_EQ(codec.Local(kSga), OptionState::Requested);
    EXPECT_TRUE(answers.empty());
}

TEST(Rfc2217Negotiation, EndlessNegotiationGetsBoundedAnswers)
{
    const struct {
        const char* what;
        Bytes round;
    } cases[] = {
        {"toggling an accepted option", B({kIac, kWill, kBinary, kIac, kWont, kBinary})},
        {"toggling our side", B({kIac, kDo, kSga, kIac, kDont, kSga})},
        {"repeating an unknown option", B({kIac, kWill, 77, kIac, kDo, 77})},
    };
    for (const auto& c : cases) {
        Rfc2217Codec codec;
        (void)codec.Start();
        Outcome total;
        // If each command that calls for an answer got one, 10000 rounds would draw about 60000
        // bytes, so a missing limit shows clearly. Each round returns a fresh Outcome, which is
        // why the answers are collected by hand.
        for (int i = 0; i < 10000; ++i) {
            const Outcome out = FeedCut(codec, c.round, {});
            total.answers.insert(total.answers.end(), out.answers.begin(), out.answers.end());
        }
        // Each side of the option answers at most its budget, 3 bytes each.
        EXPECT_LE(total.answers.size(), std::size_t(2 * 3 * Rfc2217Codec::kAnswersPerOption)) << c.what;
        // Without this check a codec that never answers would pass the upper bound.
        EXPECT_FALSE(total.answers.empty()) << c.what;
    }
}

TEST(Rfc2217Replies, ServerSettingsAndNotificationsAreRecorded)
{
    // The loop below declares its own codec, which hides this one, so this one is still fresh for
    // the suspend and resume check at the end.
    Rfc2217Codec codec;
    // Data bytes stand between the replies to show that neither swallows the other. The four
    // control values are hardware flow (3), DTR on (8), RTS off (12) and break on (5); each must
    // change its own setting and leave the others as they were.
    const Bytes stream = Reply(Command::SetBaudRate, B({0x00, 0x00, 0x09, 0x60})) + B({'a'}) +
                         Reply(Command::SetDataSize, B({7})) + Reply(Command::SetParity, B({4})) +
                         Reply(Command::SetStopSize, B({3})) + Reply(Command::SetControl, B({3})) +
                         Reply(Command::SetControl, B({8})) + Reply(Command::SetControl, B({12})) +
                         Reply(Command::SetControl, B({5})) + Reply(Command::SetLineStateMask, B({0x1E})) +
                         Reply(Command::SetModemStateMask, B({0xFF})) + B({'b', 0xFF, 0xFF}) +
                         Reply(Command::PurgeData, B({3})) + Reply(Command::NotifyModemState, B({0xB1})) +
                         Reply(Command::NotifyLineState, B({0x0E})) + Reply(Command::NotifyLineState, B({0x12})) +
                         Reply(Command::FlowControlSuspend, B({})) + B({'c'});
    ServerSettings expected;
    expected.baudRate = 2400;
    expected.dataSize = 7;
    expected.parity = Parity::Mark;
    expected.stopSize = StopSize::OneAndHalf;
    expected.flowControl = Control::FlowHardware;
    expected.dtr = true;
    expected.rts = false;
    expected.breakOn = true;
    expected.lineStateMask = 0x1E;
    expected.modemStateMask = 0xFF;
    // The two line states are 0x0E and 0x12. They share only the bit 0x02, so overrun counts
    // twice, while parity (0x04), framing (0x08) and break (0x10) count once each.
    LineErrors errors;
    errors.overrun = 2;
    errors.parity = 1;
    errors.framing = 1;
    errors.breaks = 1;

    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        // A new codec for each cut, as settings, counters and error totals would otherwise add up
        // from one pass to the next.
        Rfc2217Codec codec;
        const Outcome out = FeedCut(codec, stream, {cut});
        ASSERT_EQ(out.data, B({'a', 'b', 0xFF, 'c'})) << "cut at " << cut;
        ASSERT_TRUE(out.answers.empty());
        ASSERT_EQ(out.changes, kChangeSettings | kChangeModemState | kChangeLineState | kChangeFlow);
        ASSERT_EQ(codec.Settings(), expected) << "cut at " << cut;
        ASSERT_EQ(codec.ModemState(), 0xB1);
        // The line state holds the last notification only, whereas the error counts below add up
        // over both.
        ASSERT_EQ(codec.LineState(), 0x12);
        ASSERT_EQ(codec.Errors(), errors);
        ASSERT_TRUE(codec.SendingSuspended());
        ASSERT_EQ(codec.Replies(Command::SetBaudRate), 1u);
        // Values 3, 8, 12 and 5 all count as replies to SetControl, but only 3 is a flow setting,
        // hence the single flow reply on the next line.
        ASSERT_EQ(codec.Replies(Command::SetControl), 4u);
        ASSERT_EQ(codec.FlowReplies(), 1u) << "DTR, RTS and break replies name no flow control";
        ASSERT_EQ(codec.Replies(Command::SetModemStateMask), 1u);
        ASSERT_EQ(codec.Replies(Command::NotifyModemState), 0u) << "notifications are no replies";
        // The stream does contain a purge reply, yet it is expected to leave this count at zero.
        ASSERT_EQ(codec.Replies(Command::PurgeData), 0u);
    }
    Bytes data, answers;
    // Both commands come in one chunk, so the flow change is reported although the state ends
    // where it began; a caller has to read SendingSuspended() and cannot infer it from the flag.
    EXPECT_EQ(codec.Feed(Reply(Command::FlowControlSuspend, B({})) + Reply(Command::FlowControlResume, B({})),
                         data, answers),
              kChangeFlow);
    EXPECT_FALSE(codec.SendingSuspended());
}

TEST(Rfc2217Replies, MalformedSubnegotiationsAreDroppedAndTheStreamGoesOn)
{
    // Ten times the codec's limit, in a frame that carries the number of a modem state
    // notification. The filler 0x30 needs no escaping, so only the length is wrong.
    const Bytes overlong = [] {
        Bytes body = B({kIac, kSb, kComPort, 107});
        body.insert(body.end(), 10 * Rfc2217Codec::kMaxSubnegotiation, 0x30);
        return body + B({kIac, kSe});
    }();
    // A letter behind a bad frame shows that the codec is back in the data state. In the row cut
    // short by a command, IAC WILL 99 ends the open subnegotiation, its 0x10 is discarded instead
    // of being taken as a modem state, the WILL is still refused, and 'q' is data again.
    const struct {
        const char* what;
        Bytes stream;
        Bytes data;
        Bytes answers;
    } cases[] = {
        {"rate of three bytes", Reply(Command::SetBaudRate, B({0, 9, 0x60})) + B({'x'}), B({'x'}), B({})},
        {"parity value out of range", Reply(Command::SetParity, B({9})), B({}), B({})},
        {"data size out of range", Reply(Command::SetDataSize, B({9})), B({}), B({})},
        {"stop size zero", Reply(Command::SetStopSize, B({0})), B({}), B({})},
        {"control value unknown", Reply(Command::SetControl, B({30})), B({}), B({})},
        {"notification without its value", Reply(Command::NotifyModemState, B({})), B({}), B({})},
        {"notification with two values", Reply(Command::NotifyModemState, B({0x10, 0x10})), B({}), B({})},
        {"empty subnegotiation", B({kIac, kSb, kIac, kSe, 'y'}), B({'y'}), B({})},
        {"another option's subnegotiation", B({kIac, kSb, 24, 1, kIac, kSe, 'y'}), B({'y'}), B({})},
        {"a request from the server", B({kIac, kSb, kComPort, 7, 0x10, kIac, kSe}), B({}), B({})},
        {"overlong subnegotiation", overlong + B({'z'}), B({'z'}), B({})},
        {"cut short by a command", B({kIac, kSb, kComPort, 107, 0x10, kIac, kWill, 99, 'q'}), B({'q'}),
         B({kIac, kDont, 99})},
        {"SE outside a subnegotiation", B({'a', kIac, kSe, 'b'}), B({'a', 'b'}), B({})},
        {"other Telnet commands", B({'a', kIac, 241, kIac, 249, kIac, 246, 'b'}), B({'a', 'b'}), B({})},
    };
    for (const auto& c : cases) {
        Rfc2217Codec codec;
        const Outcome out = FeedBytewise(codec, c.stream);
        EXPECT_EQ(out.data, c.data) << c.what;
        EXPECT_EQ(out.answers, c.answers) << c.what;
        EXPECT_EQ(codec.Settings(), ServerSettings{}) << c.what;
        // The state is optional, so a notification that never came differs from one whose value is
        // zero.
        EXPECT_FALSE(codec.ModemState().has_value()) << c.what;
        // A rejected reply must not raise its command's count, so a raised count means that a
        // valid value was taken.
        for (int command = 0; command <= 12; ++command)
            EXPECT_EQ(codec.Replies(static_cast<Command>(command)), 0u) << c.what;
    }
}

TEST(Rfc2217Replies, TruncatedStreamWaitsForItsRest)
{
    const Bytes reply = Reply(Command::NotifyModemState, B({0x30}));
    // The reply is seven bytes long, so the cuts run from 1 to 6 and neither part is a whole
    // frame. At 6 only SE is missing, and still nothing may be reported.
    for (std::size_t cut = 1; cut < reply.size(); ++cut) {
        Rfc2217Codec codec;
        Bytes data, answers;
        EXPECT_EQ(codec.Feed(std::span(reply).first(cut), data, answers), kChangeNone);
        EXPECT_FALSE(codec.ModemState().has_value());
        EXPECT_EQ(codec.Feed(std::span(reply).subspan(cut), data, answers), kChangeModemState);
        EXPECT_EQ(codec.ModemState(), 0x30);
        EXPECT_TRUE(data.empty());
    }
}

}  // namespace
