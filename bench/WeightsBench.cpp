// The Weights window over a whole shift: the memory its reading history
// takes for 8 hours at 10 readings a second, and the time the trend plot
// takes to repaint from it, the whole session and the last minutes.
#include "bench/BenchSupport.h"
#include "terminal/weights/TrendPlot.h"
#include "weights/session/ReadingHistory.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

namespace {

using weights::Reading;

// A comma status line as a scale at rest or settling sends it.
Reading Frame(qint64 ms, qint64 hundredths, bool stable)
{
    Reading reading;
    reading.value = weights::Decimal{hundredths < 0, quint64(std::abs(hundredths)), 2};
    reading.unit = QStringLiteral("kg");
    reading.stability = stable ? weights::Stability::Stable : weights::Stability::Motion;
    reading.basis = weights::Basis::Gross;
    reading.format = weights::FormatId::CommaStatus;
    reading.arrival = QDateTime::fromMSecsSinceEpoch(ms);
    reading.frame = QStringLiteral("%1,GS,%2%3kg\r\n")
                        .arg(QLatin1String(stable ? "ST" : "US"), QLatin1String(hundredths < 0 ? "-" : "+"))
                        .arg(QString::number(std::abs(hundredths) / 100.0, 'f', 2), 7, QChar('0'))
                        .toLatin1();
    return reading;
}

// `count` readings 100 ms apart: a load placed every few minutes, settling
// over two seconds, with the last digit flickering; or (`distinct`) a value
// that never repeats, the worst case for keeping frames once.
weights::ReadingHistory Shift(qsizetype count, bool distinct)
{
    QRandomGenerator random(42);
    weights::ReadingHistory history;
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - count * 100;
    qint64 load = 0;
    qint64 settledAt = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 ms = start + i * 100;
        if (random.bounded(1800) == 0) {
            load = random.bounded(0, 300000);
            settledAt = i + 20;
        }
        const bool stable = i >= settledAt;
        const qint64 shown = distinct ? i : stable ? load + random.bounded(-1, 2) : load + random.bounded(-5000, 5000);
        const Reading reading = Frame(ms, shown, stable);
        history.Append(reading, weights::ReadingStatus::Of(reading, reading.stability, false));
    }
    return history;
}

void Memory(qsizetype count)
{
    // Counted from what the history holds (every vector's and array's
    // capacity): the readings made to fill it come and go on the same heap,
    // so the process's resident memory would count them too.
    for (bool distinct : {false, true}) {
        const weights::ReadingHistory history = Shift(count, distinct);
        const QString name = distinct ? QStringLiteral("history, every frame distinct")
                                      : QStringLiteral("history, a settling scale");
        bench::Row(name, QStringLiteral("bytes a reading (%1 readings)").arg(count),
                   bench::Fixed(double(history.MemoryBytes()) / double(count), 1));
    }
}

void Repaint(qsizetype count, int repaints)
{
    const weights::ReadingHistory history = Shift(count, false);
    terminal::TrendPlot plot(history);
    plot.resize(1200, 300);
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    const struct {
        const char* name;
        qint64 spanMs;
    } views[] = {{"whole session", 0}, {"last 5 minutes", 300'000}};
    for (const auto& view : views) {
        plot.SetSpanMs(view.spanMs);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < repaints; ++i) {
            QPainter painter(&image);
            plot.render(&painter);
        }
        bench::Row(QStringLiteral("plot repaint, %1, 1200 x 300").arg(QLatin1String(view.name)),
                   QStringLiteral("ms a repaint (%1 readings)").arg(count),
                   bench::Fixed(double(clock.nsecsElapsed()) / 1e6 / repaints, 2));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    bench::PreferOffscreen();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype readings = bench::Option(args, "--readings", "288000").toLongLong();
    Memory(readings);
    Repaint(readings, bench::Option(args, "--repaints", "50").toInt());
    return 0;
}
