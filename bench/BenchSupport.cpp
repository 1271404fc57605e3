/*
 * Gives benchmark programs their measurements, table output, waiting and simulated device. Memory
 * figures come from the kernel's status text for this process and CPU time from getrusage, so a
 * child process's work stays out of both. Waiting runs a nested event loop, so timers and window
 * events are still handled meanwhile.
 */
#include "BenchSupport.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <stdexcept>
#include <sys/resource.h>

namespace bench {
namespace {

// Returns -1 when the file or the field is missing. From "VmRSS:   5120 kB" it cuts the name and
// colon, trims to "5120 kB" and converts the first word, 5120.
long StatusKiB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLong();
    }
    return -1;
}

}  // namespace

void PreferOffscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool ShowOnScreen(QWidget& window)
{
    window.show();
    // windowHandle is null until the native window exists, hence the test before isExposed.
    return WaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 5000);
}

void Row(const QString& benchmark, const QString& figure, const QString& value)
{
    std::printf("| %s | %s | %s |\n", qPrintable(benchmark), qPrintable(figure), qPrintable(value));
    // Output to a pipe is buffered, so without the flush a crash later on would lose finished
    // rows.
    std::fflush(stdout);
}

QString Fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

double CpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long RssKiB() { return StatusKiB("VmRSS"); }

long AnonRssKiB() { return StatusKiB("RssAnon"); }

long PeakRssKiB() { return StatusKiB("VmHWM"); }

double Seconds(qint64 nanoseconds) { return double(nanoseconds) / 1e9; }

bool WaitFor(const std::function<bool()>& done, int timeoutMs, int checkMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start(checkMs);
    loop.exec();
    // Asked again rather than remembered, so a condition met just as the time runs out still
    // counts; `done` must therefore bear repeated calls.
    return done();
}

QString Option(const QStringList& args, const QString& name, const QString& fallback)
{
    const qsizetype at = args.indexOf(name);
    // A name given last, with no value after it, yields the fallback.
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

DevsimProcess::DevsimProcess(const QString& portsDir, const QString& comName, const QStringList& personality)
{
    // Errors go straight to the benchmark's stderr, while stdout stays readable here for the
    // start-up wait.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(ZORVALT_DEVSIM_PATH),
                   QStringList{QStringLiteral("--ports"), portsDir, QStringLiteral("--name"), comName} + personality);
    // It prints "COMn -> /dev/pts/N" once the device is published.
    if (!process_.waitForStarted(5000) || !process_.waitForReadyRead(5000))
        throw std::runtime_error("zorvalt-devsim did not start: " + process_.errorString().toStdString());
}

DevsimProcess::~DevsimProcess()
{
    process_.terminate();
    // A simulator that ignores the polite request for 5 s is killed, and waited for again so that
    // it has ended before process_ is destroyed.
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString DevsimProcess::Escaped(const QByteArray& bytes)
{
    QString text;
    for (const char c : bytes)
        text += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'));
    return text;
}

}  // namespace bench
