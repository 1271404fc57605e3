// What an RFC 2217 server confirms of the line settings, against servers
// that confirm other values than asked, answer only the questions of the
// opening, or answer nothing: the port's Configure, its open, and both scale
// searches over a port-map entry that leads to such a server.
#include "serial/backend/NetworkDevice.h"
#include "serial/backend/Rfc2217Protocol.h"
#include "serial/backend/SerialBackend.h"
#include "terminal/probeforms/POSSCale.h"
#include "terminal/probeforms/Rendo_Rs232.h"
#include "tests/net/Rfc2217ReplyServer.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <ostream>

namespace {

using namespace serial::backend;
namespace r = serial::rfc2217;
using nettest::Bytes;
using nettest::Rfc2217ReplyServer;

// Room for a loaded machine under the sanitizers.
constexpr qint64 kMarginMs = 2500;
// A server that has not answered within this is taken for one that will not.
constexpr qint64 kReplyLimitMs = 2000;
// An attempt that ends on the server's replies, well below its limits.
constexpr qint64 kAttemptMs = 500;

// A server that confirms `reply` to `command` and the value asked for
// everything else.
Rfc2217ReplyServer::Answer ConfirmingBut(r::Command command, Bytes reply)
{
    return [command, reply](std::uint8_t asked, const Bytes& value) -> std::optional<Bytes> {
        if (!nettest::IsQuestion(value) && asked == static_cast<std::uint8_t>(command))
            return reply;
        return Rfc2217ReplyServer::Confirming(asked, value);
    };
}

TEST(ServerSettings, ConfigureFailsUnlessTheServerConfirmsTheLineAsAsked)
{
    const std::uint8_t hardwareFlow = static_cast<std::uint8_t>(r::Control::FlowHardware);
    const struct {
        const char* name;
        Rfc2217ReplyServer::Answer answer;
        int expected;
    } cases[] = {
        {"as asked", Rfc2217ReplyServer::Confirming, 0},
        {"rate rounded by 1 %", ConfirmingBut(r::Command::SetBaudRate, {0x00, 0x00, 0x25, 0xE0}), 0},  // 9696
        {"rate 10 % off", ConfirmingBut(r::Command::SetBaudRate, {0x00, 0x00, 0x29, 0x40}), EINVAL},  // 10560
        {"7 data bits", ConfirmingBut(r::Command::SetDataSize, {7}), EINVAL},
        {"even parity", ConfirmingBut(r::Command::SetParity, {static_cast<std::uint8_t>(r::Parity::Even)}), EINVAL},
        {"two stop bits", ConfirmingBut(r::Command::SetStopSize, {static_cast<std::uint8_t>(r::StopSize::Two)}),
         EINVAL},
        {"hardware flow control", ConfirmingBut(r::Command::SetControl, {hardwareFlow}), EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rfc2217ReplyServer server(c.answer);
        Error error{ErrorKind::Failed, -1};
        const auto device = OpenNetworkDevice(server.Name(), &error);
        ASSERT_TRUE(device) << SystemErrorText(error);
        LineSettings asked;  // 9600 8N1 without flow control
        asked.baud = 9600;
        EXPECT_EQ(device->Configure(asked).code, c.expected);
    }
}

TEST(ServerSettings, AServerThatAnswersNoQuestionIsAPortThatDoesNotAnswer)
{
    Rfc2217ReplyServer server(Rfc2217ReplyServer::Silent);
    Error error;
    QElapsedTimer timer;
    timer.start();
    const auto device = OpenNetworkDevice(server.Name(), &error);
    EXPECT_LT(timer.elapsed(), kReplyLimitMs + kMarginMs);
    EXPECT_FALSE(device);
    EXPECT_EQ(error.code, ETIMEDOUT);
}

struct SearchCase {
    const char* name;
    std::function<QByteArray()> search;
    int rates;
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

// On a port that cannot be set, neither probe sends a byte or shows a box,
// and the search moves on: a server that answers nothing is taken for an
// absent port (the presence check is its one connection), one that leaves
// the settings unanswered gets one attempt, one that confirms other
// settings gets one per rate, and is not taken for a scale although it
// echoes the request (which the text probe would count as an answer).
class ServerSettingsSearch : public testing::TestWithParam<SearchCase> {
protected:
    bool Map(const Rfc2217ReplyServer& server)
    {
        return env.MapPort("COM1", QString::fromStdString(server.Name()));
    }

    testsupport::IsolatedEnvironment env;
    testsupport::RecordingServices services;
};

TEST_P(ServerSettingsSearch, APortThatCannotBeSetIsPassedOverQuickly)
{
    const struct {
        const char* name;
        Rfc2217ReplyServer::Answer answer;
        int connections;
        qint64 limitMs;
    } servers[] = {
        {"answers nothing", Rfc2217ReplyServer::Silent, 1, kReplyLimitMs},
        {"answers the questions only", Rfc2217ReplyServer::QuestionsOnly, 2, kReplyLimitMs},
        {"confirms 7 data bits", ConfirmingBut(r::Command::SetDataSize, {7}), 1 + GetParam().rates,
         GetParam().rates * kAttemptMs},
    };
    for (const auto& s : servers) {
        SCOPED_TRACE(s.name);
        Rfc2217ReplyServer server(s.answer, true);
        ASSERT_TRUE(Map(server));
        QElapsedTimer timer;
        timer.start();
        EXPECT_TRUE(GetParam().search().isEmpty());
        EXPECT_LT(timer.elapsed(), s.limitMs + kMarginMs);
        EXPECT_EQ(server.Connections(), s.connections);
        EXPECT_TRUE(services.messages.isEmpty()) << services.messages.join('\n').toStdString();
        QFile::remove(QDir(env.PortsDir()).filePath("COM1"));
    }
}

const SearchCase kCases[] = {
    {"PosScale", [] { return probes::TFrmPosScale().SearchScalePort(); }, 12},
    {"TextScale", [] { return probes::TFrmRendoScale().SearchScalePort(); }, 6},
};

INSTANTIATE_TEST_SUITE_P(Probes, ServerSettingsSearch, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

}  // namespace
