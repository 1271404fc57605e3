// The interactive port's input queue: bytes come out in order, and nothing
// of a burst is kept once it has been read.
#include "serial/InputQueue.h"

#include <QThread>
#include <gtest/gtest.h>

using serial::InputQueue;

namespace {

QByteArray Burst(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(1 + i % 255);  // no NUL: the queue drops those
    return bytes;
}

struct Drain {
    const char* what;
    int readSize;  // each read asks for this many bytes
};

class InputQueueDrain : public ::testing::TestWithParam<Drain> {};

TEST_P(InputQueueDrain, ADrainedQueueKeepsNoStorageFromTheBurst)
{
    constexpr qsizetype kBurst = 8 * 1024 * 1024;
    constexpr qsizetype kPiece = 65536;  // as the notification thread appends
    const QByteArray burst = Burst(kBurst);
    InputQueue queue;
    for (qsizetype at = 0; at < kBurst; at += kPiece)
        queue.Append(burst.constData() + at, kPiece);
    ASSERT_GE(queue.StorageBytes(), kBurst);

    serial::ReceivedChunk read;
    while (queue.Waiting() > 0)
        queue.Take(GetParam().readSize, read);
    EXPECT_TRUE(read.bytes == burst) << "bytes lost or out of order";
    ASSERT_FALSE(read.pieces.empty());
    EXPECT_TRUE(read.pieces.front().arrival.isValid());
    EXPECT_EQ(queue.StorageBytes(), 0);

    // It grows again as before.
    queue.Append("next", 4);
    serial::ReceivedChunk next;
    EXPECT_EQ(queue.Take(100, next), 4);
    EXPECT_EQ(next.bytes, "next");
}

INSTANTIATE_TEST_SUITE_P(Reads, InputQueueDrain,
                         ::testing::Values(Drain{"all_at_once", 16 * 1024 * 1024}, Drain{"halves", 4 * 1024 * 1024},
                                           Drain{"small_reads", 100000}),
                         [](const auto& info) { return std::string(info.param.what); });

// Every arrival keeps its own time, also when a read takes part of one and
// the next read the rest.
TEST(InputQueuePieces, EachArrivalIsAPieceWithItsTimeAndNulsAreDropped)
{
    InputQueue queue;
    queue.Append("AB", 2);
    const qint64 first = QDateTime::currentMSecsSinceEpoch();
    QThread::msleep(30);
    queue.Append(QByteArray("C\0D", 3).constData(), 3);
    queue.Append(QByteArray(2, '\0').constData(), 2);  // nothing left: no arrival
    QThread::msleep(30);
    queue.Append("EF", 2);
    const qint64 last = QDateTime::currentMSecsSinceEpoch();

    serial::ReceivedChunk chunk;
    EXPECT_EQ(queue.Take(5, chunk), 5);  // AB, CD and half of EF
    EXPECT_EQ(queue.Take(5, chunk), 1);
    EXPECT_EQ(queue.Take(5, chunk), 0);
    EXPECT_EQ(chunk.bytes, "ABCDEF");
    ASSERT_EQ(chunk.pieces.size(), 4u);
    const std::vector<qsizetype> offsets = {chunk.pieces[0].offset, chunk.pieces[1].offset, chunk.pieces[2].offset,
                                            chunk.pieces[3].offset};
    EXPECT_EQ(offsets, (std::vector<qsizetype>{0, 2, 4, 5}));
    const auto ms = [&](int i) { return chunk.pieces[i].arrival.toMSecsSinceEpoch(); };
    EXPECT_LE(ms(0), first);
    EXPECT_GE(ms(1) - ms(0), 25);
    EXPECT_GE(ms(2) - ms(1), 25);
    EXPECT_EQ(ms(3), ms(2));  // the rest of the arrival the first read cut
    EXPECT_LE(ms(2), last);
}

}  // namespace
