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

// Every directory made is private: the default map lies inside the zorvalt
// settings directory, which the program trusts only while it is the user's
// alone, whichever of the two creates it first.
bool MakePrivatePath(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath() && !MakePrivatePath(parent))
        return false;
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Another simulator may have made it meanwhile.
    return QDir().mkdir(info.absoluteFilePath(), ownerOnly) || QFileInfo(path).isDir();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zorvalt-devsim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION_TEXT));
    devsim::Invocation run = devsim::ParseCommandLine(app);

    if (!MakePrivatePath(run.portsDir)) {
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
        const devsim::Device device(run.portsDir, run.comName, std::move(run.personality), run.existingEntry);
        std::printf("%s -> %s\n", qPrintable(device.ComName()), qPrintable(device.SlavePath()));
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stopSignals, &signal);
    } catch (const devsim::EntryTaken& e) {
        std::fprintf(stderr, "%s (--replace replaces it)\n", e.what());
        return 1;
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
