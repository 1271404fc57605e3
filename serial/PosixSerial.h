#pragma once
// The one POSIX backend of the serial layer: every termios and ioctl call of
// the program lives behind these functions, so another platform needs only
// another implementation of this header.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace serial {

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };

struct LineSettings {
    int baud = 9600;
    int dataBits = 8;
    Parity parity = Parity::None;
    bool parityCheck = false;
    StopBits stopBits = StopBits::One;
    bool rtsCtsFlow = false;
    bool xonXoffOut = false;
    bool xonXoffIn = false;
    char xonChar = 17;
    char xoffChar = 19;
};

struct ModemLines {
    bool cts = false;
    bool dsr = false;
    bool rlsd = false;
    bool ring = false;
    bool operator==(const ModemLines&) const = default;
};

// Cumulative line error counters of the driver.
struct LineErrorCounters {
    std::uint64_t frame = 0;
    std::uint64_t overrun = 0;
    std::uint64_t parity = 0;
    std::uint64_t bufferOverrun = 0;
};

// Opens `name` (see PortNames.h) exclusively: O_NONBLOCK, flock, TIOCEXCL.
// Returns the descriptor, or -1 with the failing call's errno in *error.
// Absent names, consoles and files that are not terminals are refused.
int OpenExclusive(const QString& name, int* error);

// Discards both queues, optionally drops DTR and RTS, gives up exclusivity
// and closes. Returns 0 or the errno of the failed discard.
int CloseDevice(int fd, bool dropModemLines);

// Line settings; 0 or errno. The rate is read back: drivers round.
int ApplyLineSettings(int fd, const LineSettings& settings);
std::optional<int> CurrentBaud(int fd);

int SetDtr(int fd, bool on);
int SetRts(int fd, bool on);
// Lines the driver cannot tell (a pseudo-terminal) read as all off.
ModemLines ReadModemLines(int fd);

// Bytes waiting in the driver's input / output queue; -1 with errno on error.
int InputQueueCount(int fd);
int OutputQueueCount(int fd);

enum class Queue { Input, Output, Both };
int Discard(int fd, Queue queue);

// Writes all of `data` within `limitMs` (negative: no limit). On time-out
// the unsent rest is discarded, so it never goes out later. Returns 0,
// ETIMEDOUT, or the errno of a failed write; *sent is the count written.
int WriteWithin(int fd, const QByteArray& data, qint64 limitMs, qsizetype* sent);

// Nothing when the driver keeps no counters (pseudo-terminals, some USB).
std::optional<LineErrorCounters> ReadLineErrorCounters(int fd);

}  // namespace serial
