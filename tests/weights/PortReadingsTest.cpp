// Readings from the port's received data: the pieces' arrival times reach
// the readings, and a saved stream played into a real port decodes whole.
#include "weights/PortReadings.h"

#include "serial/ComPort.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace weights;

namespace {

// Checks that decoded readings carry the right arrival times and that none is lost or doubled on
// the way from a port. The first test hands FeedChunk hand-made chunks, whose pieces pair a byte
// offset with a time. The second plays a generated file through a TComPort, whose receive handler
// reads the waiting bytes and so brings them to the PortReadings subscription.
const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);

TEST(FeedChunk, EachReadingHasTheArrivalOfThePieceWithItsFirstByte)
{
    // Frames cut across pieces and chunks the way reads cut them.
    const QByteArray first = "ST,GS,+0012.34kg\r\nUS,GS,+00";
    const QByteArray second = "12.40kg\r\nST,GS,+0012.41kg\r\n";
    // The first frame is 18 bytes long, so the second starts at offset 18, inside the piece that
    // covers 5 to 19 and arrived at 1 ms.
    serial::ReceivedChunk a{first, {{0, kStart}, {5, kStart.addMSecs(1)}, {20, kStart.addMSecs(2)}}};
    serial::ReceivedChunk b{second, {{0, kStart.addMSecs(3)}, {9, kStart.addMSecs(4)}}};
    WeightDecoder decoder;
    std::vector<Reading> out;
    FeedChunk(decoder, a, out);
    EXPECT_EQ(out.size(), 1u);
    // The decoder has kept the unfinished "US,GS,+00", and out is added to rather than replaced,
    // so the size goes from 1 to 3.
    FeedChunk(decoder, b, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].arrival, kStart);
    EXPECT_EQ(out[1].arrival, kStart.addMSecs(1)) << "its first byte came in the second piece";
    EXPECT_EQ(out[1].frame, "US,GS,+0012.40kg\r\n");
    EXPECT_EQ(out[2].arrival, kStart.addMSecs(4));
    EXPECT_EQ(out[2].value->Text(), "12.41");
}

TEST(PortReadings, ASavedStreamReplayedIntoThePortGivesEveryReadingOnce)
{
    testsupport::IsolatedEnvironment env;
    QTemporaryDir dir;
    QByteArray stream;
    QStringList sent;
    for (int i = 0; i < 40; ++i) {
        // For i = 1 this gives 1007, then "0001007" and "00010.07", sent as "ST,NT,+00010.07kg"
        // and expected as "10.07". Each value differs from the rest, so a lost or repeated reading
        // shows.
        const QByteArray value = QByteArray::number(1000 + i * 7).rightJustified(7, '0');
        const QByteArray number = value.first(5) + '.' + value.sliced(5);
        stream += (i % 3 ? "ST,NT,+" : "US,GS,-") + number + "kg\r\n";
        sent << (i % 3 ? "" : "-") + QString::fromLatin1(number).remove(QRegularExpression("^0+(?=\\d)"));
    }
    QFile file(dir.filePath("scale.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(stream);
    // Closing flushes the data to disk before the port replays the file.
    file.close();
    ASSERT_TRUE(env.MapPort("COM3", "replay://" + file.fileName()));

    serial::TComPort port;
    port.SetPort("COM3");
    port.SetBaudRate(serial::br115200);
    // The window's receive handler reads what is waiting; subscribers get it.
    port.OnRxChar = [&](int) { port.ReadText(port.WaitingCount()); };
    std::vector<Reading> readings;
    int calls = 0;
    // Made before the port opens so that the first bytes are not missed. It is also declared after
    // the port and the variables its callback uses, so it is destroyed before them.
    PortReadings subscription(port, [&](const std::vector<Reading>& got) {
        ++calls;
        readings.insert(readings.end(), got.begin(), got.end());
    });
    port.OpenPort();
    ASSERT_TRUE(port.Connected());
    const bool all = testsupport::WaitUntil([&] { return readings.size() >= std::size_t(sent.size()); }, 20000, [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    });
    port.ClosePort();
    ASSERT_TRUE(all) << readings.size();

    // The wait stops at this many or more; the exact comparison catches extra readings.
    EXPECT_EQ(readings.size(), std::size_t(sent.size()));
    QByteArray frames;
    QStringList values;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        frames += readings[i].frame;
        values << readings[i].value->Text();
        EXPECT_TRUE(readings[i].arrival.isValid());
        if (i > 0) {
            // Frames that begin in the same piece share a time, so equal arrivals are allowed.
            EXPECT_GE(readings[i].arrival, readings[i - 1].arrival);
        }
    }
    // The joined frames must rebuild the file byte for byte, line ends included.
    EXPECT_EQ(frames, stream);
    EXPECT_EQ(values, sent);
    EXPECT_EQ(subscription.Decoder().Format(), FormatId::CommaStatus);
    EXPECT_EQ(subscription.Decoder().Counts().readings, quint64(sent.size()));
    // How many readings come per call depends on how the reads cut the stream, so the number of
    // calls is not fixed.
    EXPECT_GE(calls, 1);
}

}  // namespace
