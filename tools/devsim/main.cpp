// zorvalt-devsim: publishes a simulated device under a COM name and plays it
// until interrupted.
#include "tools/devsim/CommandLine.h"
#include "tools/devsim/Device.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <stdexcept>

namespace {

constexpr int kHighestCom = 256;

// A name with no entry at all: a dangling link may still be another
// simulator's, or point at a device somebody meant.
QString FirstFreeComName(const QString& portsDir)
{
    for (int n = 1; n <= kHighestCom; ++n) {
        const QString name = QStringLiteral("COM%1").arg(n);
        const QFileInfo entry(QDir(portsDir).filePath(name));
        if (!entry.exists() && !entry.isSymLink())
            return name;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zorvalt-devsim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION_TEXT));
    devsim::Invocation run = devsim::ParseCommandLine(app);

    if (!QDir().mkpath(run.portsDir)) {
        std::fprintf(stderr, "zorvalt-devsim: cannot create %s\n", qPrintable(run.portsDir));
        return 1;
    }
    if (run.comName.isEmpty())
        run.comName = FirstFreeComName(run.portsDir);
    if (run.comName.isEmpty()) {
        std::fprintf(stderr, "zorvalt-devsim: COM1 to COM%d are all taken in %s\n", kHighestCom,
                     qPrintable(run.portsDir));
        return 1;
    }

    // Blocked before the device thread starts, so it inherits the mask and
    // only sigwait below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        const devsim::Device device(run.portsDir, run.comName, std::move(run.personality));
        std::printf("%s -> %s\n", qPrintable(device.ComName()), qPrintable(device.SlavePath()));
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stopSignals, &signal);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
