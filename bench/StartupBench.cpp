// Start-up: from exec to the main window's first paint, then the resident
// memory and CPU while idle with the port open; meant to run under Xvfb.
// Each run is a fresh process that starts the way the program does.
//   zorvalt_bench_startup [--runs 5]
#include "BenchSupport.h"
#include "app/ProbeForms.h"
#include "terminal/ComMainForm.h"
#include "tests/support/TestEnvironment.h"
#include "tools/devsim/Device.h"
#include "tools/devsim/Personalities.h"
#include "ui/Services.h"

#include <QApplication>
#include <QEvent>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <memory>

namespace {

constexpr int kIdleMs = 2000;

// The monotonic clock is shared by all processes on the machine, so the parent can subtract its
// own start time from a paint time printed by the child.
qint64 MonotonicNs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Notes the first paint of the window, then opens the port, idles and
// prints "<paint time ns> <idle RSS KiB> <idle CPU s> <error boxes>".
class Probe : public QObject {
public:
    explicit Probe(terminal::TForm1& form, const testsupport::RecordingServices& services)
        : form_(form), services_(services)
    {
        form.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Zero means not painted yet, so later repaints neither move the time nor open the port
        // again.
        if (event->type() == QEvent::Paint && paintedAt_ == 0) {
            paintedAt_ = MonotonicNs();
            // The filter runs before the window handles its paint event. The zero timer puts the
            // opening off until control is back in the event loop, and returning false lets the
            // paint go through.
            QTimer::singleShot(0, this, [this] { OpenAndIdle(); });
        }
        return false;
    }

private:
    void OpenAndIdle()
    {
        form_.Button_Open->click();
        // Read after the click, so the CPU spent inside the click is not counted as idle.
        const double cpu = bench::CpuSeconds();
        QTimer::singleShot(kIdleMs, this, [this, cpu] {
            // The last figure is the number of error boxes, plus one if the port is not connected.
            // A port that failed to open without a box still gives 1, and the parent rejects the
            // run.
            std::printf("%lld %ld %f %lld\n", static_cast<long long>(paintedAt_), bench::RssKiB(),
                        bench::CpuSeconds() - cpu,
                        static_cast<long long>(services_.errors.size() + (form_.ComPort->Connected() ? 0 : 1)));
            // Closing the last window ends exec() in Child, which lets the process finish and the
            // parent stop waiting.
            form_.close();
        });
    }

    terminal::TForm1& form_;
    const testsupport::RecordingServices& services_;
    qint64 paintedAt_ = 0;
};

// The program's own start-up order, with the probe above watching.
int Child(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(ui::ApplicationTitle());
    testsupport::RecordingServices services;
    auto Form1 = std::make_unique<terminal::TForm1>();
    auto probeForms = std::make_unique<app::ProbeForms>(*Form1);
    const Probe probe(*Form1, services);
    Form1->show();
    const int result = application.exec();
    // The probe forms were built on the main form, so they go first.
    probeForms.reset();
    Form1.reset();
    return result;
}

// Takes a copy, so sorting leaves the caller's order alone. With an even count it returns the
// upper middle value: the third of four. The list must not be empty.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    // Decided before any application object exists, because Child creates its own QApplication and
    // a process may have only one.
    if (argc > 1 && QByteArray(argv[1]) == "--child")
        return Child(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = bench::Option(app.arguments(), "--runs", "5").toInt();
    testsupport::IsolatedEnvironment env;  // the children inherit it
    const devsim::Device device(env.PortsDir(), QStringLiteral("COM1"), devsim::MakeSilent());

    std::vector<double> paintMs;
    std::vector<double> rssMiB;
    std::vector<double> idleCpu;
    bool allRight = true;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Taken before start(), so creating the process is part of the measured time.
        const qint64 start = MonotonicNs();
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
        // Also false when the child could not be started. After a kill, the second wait collects
        // the process before the QProcess is destroyed.
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished();
            allRight = false;
            continue;
        }
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        // A run counts only with exactly four fields and no errors. A rejected run stays out of
        // the medians but still makes the exit code 1.
        if (figures.size() != 4 || figures[3] != "0") {
            allRight = false;
            continue;
        }
        paintMs.push_back((figures[0].toLongLong() - start) / 1e6);
        rssMiB.push_back(figures[1].toLong() / 1024.0);
        idleCpu.push_back(figures[2].toDouble());
    }
    // The three lists grow together, so this one check protects every Median call below.
    if (paintMs.empty())
        return 1;
    const QString name = QStringLiteral("start-up (%1, median of %2)")
                             .arg(QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM")).isEmpty()
                                      ? QStringLiteral("X server")
                                      : QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM")))
                             .arg(paintMs.size());
    bench::Row(name, QStringLiteral("exec to the main window's first paint"), bench::Fixed(Median(paintMs), 0) + " ms");
    bench::Row(name, QStringLiteral("RSS idle with the port open"), bench::Fixed(Median(rssMiB), 1) + " MiB");
    // CPU seconds over idle milliseconds, as a percentage: 0.01 s over 2000 ms gives 0.01 * 100000
    // / 2000 = 0.5 %.
    bench::Row(name, QStringLiteral("CPU idle with the port open"),
               bench::Fixed(Median(idleCpu) * 100000 / kIdleMs, 2) + " % of a core");
    return allRight ? 0 : 1;
}
