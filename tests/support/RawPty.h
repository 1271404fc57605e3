#pragma once
// A pseudo-terminal that nobody plays, in the port map: the test holds the
// master and decides whether it reads, and can put the slave in any line
// state first. For tests about what a terminal device does; a test that only
// needs an echo or modem lines uses loop:// (serial/backend/LoopDevice.h).
#include "tests/support/PortMap.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QThread>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

class RawPty {
public:
    // Publishes the slave as `portsDir`/`comName`.
    RawPty(const QString& portsDir, const QString& comName) : link_(QDir(portsDir).filePath(comName))
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) < 0 || ::unlockpt(master_) < 0)
            throw std::runtime_error("no pty");
        slavePath_ = QString::fromLocal8Bit(::ptsname(master_));
        // Keeps the pty alive and its settings between the program's opens.
        heldSlave_ = ::open(slavePath_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (heldSlave_ < 0 || !MapPort(portsDir, comName, slavePath_))
            throw std::runtime_error("no slave");
    }
    ~RawPty()
    {
        QFile::remove(link_);
        ::close(heldSlave_);
        if (master_ >= 0)
            ::close(master_);
    }

    QString SlavePath() const { return slavePath_; }
    int Master() const { return master_; }

    // The line as a freshly plugged device has it: echo, CR to LF, signals.
    void SetKernelDefaults()
    {
        termios tio{};
        ::tcgetattr(heldSlave_, &tio);
        tio.c_iflag = ICRNL | IXON | BRKINT | IMAXBEL;
        tio.c_oflag = OPOST | ONLCR;
        tio.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
        tio.c_cflag = CS8 | CREAD | HUPCL;
        ::cfsetspeed(&tio, B38400);
        ::tcsetattr(heldSlave_, TCSANOW, &tio);
    }
    termios SlaveSettings() const
    {
        termios tio{};
        ::tcgetattr(heldSlave_, &tio);
        return tio;
    }
    void SetSlaveSpeed(speed_t speed)
    {
        termios tio = SlaveSettings();
        ::cfsetspeed(&tio, speed);
        ::tcsetattr(heldSlave_, TCSANOW, &tio);
    }

    // The far end goes away, as a pulled adapter does.
    void Vanish()
    {
        ::close(master_);
        master_ = -1;
    }

    void Send(const QByteArray& bytes) { [[maybe_unused]] auto n = ::write(master_, bytes.constData(), bytes.size()); }
    // What the program wrote, collected for up to `ms`.
    QByteArray Drain(int ms)
    {
        QByteArray got;
        for (int waited = 0; waited <= ms; waited += 10) {
            char chunk[65536];
            ssize_t n;
            while ((n = ::read(master_, chunk, sizeof chunk)) > 0)
                got.append(chunk, n);
            QThread::msleep(10);
        }
        return got;
    }

private:
    QString link_;
    QString slavePath_;
    int master_ = -1;
    int heldSlave_ = -1;
};

}  // namespace testsupport
