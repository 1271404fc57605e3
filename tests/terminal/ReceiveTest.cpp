// What arrives on the port, one log line per receive notification.
#include "FormFixture.h"
#include "terminal/LogLimit.h"
#include "log/RenderControlChars.h"
#include "terminal/widgets/ComLed.h"

#include <QLabel>
#include <atomic>
#include <thread>

namespace terminaltest {
namespace {

class ReceiveTest : public FormTest {
protected:
    devsim::Device& device = AddDevice("COM1", devsim::MakeSilent());

    // True when a further line appears within `ms`.
    bool AnotherLineWithin(int ms)
    {
        const int now = form->Memo->LineCount();
        return testsupport::PumpUntil([&] { return form->Memo->LineCount() > now; }, ms);
    }
};

struct Burst {
    const char* what;
    QByteArray sent;
    QByteArray line;
};

class ReceiveBurst : public ReceiveTest, public ::testing::WithParamInterface<Burst> {};

TEST_P(ReceiveBurst, BecomesOneRenderedLine)
{
    OpenPort();
    device.Send(GetParam().sent);
    ASSERT_TRUE(WaitForLines(1));
    EXPECT_FALSE(AnotherLineWithin(600));
    EXPECT_EQ(Lines(), QList<QByteArray>{GetParam().line});
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, ReceiveBurst,
    ::testing::Values(Burst{"weight", "12.5 kg\r\n", "12.5 kg<CR><LF>"},
                      Burst{"frame", "\x02" "A\x03", "<STX>A<ETX>"},
                      Burst{"edges", "\x7f\x80\x81\xff", "\x7f\x80<#129><#255>"},
                      Burst{"nul dropped by the port", QByteArray("A\0B", 3), "AB"},
                      Burst{"tab", "1\t2", "1<TAB>2"}),
    [](const auto& info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(ReceiveTest, TheLineKeepsTheBytesAndWhenTheFirstCame)
{
    OpenPort();
    const QDateTime sent = QDateTime::currentDateTime();
    device.Send("\x02" "1\r");
    ASSERT_TRUE(WaitForLines(1));
    const QDateTime logged = QDateTime::currentDateTime();
    const logdoc::LogStore& store = form->Memo->Store();
    EXPECT_TRUE(store.IsReceived(0));
    EXPECT_EQ(store.Bytes(0), "\x02" "1\r");
    // The handler waits 250 ms before it reads; the time must not include it.
    EXPECT_GE(store.TimeMs(0), sent.toMSecsSinceEpoch());
    EXPECT_LE(store.TimeMs(0), logged.toMSecsSinceEpoch() - 250);
}

TEST_F(ReceiveTest, BytesWithinThePauseJoinTheLine)
{
    OpenPort();
    device.Send("AB");
    device.SendLater(100, "CD");
    ASSERT_TRUE(WaitForLines(1));
    EXPECT_FALSE(AnotherLineWithin(600));
    EXPECT_EQ(Lines(), QList<QByteArray>{"ABCD"});
}

TEST_F(ReceiveTest, BytesThatCameJustBeforeTheReadJoinTheLine)
{
    OpenPort();
    bool armed = true;
    services.onPump = [&] {
        if (!armed || !form->ComLeds[5]->IsOn())
            return;  // the receive lamp's pump just before the handler's pause
        armed = false;
        device.SendLater(234, "B");
        device.SendLater(238, "C");
    };
    device.Send("A");
    ASSERT_TRUE(WaitForLines(1));
    EXPECT_FALSE(AnotherLineWithin(600));
    EXPECT_EQ(Lines(), QList<QByteArray>{"ABC"});
}

TEST_F(ReceiveTest, BytesAfterALongPauseMakeTheNextLine)
{
    OpenPort();
    device.Send("AB");
    device.SendLater(1500, "CD");
    ASSERT_TRUE(WaitForLines(2));
    EXPECT_EQ(Lines(), (QList<QByteArray>{"AB", "CD"}));
}

TEST_F(ReceiveTest, ARunInsideTheReceiveLampsPumpTakesTheBytesAndTheOuterRunLogsWhatIsLeft)
{
    OpenPort();
    bool armed = true;
    services.onPump = [&] {
        if (!armed || !form->ComLeds[5]->IsOn())
            return;  // only the receive lamp's pump before the first OnRxChar
        armed = false;
        device.Send("CD");  // a second notification queues while the first waits
        EXPECT_TRUE(WaitForLines(1));
    };
    device.Send("AB");
    ASSERT_TRUE(WaitForLines(2));
    EXPECT_FALSE(armed);
    EXPECT_EQ(Lines(), (QList<QByteArray>{"ABCD", ""}));
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
}

TEST_F(ReceiveTest, ANotificationDuringTheReadsPumpWaitsForTheRunAndLogsInOrder)
{
    OpenPort();
    const terminal::TComLed& rx = *form->ComLeds[5];
    bool rxWasOn = false;
    bool armed = true;
    services.onPump = [&] {
        rxWasOn = rxWasOn || rx.IsOn();
        if (!armed || !rxWasOn || rx.IsOn())
            return;  // only the pump of the read that emptied the queue
        armed = false;
        device.Send("CD");
        // Its notification queues now, but no run starts inside this one.
        EXPECT_FALSE(WaitForLines(1, 800));
    };
    device.Send("AB");
    ASSERT_TRUE(WaitForLines(2));
    EXPECT_FALSE(armed);
    EXPECT_EQ(Lines(), (QList<QByteArray>{"AB", "CD"}));
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
}

TEST_F(ReceiveTest, ASubscriberBesideTheLogGetsTheLogsBytesWithTheTimeOfEachPiece)
{
    std::vector<serial::ReceivedChunk> chunks;
    form->ComPort->SubscribeReceived([&](const serial::ReceivedChunk& chunk) { chunks.push_back(chunk); });
    OpenPort();
    device.Send(QByteArray("A\0B", 3));  // the port drops the NUL
    device.SendLater(100, "CD");          // joins the line as a piece of its own
    device.SendLater(1500, "EF");         // the next line
    ASSERT_TRUE(WaitForLines(2));
    EXPECT_FALSE(AnotherLineWithin(600));

    const logdoc::LogStore& store = form->Memo->Store();
    ASSERT_EQ(chunks.size(), std::size_t(store.Count()));
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chunks[i].bytes, store.Bytes(qsizetype(i)));
        ASSERT_FALSE(chunks[i].pieces.empty());
        EXPECT_EQ(chunks[i].pieces.front().arrival.toMSecsSinceEpoch(), store.TimeMs(qsizetype(i)));
    }
    EXPECT_EQ(Lines(), (QList<QByteArray>{"ABCD", "EF"}));
    ASSERT_EQ(chunks.front().pieces.size(), 2u);
    EXPECT_EQ(chunks.front().pieces[1].offset, 2);
    const qint64 apart = chunks.front().pieces[0].arrival.msecsTo(chunks.front().pieces[1].arrival);
    EXPECT_GE(apart, 50);
    EXPECT_LT(apart, 250);  // within the handler's pause, or it would be a line of its own
}

TEST_F(ReceiveTest, AContinuousStreamIsLoggedInTheOrderItCame)
{
    OpenPort();
    QByteArray stream;
    for (int i = 0; i < 400; ++i)
        stream += QByteArray("W") + QByteArray::number(i).rightJustified(4, '0') + "\r\n";
    // A weight line every 10 ms while the handler runs with its real pauses.
    std::thread sender([&] {
        for (qsizetype at = 0; at < stream.size(); at += 7) {
            device.Send(stream.mid(at, 7));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const QByteArray expected = logdoc::RenderControlChars(stream);
    testsupport::PumpUntil([&] { return Lines().join().size() >= expected.size(); }, 20000);
    sender.join();
    EXPECT_EQ(Lines().join(), expected);
    EXPECT_GT(Lines().size(), 3);
}

TEST_F(ReceiveTest, AFullLogTakesNoMoreAndSaysSoUntilKasuj)
{
    constexpr qint64 kLimit = qint64(2) << 20;
    constexpr qint64 kTotal = qint64(12) << 20;
    form->Memo->SetLimitBytes(kLimit);
    // Paced so that no single read outgrows the limit on a fast machine: a
    // first chunk larger than the whole log would be refused before any line.
    devsim::Device& streamer = AddDevice("COM2", devsim::MakeStreamer("0123456789ABCDEF\r\n", kTotal, 2'000'000));
    form->ComPort->SetPort("COM2");
    OpenPort();

    // Every byte received is either in the log or counted as left out.
    const terminal::LogLimit& limit = form->Memo->Limit();
    auto accounted = [&] {
        qint64 logged = 0;
        for (int i = 0; i < form->Memo->LineCount(); ++i)
            logged += form->Memo->Store().Bytes(i).size();
        return logged + limit.RefusedBytes();
    };
    ASSERT_TRUE(testsupport::PumpUntil([&] { return accounted() == kTotal; }, 120000)) << accounted();
    EXPECT_EQ(streamer.Unread(), 0);
    EXPECT_GT(form->Memo->LineCount(), 0);
    EXPECT_LE(form->Memo->MemoryBytes(), kLimit);
    EXPECT_TRUE(limit.Reached());
    ASSERT_NE(form->Memo->LimitBar(), nullptr);
    EXPECT_FALSE(form->Memo->LimitBar()->isHidden());
    const QString warning = qobject_cast<QLabel*>(form->Memo->LimitBar())->text();
    EXPECT_TRUE(warning.startsWith("The log is full (limit 2 MiB)")) << warning.toStdString();
    EXPECT_TRUE(warning.contains("\"Kasuj\"")) << warning.toStdString();
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();

    // The program's own lines are still written; "Kasuj" opens the log again.
    form->Memo->AppendLine("Znalaz\xb3" "em Port[Baud rate]:COM2[9600]");
    EXPECT_EQ(Lines().last(), "Znalaz\xb3" "em Port[Baud rate]:COM2[9600]");
    form->Button1->click();
    EXPECT_TRUE(form->Memo->LimitBar()->isHidden());
    EXPECT_EQ(form->Memo->LineCount(), 0);
    streamer.Send("after");
    ASSERT_TRUE(WaitForLines(1));
    EXPECT_EQ(Lines(), QList<QByteArray>{"after"});
}

TEST_F(ReceiveTest, NothingIsLoggedOnceThePortIsClosed)
{
    OpenPort();
    form->Button_Open->click();
    device.Send("late");
    EXPECT_FALSE(AnotherLineWithin(800));
    EXPECT_EQ(form->Memo->LineCount(), 0);
}

}  // namespace
}  // namespace terminaltest
