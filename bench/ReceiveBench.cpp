// Receive: the real main window, offscreen, with its port open on a
// streaming simulated device. Every byte sent must come back out of the log.
//   zorvalt_bench_receive --mode burst [--mib 10]     all byte values, unpaced
//   zorvalt_bench_receive --mode rate [--seconds 60] [--baud 256000]  weight lines at that line rate
//   ... [--weights]  with the Weights window open the whole time
#include "BenchSupport.h"
#include "serial/ComPort.h"
#include "terminal/ComMainForm.h"
#include "terminal/LogMemo.h"
#include "terminal/weights/WeightsEntry.h"
#include "serial/backend/MemoryReturn.h"
#include "tests/support/RenderedText.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <ctime>
#include <list>

namespace {

constexpr int kLineRate = 256000 / 10;  // bytes per second at 256000 baud, 8N1

struct Stream {
    QString name;
    QByteArray pattern;
    qint64 total;
    int bytesPerSecond;  // 0: as fast as the pty takes them
};

Stream Burst(int mebibytes)
{
    QByteArray all(256, '\0');
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    return {QStringLiteral("receive %1 MiB burst").arg(mebibytes), all, qint64(mebibytes) * 1024 * 1024, 0};
}

Stream WeightLines(int seconds, int baud)
{
    // A hundred different readings, so a line put back in the wrong place
    // cannot pass for the right one.
    QByteArray lines;
    for (int i = 0; i < 100; ++i)
        lines += "ST,GS,+" + QByteArray::number(100.0 + i * 7.31, 'f', 2).rightJustified(8, ' ') + "kg\r\n";
    const int rate = baud / 10;  // 8N1
    return {QStringLiteral("receive %1 s at %2 baud").arg(seconds).arg(baud), lines, qint64(seconds) * rate, rate};
}

// What the log must hold in order: the stream without its NUL bytes, which
// the port drops as designed.
class ExpectedStream {
public:
    ExpectedStream(const Stream& stream) : kept_(QByteArray(stream.pattern).replace('\0', QByteArray()))
    {
        const qint64 nuls = stream.pattern.size() - kept_.size();
        const qint64 whole = stream.total / stream.pattern.size();
        const qint64 rest = stream.total % stream.pattern.size();
        size_ = stream.total - whole * nuls - stream.pattern.left(rest).count('\0');
    }
    qint64 Size() const { return size_; }
    bool Matches(qint64 offset, const QByteArray& bytes) const
    {
        if (offset + bytes.size() > size_)
            return false;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != kept_[(offset + i) % kept_.size()])
                return false;
        }
        return true;
    }

private:
    QByteArray kept_;
    qint64 size_;
};

// The log's lines fitted back onto the stream. A receive run nested in the
// lamp's message pump of another logs its newer bytes before the outer run
// logs the older ones, so a line that does not continue the stream waits
// until one does.
class LogTally {
public:
    explicit LogTally(const ExpectedStream& expected) : expected_(expected) {}

    void Add(const QByteArray& bytes)
    {
        waiting_.push_back(bytes);
        for (bool fitted = true; fitted;) {
            fitted = false;
            for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
                if (expected_.Matches(matched_, *it)) {
                    matched_ += it->size();
                    waiting_.erase(it);
                    fitted = true;
                    break;
                }
            }
        }
    }
    qint64 Matched() const { return matched_; }
    qint64 Unfitted() const
    {
        qint64 bytes = 0;
        for (const QByteArray& line : waiting_)
            bytes += line.size();
        return bytes;
    }

private:
    const ExpectedStream& expected_;
    qint64 matched_ = 0;
    std::list<QByteArray> waiting_;
};

double ThreadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QString Thousands(qint64 n) { return QLocale(QLocale::English).toString(n); }

}  // namespace

int main(int argc, char** argv)
{
    bench::PreferOffscreen();
    serial::backend::ReturnLargeBuffersWhenFreed();  // as the program's main does
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const Stream stream = bench::Option(args, "--mode", "burst") == "rate"
                              ? WeightLines(bench::Option(args, "--seconds", "60").toInt(),
                                            bench::Option(args, "--baud", "256000").toInt())
                              : Burst(bench::Option(args, "--mib", "10").toInt());
    const ExpectedStream expected(stream);

    testsupport::IsolatedEnvironment env;
    testsupport::RecordingServices services;
    const bench::DevsimProcess device(env.PortsDir(), QStringLiteral("COM1"),
                                      {QStringLiteral("stream"), QStringLiteral("--pattern"),
                                       bench::DevsimProcess::Escaped(stream.pattern), QStringLiteral("--total"),
                                       QString::number(stream.total), QStringLiteral("--rate"),
                                       QString::number(stream.bytesPerSecond)});

    terminal::TForm1 form;
    bench::ShowOnScreen(form);
    form.ComPort->SetBaudRate(serial::br256000);
    const bool weights = args.contains(QStringLiteral("--weights"));
    if (weights)
        terminal::AddWeightsEntry(form)->trigger();
    const QString name = stream.name + (weights ? QStringLiteral(", Weights window open") : QString());

    QElapsedTimer clock;
    std::vector<qint64> appendedAt;  // one per line, as the log changes
    QObject::connect(form.Memo, &terminal::TLogMemo::textChanged, [&] { appendedAt.push_back(clock.nsecsElapsed()); });

    LogTally tally(expected);
    int checkedLines = 0;
    int garbledLines = 0;
    qint64 completeAt = -1;
    double checkingCpu = 0;  // the bench's own work on the GUI thread
    const auto handler = form.ComPort->OnRxChar;
    form.ComPort->OnRxChar = [&](int count) {
        handler(count);
        const double before = ThreadCpuSeconds();
        for (; checkedLines < form.Memo->LineCount(); ++checkedLines) {
            const auto bytes = testsupport::UnrenderControlChars(form.Memo->Line(checkedLines));
            if (!bytes) {
                ++garbledLines;
                continue;
            }
            tally.Add(*bytes);
            if (completeAt < 0 && tally.Matched() == expected.Size() && !appendedAt.empty())
                completeAt = appendedAt[std::min<std::size_t>(checkedLines, appendedAt.size() - 1)];
        }
        checkingCpu += ThreadCpuSeconds() - before;
    };

    QCoreApplication::processEvents();
    const long startKiB = bench::AnonRssKiB();
    const double cpuBefore = bench::CpuSeconds();
    clock.start();
    form.Button_Open->click();  // the device starts sending once the line is set
    const int limitMs = int(stream.total / (stream.bytesPerSecond > 0 ? stream.bytesPerSecond : kLineRate) * 1000) + 60000;
    // Checked seldom: the waiting is the bench's own work, and the moment
    // of completion comes from the log's own change anyway.
    const bool complete = bench::WaitFor([&] { return completeAt >= 0; }, limitMs, 250);
    const double cpu = bench::CpuSeconds() - cpuBefore - checkingCpu;
    const double wall = bench::Seconds(clock.nsecsElapsed());
    const long peakKiB = bench::PeakRssKiB();
    bench::WaitFor([] { return false; }, 1000);  // anything more would be a duplicate
    const long receivedKiB = bench::AnonRssKiB();
    std::vector<qsizetype> lineSizes;
    for (int i = 0; i < form.Memo->LineCount(); ++i)
        lineSizes.push_back(form.Memo->Line(i).size());
    // "Kasuj" with the port still open, measured as a person would look.
    form.Button1->click();
    bench::WaitFor([] { return false; }, 2000);
    const long clearedKiB = bench::AnonRssKiB();

    const double mib = double(stream.total) / (1024 * 1024);
    const qint64 logged = tally.Matched() + tally.Unfitted();
    bench::Row(name, QStringLiteral("bytes sent (NUL bytes among them, dropped by the port)"),
               QStringLiteral("%1 (%2)").arg(Thousands(stream.total), Thousands(stream.total - expected.Size())));
    bench::Row(name, QStringLiteral("bytes logged, mapped back from the log text"), Thousands(logged));
    bench::Row(name, QStringLiteral("bytes lost"), Thousands(expected.Size() - tally.Matched()));
    bench::Row(name, QStringLiteral("bytes logged that fit nowhere in the stream"), Thousands(tally.Unfitted()));
    bench::Row(name, QStringLiteral("log lines (lines not in the rendered form)"),
               QStringLiteral("%1 (%2)").arg(lineSizes.size()).arg(garbledLines));
    bench::Row(name, QStringLiteral("wall time, port open to last byte logged"),
               complete ? bench::Fixed(bench::Seconds(completeAt), 2) + " s" : QStringLiteral("incomplete"));
    bench::Row(name, QStringLiteral("process CPU per MiB"), bench::Fixed(cpu / mib, 3) + " s");
    bench::Row(name, QStringLiteral("process CPU, share of one core"), bench::Fixed(100 * cpu / wall, 2) + " %");
    bench::Row(name, QStringLiteral("peak RSS"), bench::Fixed(peakKiB / 1024.0, 1) + " MiB");
    bench::Row(name, QStringLiteral("anonymous RSS growth while receiving"),
               bench::Fixed((receivedKiB - startKiB) / 1024.0, 1) + " MiB");
    bench::Row(name, QStringLiteral("of that growth, given back 2 s after \"Kasuj\""),
               receivedKiB > startKiB
                   ? bench::Fixed(100.0 * (receivedKiB - clearedKiB) / (receivedKiB - startKiB), 0) + " %"
                   : QStringLiteral("no growth"));
    bench::Row(name, QStringLiteral("error boxes"), QString::number(services.errors.size()));
    // The pace of the log, for the log file beside the table.
    for (std::size_t i = 0; i < lineSizes.size() && i < appendedAt.size(); ++i)
        std::fprintf(stderr, "line %zu at %.3f s: %lld characters\n", i + 1, bench::Seconds(appendedAt[i]),
                     static_cast<long long>(lineSizes[i]));
    for (const QString& error : services.errors)
        std::fprintf(stderr, "error box: %s\n", qPrintable(error));
    form.Button_Open->click();
    return complete && garbledLines == 0 && tally.Unfitted() == 0 && services.errors.isEmpty() ? 0 : 1;
}
