#pragma once
// The program's side of a simulated device, in plain POSIX calls: opens the
// slave through its COM link, sets the line, writes and reads with bounds.
#include <QByteArray>
#include <QString>

namespace devsimtest {

class SlaveEnd {
public:
    explicit SlaveEnd(const QString& path);
    ~SlaveEnd();
    SlaveEnd(const SlaveEnd&) = delete;
    SlaveEnd& operator=(const SlaveEnd&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // Standard rates go through their Bnnn constant, others through BOTHER,
    // as a serial layer would.
    bool SetLine(int baud, int dataBits = 8, char parity = 'N', int stopBits = 1);
    bool Write(const QByteArray& bytes);
    // Reads until `count` bytes came, the line hung up, or timeoutMs passed.
    QByteArray ReadUntil(int count, int timeoutMs);
    // Everything that arrives within `ms`.
    QByteArray ReadFor(int ms) { return ReadUntil(1 << 30, ms); }
    // Set once a read saw the device go away (POLLHUP, then 0 or EIO).
    bool HungUp() const { return hungUp_; }

private:
    int fd_ = -1;
    bool hungUp_ = false;
};

}  // namespace devsimtest
