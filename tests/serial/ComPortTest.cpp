#include "serial/ComPort.h"
#include "serial/SerialLink.h"
#include "tests/serial/SerialTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"
#include "tools/devsim/Device.h"
#include "tools/devsim/Personalities.h"

#include <QThread>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace serial;
using testsupport::MillisecondsOf;
using testsupport::PumpUntil;

namespace {

struct Event {
    QString what;
    bool on = false;
    bool operator==(const Event&) const = default;
};

class ComPortTest : public ::testing::Test {
protected:
    testsupport::IsolatedEnvironment env;
    testsupport::RecordingServices services;
    std::vector<Event> events;  // outlives the port, whose destructor still notifies
    QStringList errors;         // what the port raised from inside its notifications
    TComPort port;

    ComPortTest()
    {
        static const char* names[] = {"CTS", "DSR", "RLSD", "Ring", "Tx", "Rx"};
        port.OnAfterOpen = [this] { events.push_back({"open"}); };
        port.OnAfterClose = [this] { events.push_back({"close"}); };
        port.AddSignalListener([this](TLedSignal s, bool on) { events.push_back({names[s], on}); });
        QObject::connect(&port, &TComPort::ErrorRaised, [this](const QString& message) { errors << message; });
    }

    std::unique_ptr<devsim::Device> Device(const QString& com, std::unique_ptr<devsim::Personality> p)
    {
        return std::make_unique<devsim::Device>(env.PortsDir(), com, std::move(p));
    }

    // `com` as a loop:// line that keeps what is written and gives nothing back.
    std::shared_ptr<backend::LoopLine> SilentLine(const QString& com)
    {
        auto line = serialtest::MapLoop(env, com);
        line->SetAnswer(backend::LoopLine::Silent);
        return line;
    }

    QByteArray ReadAll(int count, int timeoutMs) { return serialtest::ReadAll(port, count, timeoutMs); }
};

TEST_F(ComPortTest, OpenAndCloseRunTheirNotificationsAndLamps)
{
    auto line = SilentLine("COM1");
    EXPECT_FALSE(port.Connected());
    port.OpenPort();
    EXPECT_TRUE(port.Connected());
    port.OpenPort();  // no effect when open
    port.ClosePort();
    port.ClosePort();  // no effect when closed
    EXPECT_FALSE(port.Connected());
    // Modem lines that are all off read as off, never as an error.
    const std::vector<Event> expected = {{"open"}, {"CTS", false}, {"DSR", false}, {"RLSD", false},
                                         {"CTS", false}, {"DSR", false}, {"RLSD", false}, {"close"}};
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(PortPresent("COM1"));  // released
}

TEST_F(ComPortTest, FailedOpensLeaveThePortClosedWithTheSystemErrorNumber)
{
    auto line = SilentLine("COM2");
    SerialLink holder;
    holder.OpenDevice("COM2");
    ASSERT_EQ(holder.LastErrorCode(), 0);

    struct Case { const char* name; const char* message; };
    const Case cases[] = {
        {"COM9", "Unable to open com port (win error code: 2)"},
        {"", "Unable to open com port (win error code: 2)"},
        {"COM2", "Unable to open com port (win error code: 11)"},  // held by another open
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port.SetPort(c.name);
        try {
            port.OpenPort();
            ADD_FAILURE() << "opened";
        } catch (const EComPort& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_FALSE(port.Connected());
    }
    EXPECT_TRUE(events.empty());
}

TEST_F(ComPortTest, OneReceiveNotificationPerArrivalAndNoneWhenNothingWaits)
{
    auto line = SilentLine("COM1");
    QList<QByteArray> chunks;
    port.OnRxChar = [&](int) { chunks << port.ReadText(port.WaitingCount()); };
    port.OpenPort();

    line->Send("AB");
    ASSERT_TRUE(PumpUntil([&] { return chunks.size() == 1; }, 3000));
    serialtest::Send(*line, QByteArray("\0\0", 2));  // dropped by the port: nothing arrives
    QThread::msleep(200);
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(chunks.size(), 1);
    serialtest::Send(*line, QByteArray("C\0D", 3));
    ASSERT_TRUE(PumpUntil([&] { return chunks.size() == 2; }, 3000));
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(chunks, (QList<QByteArray>{"AB", "CD"}));

    // The receive lamp lights before the handler and goes off once a read
    // has emptied the queue.
    std::vector<Event> rx;
    for (const Event& e : events)
        if (e.what == "Rx")
            rx.push_back(e);
    EXPECT_EQ(rx, (std::vector<Event>{{"Rx", true}, {"Rx", false}, {"Rx", true}, {"Rx", false}}));
}

TEST_F(ComPortTest, SubscribersGetEveryChunkTheHandlerReadsAndNoOtherRead)
{
    auto dev = Device("COM1", devsim::MakeSilent());
    std::vector<ReceivedChunk> published;
    port.SubscribeReceived([&](const ReceivedChunk& chunk) { published.push_back(chunk); });
    // A read made inside the lamp's pump, as another handler would, is not the handler's.
    port.AddSignalListener([&](TLedSignal s, bool on) {
        if (s == lsRx && !on)
            port.ReadText(0);
    });
    QList<QByteArray> handlerRead;
    port.OnRxChar = [&](int) {
        handlerRead << port.ReadText(port.WaitingCount());
        handlerRead << port.ReadText(0);  // nothing: still a chunk it read
    };
    port.OpenPort();

    dev->Send(QByteArray("A\0B", 3));
    ASSERT_TRUE(PumpUntil([&] { return handlerRead.size() == 2; }, 3000));
    port.OnRxChar = nullptr;
    dev->Send("CD");
    EXPECT_EQ(ReadAll(2, 3000), "CD");  // not the handler's

    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(handlerRead, (QList<QByteArray>{"AB", ""}));
    EXPECT_EQ(published[0].bytes, "AB");
    ASSERT_EQ(published[0].pieces.size(), 1u);
    EXPECT_EQ(published[0].pieces[0].offset, 0);
    EXPECT_TRUE(published[0].pieces[0].arrival.isValid());
    EXPECT_TRUE(published[1].bytes.isEmpty());
    EXPECT_TRUE(published[1].pieces.empty());
}

TEST_F(ComPortTest, ASubscriberCannotBreakTheDeliveryOrThePort)
{
    auto dev = Device("COM1", devsim::MakeSilent());
    QStringList calls;
    int second = 0;
    int third = 0;
    port.SubscribeReceived([&](const ReceivedChunk&) {
        calls << "first";
        throw std::runtime_error("first failed");
    });
    second = port.SubscribeReceived([&](const ReceivedChunk&) {
        calls << "second";
        port.UnsubscribeReceived(second);  // itself, while its own call runs
        port.UnsubscribeReceived(third);   // one still due in this delivery
        port.SubscribeReceived([&](const ReceivedChunk&) { calls << "late"; });
    });
    third = port.SubscribeReceived([&](const ReceivedChunk&) { calls << "third"; });
    port.SubscribeReceived([&](const ReceivedChunk& chunk) { calls << "fourth:" + QString::fromLatin1(chunk.bytes); });
    QStringList failures;
    port.OnRxChar = [&](int) {
        try {
            port.ReadText(port.WaitingCount());
        } catch (const std::runtime_error& e) {
            failures << e.what();
        }
    };
    port.OpenPort();

    dev->Send("A");
    ASSERT_TRUE(PumpUntil([&] { return failures.size() == 1; }, 3000));
    dev->Send("B");
    ASSERT_TRUE(PumpUntil([&] { return failures.size() == 2; }, 3000));
    EXPECT_EQ(failures, (QStringList{"first failed", "first failed"}));
    EXPECT_EQ(calls, (QStringList{"first", "second", "fourth:A", "first", "fourth:B", "late"}));
    EXPECT_TRUE(port.Connected());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ComPortTest, ReadTimeOuts)
{
    auto line = SilentLine("COM1");
    port.OpenPort();

    // n = 0: at once, without reading.
    EXPECT_LT(MillisecondsOf([&] { EXPECT_TRUE(port.ReadText(0).isEmpty()); }), 50);

    // Nothing comes: one byte waits 150 * 1 + 1500 ms, then gives up empty.
    QByteArray got;
    const qint64 silent = MillisecondsOf([&] { got = port.ReadText(1); });
    EXPECT_TRUE(got.isEmpty());
    EXPECT_GE(silent, 1600);
    EXPECT_LT(silent, 4000);

    // The count reached: back at once with what was asked, the rest waits.
    line->Send("12345");
    ASSERT_TRUE(PumpUntil([&] { return port.WaitingCount() == 5; }, 2000));
    EXPECT_LT(MillisecondsOf([&] { got = port.ReadText(3); }), 100);
    EXPECT_EQ(got, "123");
    EXPECT_EQ(port.WaitingCount(), 2);

    // The gap between bytes ends a read long before its total limit.
    EXPECT_LT(MillisecondsOf([&] { got = port.ReadText(50); }), 1000);
    EXPECT_EQ(got, "45");
}

TEST_F(ComPortTest, TheCountIncludesWhatTheDriverHoldsWhenItIsAsked)
{
    auto dev = Device("COM1", devsim::MakeSilent());
    port.OpenPort();
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        dev->Send("A");
        ASSERT_TRUE(PumpUntil([&] { return port.WaitingCount() == 1; }, 3000));
        // B reaches the driver just after A was taken from it: it has arrived
        // as much as A has, however a slow stream is gathered.
        dev->Send("B");
        PumpUntil([&] { return dev->InDriver() == 1; }, 300);
        EXPECT_EQ(port.WaitingCount(), 2);
        EXPECT_EQ(port.ReadText(2), "AB");
    }
}

TEST_F(ComPortTest, ReadEndsAtItsTotalLimitWhileBytesKeepComing)
{
    auto dev = Device("COM1", devsim::MakeStreamer("x", -1, 40));
    TComTimeouts t;
    t.ReadInterval = 0;  // a gap on a loaded machine must not end it first
    t.ReadTotalMultiplier = 0;
    t.ReadTotalConstant = 400;
    port.SetTimeouts(t);
    port.OpenPort();
    QByteArray got;
    const qint64 took = MillisecondsOf([&] { got = port.ReadText(1000); });
    EXPECT_GE(took, 350);
    EXPECT_LT(took, 2000);
    EXPECT_GT(got.size(), 3);
    EXPECT_LT(got.size(), 1000);
}

TEST_F(ComPortTest, WritesExactlyTheBytesGiven)
{
    auto line = SilentLine("COM1");
    EXPECT_THROW(port.WriteText("A"), EComPort);
    try {
        port.WriteText("A");
    } catch (const EComPort& e) {
        EXPECT_STREQ(e.what(), "WriteFile function failed (win error code: 9)");
    }
    port.OpenPort();
    EXPECT_EQ(port.WriteText(""), 0);
    const QByteArray all = QByteArray("AB\x02\r\r\n", 6) + QByteArray("\x11\x13\x7f\xff", 4);
    EXPECT_EQ(port.WriteText(all), all.size());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return line->Written().size() >= std::size_t(all.size()); }, 2000));
    QThread::msleep(100);
    EXPECT_EQ(QByteArray::fromStdString(line->Written()), all);  // no CR/LF mapping, no flow bytes eaten

    // The transmit lamp: on at the write, off when the queue has drained.
    ASSERT_TRUE(PumpUntil([&] { return !events.empty() && events.back() == Event{"Tx", false}; }, 2000));
    std::vector<Event> tx;
    for (const Event& e : events)
        if (e.what == "Tx")
            tx.push_back(e);
    EXPECT_EQ(tx, (std::vector<Event>{{"Tx", true}, {"Tx", false}}));
}

TEST_F(ComPortTest, UpdateBracketHoldsSettingsBackUntilItEnds)
{
    auto line = SilentLine("COM1");
    const auto baud = [&] { return line->Settings() ? line->Settings()->baud : 0; };
    const auto twoStopBits = [&] { return line->Settings() && line->Settings()->stopBits == backend::StopBits::Two; };
    port.OpenPort();
    ASSERT_TRUE(PumpUntil([&] { return baud() == 9600; }, 1000));

    port.BeginUpdate();
    port.SetBaudRate(br19200);
    port.SetStopBits(sbTwoStopBits);
    QThread::msleep(50);
    EXPECT_EQ(baud(), 9600);
    EXPECT_FALSE(twoStopBits());
    port.EndUpdate();
    EXPECT_EQ(baud(), 19200);
    EXPECT_TRUE(twoStopBits());

    // Outside a bracket a change takes effect at once; custom rates too.
    port.SetCustomBaudRate(12345);
    port.SetBaudRate(brCustom);
    EXPECT_EQ(baud(), 12345);
}

TEST_F(ComPortTest, ChangingThePortNameOfAnOpenPortReopensItThere)
{
    auto first = SilentLine("COM1");
    auto second = SilentLine("COM2");
    port.OpenPort();
    events.clear();
    port.SetPort("COM2");
    EXPECT_TRUE(port.Connected());
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(std::count(events.begin(), events.end(), Event{"close"}), 1);
    EXPECT_LT(std::find(events.begin(), events.end(), Event{"close"}),
              std::find(events.begin(), events.end(), Event{"open"}));
    EXPECT_TRUE(PortPresent("COM1"));
    EXPECT_FALSE(PortPresent("COM2"));

    // A failed reopen leaves the port closed under the new name.
    EXPECT_THROW(port.SetPort("COM5"), EComPort);
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(port.Port(), "COM5");
}

TEST_F(ComPortTest, TenMebibytesArriveCompleteAndInOrderWhileTheReaderDawdles)
{
    QByteArray pattern;
    for (int i = 1; i < 256; ++i)  // no NUL: the port drops those
        pattern += char(i);
    const long long total = 10LL * 1024 * 1024;
    auto dev = Device("COM1", devsim::MakeStreamer(pattern, total, 0));
    port.OpenPort();
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (got.size() < total && timer.elapsed() < 60000) {
        QThread::msleep(350);
        got += port.ReadText(port.WaitingCount());
    }
    ASSERT_EQ(got.size(), total);
    for (qsizetype i = 0; i < got.size(); i += pattern.size()) {
        if (got.mid(i, pattern.size()) != pattern.left(std::min<qsizetype>(pattern.size(), got.size() - i))) {
            FAIL() << "bytes out of order at " << i;
        }
    }
}

TEST_F(ComPortTest, DeviceThatVanishesIsReportedOnceAndCostsNoCpu)
{
    auto dev = Device("COM1", devsim::MakeVanishing("w", 100));
    port.OpenPort();
    QByteArray got = ReadAll(100, 3000);
    EXPECT_EQ(got, QByteArray(100, 'w'));
    ASSERT_TRUE(PumpUntil([&] { return !errors.isEmpty(); }, 5000));
    EXPECT_EQ(errors.front(), "ReadFile function failed (win error code: 5)");

    const double before = testsupport::ProcessCpuSeconds();
    PumpUntil([] { return false; }, 1000);
    EXPECT_LT(testsupport::ProcessCpuSeconds() - before, 0.5);  // no spinning on a dead descriptor
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(port.ReadText(5).isEmpty());

    // It can be closed, and opened again once the device is back.
    EXPECT_NO_THROW(port.ClosePort());
    EXPECT_FALSE(port.Connected());
    dev.reset();
    auto back = Device("COM1", devsim::MakeEcho());
    port.OpenPort();
    port.WriteText("hi");
    EXPECT_EQ(ReadAll(2, 3000), "hi");
}

TEST_F(ComPortTest, DestroyingAnOpenPortReleasesTheDevice)
{
    auto dev = Device("COM1", devsim::MakeSilent());
    auto local = std::make_unique<TComPort>();
    bool closed = false;
    local->OnAfterClose = [&] { closed = true; };
    local->OpenPort();
    EXPECT_FALSE(PortPresent("COM1"));
    // A receive notification still queued must not reach a dead port.
    dev->Send("late");
    QThread::msleep(100);
    local.reset();
    EXPECT_TRUE(closed);
    PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(PortPresent("COM1"));
}

}  // namespace
