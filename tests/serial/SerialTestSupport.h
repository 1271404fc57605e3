#pragma once
#include "serial/ComPort.h"
#include "serial/backend/LoopDevice.h"
#include "tests/support/TestEnvironment.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <memory>
#include <string_view>
#include <ctime>

namespace testsupport {

// CPU seconds this process has used so far.
inline double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Milliseconds `action` took.
template <typename F>
qint64 MillisecondsOf(F&& action)
{
    QElapsedTimer timer;
    timer.start();
    action();
    return timer.elapsed();
}

}  // namespace testsupport

namespace serialtest {

// `com` in the port map linked to a loop:// line of its own, for tests that
// need no terminal device: the test holds the line's far end.
inline std::shared_ptr<serial::backend::LoopLine> MapLoop(const testsupport::IsolatedEnvironment& env,
                                                          const QString& com)
{
    EXPECT_TRUE(env.MapPort(com, QStringLiteral("loop://") + com));
    return serial::backend::LoopLine::Of(com.toStdString());
}

// As if the far end of the line sent `bytes`.
inline void Send(serial::backend::LoopLine& line, const QByteArray& bytes)
{
    line.Send(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

// Reads from an open port until `count` bytes came or `timeoutMs` passed.
inline QByteArray ReadAll(serial::TComPort& port, int count, int timeoutMs)
{
    QByteArray got;
    testsupport::PumpUntil([&] {
        got += port.ReadText(port.WaitingCount());
        return got.size() >= count;
    }, timeoutMs);
    return got;
}

}  // namespace serialtest
