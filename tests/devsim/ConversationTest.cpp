// The answering personalities, each played through a script of what the
// program sets and sends and what must come back.
#include "tests/devsim/SlaveEnd.h"
#include "tests/support/TestEnvironment.h"
#include "tools/devsim/Device.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using devsim::Line;
using devsim::PosScaleOptions;
using devsim::TextScaleOptions;

// Played in the order line, send, wait for arrival, read. Where expect is empty, an unwanted
// answer is not noticed in that step but by a later read or by the quiet check at the end.
struct Step {
    QByteArray send;
    QByteArray expect;  // read until this many bytes came; empty: read nothing here
    std::optional<Line> line = std::nullopt;  // set before sending
};

// make is a factory and not a finished object, because the table is shared and constant while each
// test hands a personality of its own to its Device.
struct Script {
    const char* name;
    std::function<std::unique_ptr<devsim::Personality>()> make;
    Line line;  // set first
    std::vector<Step> steps;
};

// Silence must hold at least this long; only used where nothing may come.
constexpr int kQuietMs = 300;

// fromHex skips characters that are not hex digits, so the spaces in the literals merely group the
// bytes.
QByteArray Hex(const char* text) { return QByteArray::fromHex(text); }

// The identity request and the replies of a scale whose identity is "AB"
// (41 42, XOR 03): intact K1 K2 = 03 00, damaged 03 01.
const QByteArray kRequest = Hex("C304 0001 01 C302");
const QByteArray kGood = Hex("C304 4142 0300 C302");
const QByteArray kBad = Hex("C304 4142 0301 C302");

// The identity is set here, after any change made through PosWith, so that kGood and kBad fit
// every row. The lambda keeps its own copy of the options, as o is gone when the factory runs.
std::function<std::unique_ptr<devsim::Personality>()> Pos(PosScaleOptions o)
{
    o.identity = "AB";
    return [o] { return devsim::MakePosScale(o); };
}

std::function<std::unique_ptr<devsim::Personality>()> Text(TextScaleOptions o)
{
    return [o] { return devsim::MakeTextScale(o); };
}

// Lets a table row state just the fields that differ from the defaults, inside the initializer.
PosScaleOptions PosWith(std::function<void(PosScaleOptions&)> change)
{
    PosScaleOptions o;
    change(o);
    return o;
}

TextScaleOptions TextWith(std::function<void(TextScaleOptions&)> change)
{
    TextScaleOptions o;
    change(o);
    return o;
}

const Line k9600 {9600};
const QByteArray kCommand = "r00E71,01\r";

// Rows use the constants above, which must stay defined before the table because globals of one
// file are initialized in order. Literals such as "\x02" "DC1 OK" are split since D, C and 1 are
// hex digits and would otherwise join the escape. Check bytes are the XOR of the data: 12 C3 02 34
// gives E7, and C3 00 gives C3, which is sent doubled so that it cannot be taken for the start of
// the closing C3 02.
const Script kScripts[] = {
    // Enquiry device: answers at any line settings.
    {"EnquiryAcksAndAnswersCommands", [] { return devsim::MakeEnquiry(); }, {300, 8, 'N', 2},
     {{"\x05", "\x06"}, {"\x11", "\x02" "DC1 OK\x03"}, {"\x05\x12", "\x06\x02" "DC2 OK\x03"}, {"A\r\n", ""}}},
    {"EnquiryNakVariant", [] { return devsim::MakeEnquiry(true, "one", "two"); }, k9600,
     {{"\x05", "\x15"}, {"\x11\x12", "\x02one\x03\x02two\x03"}}},

    // POS scale.
    {"PosAcksAndRepliesInOneWrite", Pos({}), k9600, {{kRequest, "\x06" + kGood}, {"\x06", ""}}},
    {"PosSilentAtAnotherRate", Pos({}), {4800}, {{kRequest, ""}}},
    {"PosSilentAtTwoStopBits", Pos({}), {9600, 8, 'N', 2}, {{kRequest, ""}}},
    {"PosNoiseAtWrongLine", Pos(PosWith([](auto& o) { o.wrongLineReply = Hex("FF00FE"); })), {4800},
     {{kRequest, Hex("FF00FE")}}},
    {"PosAsksForTheRequestAgain", Pos(PosWith([](auto& o) { o.handshake = 0x0F; })), k9600,
     {{kRequest, "\x0F"}, {kRequest, "\x06" + kGood}, {"\x06", ""}}},
    {"PosForeignHandshakeComesAlone", Pos(PosWith([](auto& o) { o.handshake = 0xC3; })), k9600,
     {{kRequest, "\xC3"}}},
    {"PosBadRepliesThenGood", Pos(PosWith([](auto& o) { o.badReplies = 2; })), k9600,
     {{kRequest, "\x06" + kBad}, {"\x0F" + kRequest, "\x06" + kBad}, {"\x0F" + kRequest, "\x06" + kGood},
      {"\x06", ""}}},
    {"PosSilentAfterHandshake", Pos(PosWith([](auto& o) { o.silentAfterHandshake = true; })), k9600,
     {{kRequest, "\x06"}}},
    {"PosDoubledCheckByte", Pos({}), k9600, {{Hex("C304 C300 C3C3 C302"), "\x06" + kGood}}},
    {"PosDataHoldingTheEndBytes", Pos({}), k9600, {{Hex("C304 12C30234 E7 C302"), "\x06" + kGood}}},
    {"PosFrameInPieces", Pos({}), k9600, {{Hex("C3"), ""}, {Hex("0400"), ""}, {Hex("0101C3"), ""}, {Hex("02"), "\x06" + kGood}}},
    {"PosFrameWithWrongCheckIgnored", Pos({}), k9600, {{Hex("C304 0001 02 C302"), ""}}},
    {"PosHalfFrameHeardAtWrongRateIsForgotten", Pos({}), {4800},
     {{Hex("C304 0001"), ""}, {Hex("01C302"), "", k9600}}},

    // Text-command scale.
    {"TextRepliesWithALine", Text({}), k9600, {{kCommand, "12345\r"}}},
    {"TextReplyWithoutCr", Text(TextWith([](auto& o) { o.mode = TextScaleOptions::Mode::ReplyWithoutCr; })), k9600,
     {{kCommand, "12345"}}},
    {"TextEchoes", Text(TextWith([](auto& o) { o.mode = TextScaleOptions::Mode::Echo; })), k9600,
     {{kCommand, kCommand}}},
    {"TextEchoSilentAtAnotherRate", Text(TextWith([](auto& o) { o.mode = TextScaleOptions::Mode::Echo; })),
     {4800}, {{kCommand, ""}}},
    {"TextSilentAtAnotherRate", Text({}), {19200}, {{kCommand, ""}}},
    {"TextSilentAtTwoStopBits", Text({}), {9600, 8, 'N', 2}, {{kCommand, ""}}},
    {"TextNoiseAtWrongLine", Text(TextWith([](auto& o) { o.wrongLineReply = "?\x80"; })), {2400},
     {{kCommand, "?\x80"}}},
    {"TextOwnRateAndReply", Text(TextWith([](auto& o) { o.baud = 2400; o.reply = "W:  96.08 g"; })), {2400},
     {{kCommand, "W:  96.08 g\r"}}},
    {"TextCommandInPieces", Text({}), k9600, {{"r00E7", ""}, {"1,01", ""}, {"\r", "12345\r"}}},
    {"TextTwoLinesTwoReplies", Text({}), k9600, {{"a\rb\r", "12345\r12345\r"}}},
};

// Names the case instead of dumping its bytes.
void PrintTo(const Script& script, std::ostream* out) { *out << script.name; }

class Conversation : public ::testing::TestWithParam<Script> {};

// Runs one row against a real pty: the device publishes COM3, and the test plays the program on
// the other side of the link.
TEST_P(Conversation, AnswersAsScripted)
{
    const Script& script = GetParam();
    testsupport::IsolatedEnvironment env;
    devsim::Device device(env.PortsDir(), "COM3", script.make());
    devsimtest::SlaveEnd slave(QDir(env.PortsDir()).filePath("COM3"));
    ASSERT_TRUE(slave.SetLine(script.line.baud, script.line.dataBits, script.line.parity, script.line.stopBits));
    int sent = 0;
    for (size_t i = 0; i < script.steps.size(); ++i) {
        const Step& step = script.steps[i];
        // The new settings must be in place before the bytes go out, since the personalities judge
        // a request by the line it arrives on. PosHalfFrameHeardAtWrongRateIsForgotten sends its
        // first half at 4800 and the rest at 9600.
        if (step.line) {
            ASSERT_TRUE(slave.SetLine(step.line->baud, step.line->dataBits, step.line->parity, step.line->stopBits));
        }
        ASSERT_TRUE(slave.Write(step.send));
        // Each step reaches the device as its own chunk.
        sent += step.send.size();
        // WaitReceived counts from the start of the test, hence the running total:
        // PosFrameInPieces waits for 1, 3, 6 and 7 bytes. Without the wait, two writes could merge
        // into one chunk and the split would go untested.
        ASSERT_TRUE(device.WaitReceived(sent, 2000)) << "step " << i;
        if (!step.expect.isEmpty()) {
            // Compared as spaced hex, so that a failure prints readable bytes even for control
            // characters.
            EXPECT_EQ(slave.ReadUntil(step.expect.size(), 2000).toHex(' '), step.expect.toHex(' ')) << "step " << i;
        }
    }
    // Catches late or surplus bytes and any answer to a step that expected none. It costs each row
    // the full quiet time, so a larger kQuietMs slows the whole suite.
    EXPECT_EQ(slave.ReadFor(kQuietMs).toHex(' '), QByteArray()) << "nothing more may come";
}

// The row's name becomes part of the test name, so it must be unique and made of letters, digits
// or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Personalities, Conversation, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
