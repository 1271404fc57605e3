// RenderControlChars throughput beside a plain copy of the same bytes, on
// weight lines (mostly printable) and on all byte values (mostly spelled out).
#include "BenchSupport.h"
#include "log/RenderControlChars.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstring>
#include <map>

namespace {

// 1,048,576 bytes. The row label in TableReporter spells out "1 MiB" by hand, so the two must
// change together.
constexpr qsizetype kInputSize = 1 << 20;

QByteArray Repeated(const QByteArray& pattern)
{
    QByteArray input;
    input.reserve(kInputSize);
    // Appends whole patterns until the size is reached or passed, then cuts the excess: the
    // 19-byte weight line goes in 55,189 times, making 1,048,591 bytes, and the last 15 are cut.
    // An empty pattern would never end the loop.
    while (input.size() < kInputSize)
        input += pattern;
    input.truncate(kInputSize);
    return input;
}

QByteArray WeightLines() { return Repeated("ST,GS,+   12.34kg\r\n"); }

QByteArray AllBytes()
{
    QByteArray all(256, '\0');
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    return Repeated(all);
}

void Render(benchmark::State& state, QByteArray (*input)())
{
    // Built before the timed loop, so making the input costs the result nothing.
    const QByteArray bytes = input();
    for (auto _ : state)
        benchmark::DoNotOptimize(logdoc::RenderControlChars(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void Copy(benchmark::State& state, QByteArray (*input)())
{
    const QByteArray bytes = input();
    // Allocated once outside the loop, so the baseline times the byte copy alone.
    QByteArray copy(bytes.size(), Qt::Uninitialized);
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.constData(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler treat the copied bytes as read, so it cannot drop the repeated
        // memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The library names this run "Render/weight lines"; TableReporter splits that at the slash into
// operation and input.
BENCHMARK_CAPTURE(Render, weight lines, WeightLines);
BENCHMARK_CAPTURE(Copy, weight lines, WeightLines);
BENCHMARK_CAPTURE(Render, all byte values, AllBytes);
BENCHMARK_CAPTURE(Copy, all byte values, AllBytes);

// Each result as a row of the table: input MB/s, rendering beside copying.
class TableReporter final : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // This counter exists because both benchmarks call SetBytesProcessed; without it, at()
            // would throw. MB here is 10^6 bytes, unlike the MiB of the input.
            const double mbPerSecond = run.counters.at("bytes_per_second") / 1e6;
            const QString name = QString::fromStdString(run.benchmark_name());
            bench::Row(QStringLiteral("RenderControlChars, 1 MiB of ") + name.section('/', 1),
                       name.section('/', 0, 0) == "Render" ? QStringLiteral("RenderControlChars")
                                                           : QStringLiteral("plain byte copy"),
                       bench::Fixed(mbPerSecond, 1) + " MB/s");
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
