#pragma once
// What every benchmark program shares: its rows of the result table, the
// process's own figures, a simulated device in a process of its own, and a
// wait that sleeps in the event loop instead of spinning.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace bench {

// Call before the QApplication: draw offscreen unless QT_QPA_PLATFORM names
// a platform.
void PreferOffscreen();
// Shows `window` and waits (at most 5 s) until it is on screen.
bool ShowOnScreen(QWidget& window);

// One row of the table scripts/bench prints: "| benchmark | figure | value |".
void Row(const QString& benchmark, const QString& figure, const QString& value);
QString Fixed(double value, int decimals);

// CPU seconds the process has used, user and system.
double CpuSeconds();
// Resident memory now and at its peak, in KiB.
long RssKiB();
// Of that, the process's own memory: what it allocated, without the pages of
// program and library files it has touched (shared, and never given back).
long AnonRssKiB();
long PeakRssKiB();
double Seconds(qint64 nanoseconds);

// Runs the event loop (sleeping while nothing happens) until `done` or
// `timeoutMs`; checks `done` every `checkMs`. True when done.
bool WaitFor(const std::function<bool()>& done, int timeoutMs, int checkMs = 20);

// A command-line option's value, e.g. Option(args, "--seconds", "60").
QString Option(const QStringList& args, const QString& name, const QString& fallback);

// zorvalt-devsim as a process of its own, so its work is not counted as the
// program's. Publishes `comName` in `portsDir`; stops it on destruction.
class DevsimProcess {
public:
    DevsimProcess(const QString& portsDir, const QString& comName, const QStringList& personality);
    ~DevsimProcess();
    DevsimProcess(const DevsimProcess&) = delete;
    DevsimProcess& operator=(const DevsimProcess&) = delete;

    // `bytes` in the escapes the simulator's command line takes.
    static QString Escaped(const QByteArray& bytes);

private:
    QProcess process_;
};

}  // namespace bench
