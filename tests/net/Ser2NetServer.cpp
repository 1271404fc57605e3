/*
 * Runs a ser2net process for a test. The constructor writes the configuration, starts the program
 * and polls until each port listens; a failure leaves a message in error_ and returns early.
 * Kill() ends the process and also serves the destructor.
 */
#include "tests/net/Ser2NetServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace nettest {

namespace {
constexpr int kStartLimitMs = 5000;
}

Ser2NetServer::Ser2NetServer(const std::vector<Ser2NetConnection>& connections)
{
    const QString config = dir_.filePath("ser2net.yaml");
    QFile file(config);
    if (!dir_.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(Ser2NetConfiguration(connections)) < 0 || !file.flush()) {
        error_ = "cannot write " + config;
        return;
    }
    file.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set in the child's environment only, so the test process keeps the real ioctl.
    env.insert("LD_PRELOAD", PTY_MODEM_LINES_LIB);
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // -n -d: foreground, log to stdout; -u: no UUCP lock files; -P: the pid
    // file in our directory, not in /run.
    process_.start(SER2NET_EXE, {"-n", "-d", "-u", "-P", dir_.filePath("ser2net.pid"), "-c", config});
    if (!process_.waitForStarted(kStartLimitMs)) {
        error_ = QString(SER2NET_EXE) + " does not start: " + process_.errorString();
        return;
    }
    // One limit shared by all ports, not one for each.
    const QDeadlineTimer deadline(kStartLimitMs);
    for (const Ser2NetConnection& c : connections) {
        while (!IsListening(c.port)) {
            // A ser2net that has exited ends the wait at once, and its merged output goes into the
            // message.
            if (deadline.hasExpired() || process_.state() != QProcess::Running) {
                process_.waitForFinished(0);
                error_ = QString("ser2net does not listen on port %1: %2")
                             .arg(c.port)
                             .arg(QString::fromUtf8(process_.readAll()));
                return;
            }
            QThread::msleep(10);
        }
    }
}

Ser2NetServer::~Ser2NetServer() { Kill(); }

void Ser2NetServer::Kill()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    // Waits for the exit, so the process is gone before its directory is removed.
    process_.waitForFinished(kStartLimitMs);
}

}  // namespace nettest
