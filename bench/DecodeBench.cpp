// Decoding: an 8 MiB burst of weight frames, a quarter in each format (with
// a checksum error, motion, net and negative frames among them), fed to a
// decoder per format in 4 KiB reads as the port's subscribers get them; the
// readings of each read are taken and dropped, as a listener does. CPU time
// of the decoding alone (making the frames is left out), best and median of
// the runs; also the readings, so that a fast wrong decoder shows.
//   zorvalt_bench_decode [--mib 8] [--runs 5]
#include "BenchSupport.h"
#include "weights/FrameSplitter.h"
#include "weights/WeightDecoder.h"

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>
#include <vector>

namespace {

constexpr qsizetype kReadBytes = 4096;

// A small generator of its own so that every run sends the same frames.
struct Lcg {
    quint32 state = 12345;
    quint32 Next() { return state = state * 1664525u + 1013904223u; }
};

QByteArray Digits(quint32 value, int width)
{
    return QByteArray::number(value).rightJustified(width, '0').right(width);
}

QByteArray StatusWordFrame(Lcg& r, int n)
{
    // Status word B: gross or net, sign, motion, kg.
    const char b = char(0x30 | (r.Next() % 2) | ((r.Next() % 2) << 1) | ((r.Next() % 4 == 0) << 3));
    const QByteArray frame = QByteArray("\x02" "4") + b + ' ' + Digits(r.Next() % 1000000, 6) + Digits(r.Next() % 10000, 6) + '\r';
    // One frame in 100 with its checksum off by one.
    return frame + char((weights::StatusWordChecksum(frame) + (n % 100 == 0)) & 0x7F);
}

QByteArray CommaFrame(Lcg& r)
{
    return QByteArray(r.Next() % 4 ? "ST," : "US,") + (r.Next() % 2 ? "GS," : "NT,") + (r.Next() % 5 ? '+' : '-')
           + Digits(r.Next() % 10000, 4) + '.' + Digits(r.Next() % 100, 2) + "kg\r\n";
}

QByteArray BalanceFrame(Lcg& r, int n)
{
    if (n % 50 == 0)
        return "S I\r\n";
    return QByteArray(r.Next() % 4 ? "S S " : "S D ") + QByteArray::number(r.Next() % 100000).rightJustified(7, ' ')
           + '.' + Digits(r.Next() % 100, 2) + " g\r\n";
}

QByteArray PlainFrame(Lcg& r)
{
    return QByteArray(r.Next() % 3 ? "   " : " - ") + QByteArray::number(r.Next() % 1000) + '.' + Digits(r.Next() % 1000, 3)
           + " kg\r\n";
}

QByteArray Stream(weights::FormatId format, qsizetype bytes)
{
    Lcg r;
    QByteArray stream;
    stream.reserve(bytes + 64);
    for (int n = 0; stream.size() < bytes; ++n) {
        switch (format) {
        case weights::FormatId::StatusWord: stream += StatusWordFrame(r, n); break;
        case weights::FormatId::CommaStatus: stream += CommaFrame(r); break;
        case weights::FormatId::BalanceReply: stream += BalanceFrame(r, n); break;
        case weights::FormatId::PlainNumber: stream += PlainFrame(r); break;
        }
    }
    return stream;
}

struct Run {
    double cpuSeconds = 0;
    quint64 readings = 0;
    quint64 failed = 0;
};

Run Decode(const QByteArray& stream)
{
    weights::WeightDecoder decoder;
    std::vector<weights::Reading> readings;
    const QDateTime arrival = QDateTime::currentDateTime();
    quint64 taken = 0;
    const double before = bench::CpuSeconds();
    for (qsizetype at = 0; at < stream.size(); at += kReadBytes) {
        decoder.Feed(QByteArrayView(stream).sliced(at, std::min(kReadBytes, stream.size() - at)), arrival, readings);
        taken += readings.size();
        readings.clear();
    }
    const double cpu = bench::CpuSeconds() - before;
    const auto& c = decoder.Counts();
    if (taken != c.readings)
        qFatal("%llu readings taken, %llu counted", taken, c.readings);
    return {cpu, c.readings, c.badChecksum + c.badStructure + c.overlong + c.unrecognised};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int mib = bench::Option(app.arguments(), "--mib", "8").toInt();
    const int runs = std::max(1, bench::Option(app.arguments(), "--runs", "5").toInt());
    const QString name = QStringLiteral("decode %1 MiB of frames").arg(mib);
    const QLocale english(QLocale::English);

    const weights::FormatId formats[] = {weights::FormatId::StatusWord, weights::FormatId::CommaStatus,
                                         weights::FormatId::BalanceReply, weights::FormatId::PlainNumber};
    std::vector<QByteArray> streams;
    qsizetype total = 0;
    for (const auto format : formats) {
        streams.push_back(Stream(format, qsizetype(mib) * 1024 * 1024 / 4));
        total += streams.back().size();
    }

    std::vector<double> totals;
    std::vector<Run> last;
    for (int run = 0; run < runs; ++run) {
        last.clear();
        double cpu = 0;
        for (const QByteArray& stream : streams) {
            last.push_back(Decode(stream));
            cpu += last.back().cpuSeconds;
        }
        totals.push_back(cpu);
    }
    std::sort(totals.begin(), totals.end());
    const double best = totals.front();
    const double median = totals[totals.size() / 2];
    const auto mbPerSecond = [&](double seconds) { return double(total) / 1e6 / seconds; };

    for (std::size_t i = 0; i < streams.size(); ++i)
        bench::Row(name, weights::FormatName(formats[i]) + QStringLiteral(": readings / frames that failed / MB/s (last run)"),
                   QStringLiteral("%1 / %2 / %3")
                       .arg(english.toString(last[i].readings), english.toString(last[i].failed),
                            bench::Fixed(double(streams[i].size()) / 1e6 / last[i].cpuSeconds, 0)));
    bench::Row(name, QStringLiteral("bytes"), english.toString(total));
    bench::Row(name, QStringLiteral("CPU, best / median of %1 runs").arg(runs),
               QStringLiteral("%1 ms / %2 ms").arg(bench::Fixed(best * 1000, 0), bench::Fixed(median * 1000, 0)));
    bench::Row(name, QStringLiteral("MB/s, best / median"),
               QStringLiteral("%1 / %2").arg(bench::Fixed(mbPerSecond(best), 0), bench::Fixed(mbPerSecond(median), 0)));
    return 0;
}
