// Log memory: what the main window's log costs per received byte, for an
// 8 MiB burst of all byte values (one chunk, as a burst lands after the
// handler's pause) and for an 8-hour shift of a scale sending weight lines at
// 9600 baud (a chunk per 350 ms, as the handler reads them); and what
// "Kasuj" gives back.
//   zorvalt_bench_log_memory [--burst-mib 8] [--hours 8]
#include "BenchSupport.h"
#include "terminal/ComMainForm.h"
#include "terminal/LogMemo.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>

namespace {

constexpr int kBytesPerSecond = 9600 / 10;  // 8N1
constexpr int kChunkMs = 350;               // the handler's two pauses

// The peak so far becomes the current figure (Linux's clear_refs).
void ResetPeakRss()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (!refs.open(QIODevice::WriteOnly) || refs.write("5") != 1)
        qWarning("cannot reset the peak RSS; the peak figure includes earlier work");
}

void Show(terminal::TForm1& form)
{
    QCoreApplication::processEvents();
    form.Memo->verticalScrollBar()->setValue(form.Memo->verticalScrollBar()->maximum());
    form.Memo->viewport()->repaint();
}

// Clears with "Kasuj": its time and what stays above the empty window.
void Kasuj(terminal::TForm1& form, const QString& name, long emptyKiB)
{
    QElapsedTimer clock;
    clock.start();
    form.Button1->click();
    const double ms = clock.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    bench::Row(name, QStringLiteral("\"Kasuj\""), bench::Fixed(ms, 1) + " ms");
    bench::Row(name, QStringLiteral("RSS after \"Kasuj\", above the empty window"),
               bench::Fixed((bench::RssKiB() - emptyKiB) / 1024.0, 1) + " MiB");
}

bool Burst(terminal::TForm1& form, int mebibytes)
{
    const QString name = QStringLiteral("log memory, %1 MiB burst").arg(mebibytes);
    const qint64 size = qint64(mebibytes) * 1024 * 1024;
    const long emptyKiB = bench::RssKiB();
    ResetPeakRss();
    {
        // The chunk as the port's read gives it, gone once logged.
        QByteArray chunk(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i)
            chunk[i] = char(i & 0xFF);
        form.Memo->AppendReceived(chunk, QDateTime::currentDateTime());
    }
    Show(form);
    const long afterKiB = bench::RssKiB();
    const long peakKiB = bench::PeakRssKiB();
    bench::Row(name, QStringLiteral("RSS per received byte"), bench::Fixed((afterKiB - emptyKiB) * 1024.0 / size, 2));
    bench::Row(name, QStringLiteral("peak RSS per received byte"), bench::Fixed((peakKiB - emptyKiB) * 1024.0 / size, 2));
    const bool whole = form.Memo->Store().Bytes(0).size() == size;
    Kasuj(form, name, emptyKiB);
    return whole;
}

bool Shift(terminal::TForm1& form, int hours)
{
    const QString name = QStringLiteral("log memory, %1 h of weight lines at 9600 baud").arg(hours);
    QByteArray stream;
    for (int i = 0; i < 100; ++i)
        stream += "ST,GS,+" + QByteArray::number(100.0 + i * 7.31, 'f', 2).rightJustified(8, ' ') + "kg\r\n";
    const qsizetype chunkSize = kBytesPerSecond * kChunkMs / 1000;
    const qint64 total = qint64(hours) * 3600 * kBytesPerSecond;

    const long emptyKiB = bench::RssKiB();
    ResetPeakRss();
    QDateTime arrival = QDateTime::currentDateTime();
    qint64 at = 0;
    for (qint64 sent = 0; sent < total; sent += chunkSize) {
        QByteArray chunk;
        while (chunk.size() < chunkSize) {
            chunk += stream.at(at);
            at = (at + 1) % stream.size();
        }
        form.Memo->AppendReceived(chunk, arrival);
        arrival = arrival.addMSecs(kChunkMs);
        if (form.Memo->LineCount() % 1000 == 0)
            QCoreApplication::processEvents();
    }
    Show(form);
    const long afterKiB = bench::RssKiB();
    const long peakKiB = bench::PeakRssKiB();
    bench::Row(name, QStringLiteral("bytes received (lines)"),
               QStringLiteral("%1 (%2)").arg(QLocale(QLocale::English).toString(total)).arg(form.Memo->LineCount()));
    bench::Row(name, QStringLiteral("RSS per received byte"), bench::Fixed((afterKiB - emptyKiB) * 1024.0 / total, 2));
    bench::Row(name, QStringLiteral("peak RSS per received byte"), bench::Fixed((peakKiB - emptyKiB) * 1024.0 / total, 2));
    bench::Row(name, QStringLiteral("RSS above the empty window"), bench::Fixed((afterKiB - emptyKiB) / 1024.0, 1) + " MiB");
    const bool whole = form.Memo->LineCount() == (total + chunkSize - 1) / chunkSize;
    Kasuj(form, name, emptyKiB);
    return whole;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::PreferOffscreen();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();

    terminal::TForm1 form;
    bench::ShowOnScreen(form);
    QCoreApplication::processEvents();

    const bool burst = Burst(form, bench::Option(args, "--burst-mib", "8").toInt());
    const bool shift = Shift(form, bench::Option(args, "--hours", "8").toInt());
    return burst && shift ? 0 : 1;
}
