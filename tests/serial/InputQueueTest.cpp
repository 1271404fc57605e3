// The interactive port's input queue: bytes come out in order, and nothing
// of a burst is kept once it has been read.
#include "serial/InputQueue.h"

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

    QByteArray read;
    QDateTime first;
    while (queue.Waiting() > 0) {
        QDateTime arrival;
        read += queue.Take(GetParam().readSize, &arrival);
        if (!first.isValid())
            first = arrival;
    }
    EXPECT_TRUE(read == burst) << "bytes lost or out of order";
    EXPECT_TRUE(first.isValid());
    EXPECT_EQ(queue.StorageBytes(), 0);

    // It grows again as before.
    queue.Append("next", 4);
    QDateTime arrival;
    EXPECT_EQ(queue.Take(100, &arrival), "next");
}

INSTANTIATE_TEST_SUITE_P(Reads, InputQueueDrain,
                         ::testing::Values(Drain{"all_at_once", 16 * 1024 * 1024}, Drain{"halves", 4 * 1024 * 1024},
                                           Drain{"small_reads", 100000}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
