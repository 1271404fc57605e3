// Log growth: a million weight readings (40 characters once rendered)
// appended to the main window's log the way the receive handler appends them
// (without its pauses), then the cost of showing the end of that log, of
// finding a text in it, of showing it otherwise (hex, timestamps, split at
// line ends) or wider and of clearing it
// with "Kasuj"; then a find of a long needle in a repetitive log.
//   zorvalt_bench_log [--lines 1000000]
#include "BenchSupport.h"
#include "terminal/ComMainForm.h"
#include "terminal/LogMemo.h"
#include "log/ShownLine.h"
#include "log/RenderControlChars.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <functional>

namespace {

constexpr int kLineLength = 40;
constexpr int kPumpEvery = 1000;  // lines between two turns of the event loop

// A weight reading as a device sends it; 40 characters once rendered.
QByteArray Reading(int n)
{
    const QByteArray line = "ST,GS,+" + QByteArray::number(n % 100000 / 100.0, 'f', 2).rightJustified(9, ' ')
                            + "kg  #" + QByteArray::number(n).rightJustified(11, '0') + "\r\n";
    return line;
}

// The part of a reading only that reading holds ("#00000999999"), as hex pairs.
QString HexPairs(int n)
{
    return QString::fromLatin1(logdoc::HexPairs("#" + QByteArray::number(n).rightJustified(11, '0')));
}

}  // namespace

int main(int argc, char** argv)
{
    bench::PreferOffscreen();
    QApplication app(argc, argv);
    const int lines = bench::Option(app.arguments(), "--lines", "1000000").toInt();
    const QString name = QStringLiteral("log growth, %1 lines").arg(QLocale(QLocale::English).toString(lines));

    terminal::TForm1 form;
    bench::ShowOnScreen(form);
    if (logdoc::RenderControlChars(Reading(0)).size() != kLineLength)
        qFatal("the reading is not %d characters long once rendered", kLineLength);

    // Making the readings is the device's work: timed alone, then left out.
    QElapsedTimer clock;
    clock.start();
    qsizetype made = 0;
    for (int n = 0; n < lines; ++n)
        made += Reading(n).size();
    const double makingSeconds = bench::Seconds(clock.nsecsElapsed());

    const long rssBefore = bench::RssKiB();
    const QDateTime arrival = QDateTime::currentDateTime();
    clock.restart();
    for (int n = 0; n < lines; ++n) {
        form.Memo->AppendReceived(Reading(n), arrival);
        if (n % kPumpEvery == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    const double appendSeconds = bench::Seconds(clock.nsecsElapsed()) - makingSeconds;
    const long rssAfter = bench::RssKiB();

    QScrollBar* bar = form.Memo->verticalScrollBar();
    bar->setValue(bar->minimum());
    form.Memo->viewport()->repaint();
    clock.restart();
    bar->setValue(bar->maximum());
    form.Memo->viewport()->repaint();
    const double repaintMs = clock.nsecsElapsed() / 1e6;

    const bool complete = form.Memo->LineCount() == lines
                          && form.Memo->Line(lines - 1) == logdoc::RenderControlChars(Reading(lines - 1));

    // From the top, a text only the last line holds: every line is read.
    const QString last = QString::fromLatin1("#" + QByteArray::number(lines - 1).rightJustified(11, '0'));
    form.Memo->Select({}, {});
    clock.restart();
    const bool found = form.Memo->Find(last, false, false) && form.Memo->SelectionStart().line == lines - 1;
    const double findMs = clock.nsecsElapsed() / 1e6;

    // The options change how every line looks: the log is wrapped again
    // (the shown lines, and the rest as the view does it), and a find reads
    // every line in its new form.
    auto timed = [&](const std::function<void()>& change) {
        clock.restart();
        change();
        form.Memo->viewport()->repaint();
        return clock.nsecsElapsed() / 1e6;
    };
    const double hexMs = timed([&] { form.Memo->SetHex(true); });
    const double timestampsMs = timed([&] { form.Memo->SetTimestamps(true); });
    const double optionsMs = hexMs + timestampsMs;
    form.Memo->Select({}, {});
    clock.restart();
    const bool foundShown = form.Memo->Find(HexPairs(lines - 1), false, false)
                            && form.Memo->SelectionStart().line == lines - 1;
    const double findShownMs = clock.nsecsElapsed() / 1e6;
    form.Memo->Select({}, {});
    clock.restart();
    const bool foundBytes = form.Memo->Find(HexPairs(lines - 1), true, false)
                            && form.Memo->SelectionStart().line == lines - 1;
    const double findBytesMs = clock.nsecsElapsed() / 1e6;
    // Split at line ends: the frames are found in steps while the event
    // loop turns, then the view lays out what it shows. The longest wait
    // between two turns of the loop is the step.
    QElapsedTimer sinceTurn;
    double longestTurnMs = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        longestTurnMs = qMax(longestTurnMs, sinceTurn.nsecsElapsed() / 1e6);
        sinceTurn.restart();
    });
    clock.restart();
    form.Memo->SetSplit(true);
    const double splitAskedMs = clock.nsecsElapsed() / 1e6;
    sinceTurn.start();
    turns.start();
    while (!form.Memo->Options().split)
        QCoreApplication::processEvents();
    form.Memo->viewport()->repaint();
    const double splitMs = clock.nsecsElapsed() / 1e6;
    turns.stop();
    const bool split = form.Memo->LineCount() == lines;
    const double splitOffMs = timed([&] { form.Memo->SetSplit(false); });
    const double optionsOffMs = timed([&] {
        form.Memo->SetHex(false);
        form.Memo->SetTimestamps(false);
    });
    // A wider window wraps the log anew.
    const double resizeMs = timed([&] { form.resize(form.width() + 40, form.height()); });

    clock.restart();
    form.Button1->click();  // "Kasuj"
    const double clearMs = clock.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    const long rssCleared = bench::RssKiB();

    // A needle that nearly matches everywhere: 100 MiB of one byte (chunks
    // of 64 KiB sharing one array), the needle a 'b' and 399 of that byte.
    const QByteArray chunk(64 * 1024, 'a');
    const QByteArray needle = "b" + QByteArray(399, 'a');
    for (int i = 0; i < 1600; ++i)
        form.Memo->AppendReceived(chunk, arrival);
    form.Memo->AppendReceived(needle, arrival);
    QCoreApplication::processEvents();
    form.Memo->Select({}, {});
    clock.restart();
    const bool foundLong = form.Memo->Find(QString::fromLatin1(needle), false, false)
                           && form.Memo->SelectionStart().line == 1600;
    const double findLongMs = clock.nsecsElapsed() / 1e6;
    form.Button1->click();

    const double bytesPerLine = (rssAfter - rssBefore) * 1024.0 / lines;
    const qsizetype lineBytes = Reading(0).size();
    bench::Row(name, QStringLiteral("lines per second"), QString::number(qRound64(lines / appendSeconds)));
    bench::Row(name, QStringLiteral("RSS per line above its %1 bytes").arg(lineBytes),
               bench::Fixed(bytesPerLine - lineBytes, 0) + " B");
    bench::Row(name, QStringLiteral("repaint after a scroll to the end"), bench::Fixed(repaintMs, 1) + " ms");
    bench::Row(name, QStringLiteral("find a text only the last line holds, from the top"),
               bench::Fixed(findMs, 0) + " ms");
    bench::Row(name, QStringLiteral("\"Hex\" and \"Timestamps\" turned on / off again, with the repaint"),
               bench::Fixed(optionsMs, 0) + " ms / " + bench::Fixed(optionsOffMs, 0) + " ms");
    bench::Row(name, QStringLiteral("\"Hex\" on, \"Timestamps\" on, each with the repaint"),
               bench::Fixed(hexMs, 1) + " ms / " + bench::Fixed(timestampsMs, 1) + " ms");
    bench::Row(name, QStringLiteral("the window 40 pixels wider, with the repaint"), bench::Fixed(resizeMs, 1) + " ms");
    bench::Row(name, QStringLiteral("find the last line's hex pairs with both on: as shown / as bytes"),
               bench::Fixed(findShownMs, 0) + " ms / " + bench::Fixed(findBytesMs, 0) + " ms");
    bench::Row(name, QStringLiteral("\"Split at Line Ends\" on: asked / in force with the repaint / longest step"),
               bench::Fixed(splitAskedMs, 1) + " ms / " + bench::Fixed(splitMs, 0) + " ms / "
                   + bench::Fixed(longestTurnMs, 1) + " ms");
    bench::Row(name, QStringLiteral("\"Split at Line Ends\" off again, with the repaint"),
               bench::Fixed(splitOffMs, 1) + " ms");
    bench::Row(name, QStringLiteral("\"Kasuj\" on the full log"), bench::Fixed(clearMs, 0) + " ms");
    bench::Row(name, QStringLiteral("RSS after \"Kasuj\", above the empty window"),
               bench::Fixed((rssCleared - rssBefore) / 1024.0, 1) + " MiB");
    bench::Row(QStringLiteral("log find, 100 MiB of one byte"), QStringLiteral("find a 400-byte needle that nearly matches everywhere"),
               bench::Fixed(findLongMs, 0) + " ms");
    return complete && found && foundShown && foundBytes && split && foundLong && made > 0 && form.Memo->LineCount() == 0 ? 0 : 1;
}
