#pragma once
// The serial layer's one seam to the system. Everything that calls the
// operating system for a serial device stands behind this header: opening
// (with the presence, terminal, console and lock checks), line settings,
// modem lines, queues, reading, waiting and writing. Its types are the C++
// standard library's only, so a backend builds and is tested on its own.
//
// Error convention: every call that can fail returns an Error: what happened,
// which the program tests, and the system's own number for it, which is what
// every text shows. Error{} is success. Only the platform's files know the
// numbers (ErrorNumbers_<platform>.cpp).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace serial::backend {

// What happened.
enum class ErrorKind {
    None,
    Absent,        // nothing there by that name, or nothing usable as a port
    Busy,          // held by another open or another program
    NotATerminal,  // opens, but is no serial line
    TimedOut,      // the limit passed first
    Gone,          // the device or the connection went away
    Closed,        // used after it was closed
    Denied,        // the system does not allow it
    Refused,       // the server refused the connection
    Unreachable,   // the host is not found, or there is no way to it
    Unsupported,   // the other side lacks what a port needs
    Invalid,       // a value the device does not take, or does not hold as asked
    Cancelled,     // another thread called it off
    Failed,        // anything else the system reports
};

struct Error {
    ErrorKind kind = ErrorKind::None;
    int code = 0;  // the system's number, as texts show it
    explicit operator bool() const { return kind != ErrorKind::None; }
    bool Is(ErrorKind what) const { return kind == what; }
    bool operator==(const Error&) const = default;
};

// The error the system's number `code` stands for; 0 is success.
Error SystemError(int code);
// An error the program finds itself (not a system call), numbered as the
// system numbers that kind of error, so its texts read like the system's.
Error ErrorOf(ErrorKind kind);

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
    bool operator==(const LineSettings&) const = default;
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

enum class Queue { Input, Output, Both };

enum class WaitResult { Readable, Woken, TimedOut, Gone };

// One device, held exclusively from open to Close. Wake may be called from
// any thread; everything else from one thread at a time, except that one
// reader thread may Read, WaitReadable, ReadModemLines and OutputQueueCount
// while another thread configures and writes.
class Device {
public:
    virtual ~Device() = default;  // closes as Close(true) does, if still open

    // Takes what is waiting, up to `capacity`, without waiting; *count is 0
    // when nothing is. A device that went away (hang-up, read error) answers
    // its error, here and from then on; Gone() turns true.
    virtual Error Read(char* buffer, std::size_t capacity, std::size_t* count) = 0;
    virtual bool Gone() const = 0;
    // Waits up to limitMs (0: no wait) for input, a Wake or the device going
    // away. With wantInput false it waits for a Wake only.
    virtual WaitResult WaitReadable(int limitMs, bool wantInput = true) = 0;
    virtual void Wake() = 0;

    // The line exactly as given, raw. What the driver (or server) then
    // holds is read back: a rate rounded beyond RateAccepted, or data bits,
    // parity, stop bits or flow control other than asked, is Invalid.
    virtual Error Configure(const LineSettings& settings) = 0;
    virtual Error SetDtr(bool on) = 0;
    virtual Error SetRts(bool on) = 0;
    // Lines the driver cannot tell (a pseudo-terminal) read as all off.
    virtual ModemLines ReadModemLines() = 0;
    virtual Error InputQueueCount(int* count) = 0;
    virtual Error OutputQueueCount(int* count) = 0;
    virtual Error Discard(Queue queue) = 0;
    // Writes all of data and waits until the driver's output queue is empty,
    // within limitMs (negative: no limit). On time-out what has not left is
    // discarded, so it never goes out later: TimedOut, *sent what left.
    virtual Error WriteWithin(const char* data, std::size_t size, std::int64_t limitMs, std::size_t* sent) = 0;
    // Nothing when the driver keeps no counters (pseudo-terminals, some USB).
    virtual std::optional<LineErrorCounters> ReadLineErrorCounters() = 0;

    // Lets go of a device that went away at once, so its name is free for
    // the next device to take. Only the thread that owns the device calls it.
    virtual void Release() = 0;
    // Discards both queues, optionally drops DTR and RTS, gives the line its
    // settings from before the open back and lets go of the device. Returns
    // success or the error of the failed discard.
    virtual Error Close(bool dropModemLines) = 0;
};

// Opens `path` exclusively and puts the line raw at the rate it has, before
// anything is read. The transport is chosen by the name's scheme
// (Transports.h); a name without one goes to the platform's devices.
// Refused as Absent: what is not there, the system console; NotATerminal:
// what is no terminal device; Busy: a port held by another open, another
// program's exclusive use or a live lock file.
std::unique_ptr<Device> OpenDevice(const std::string& path, Error* error);

// A port this program can use, by what `path` leads to now: a terminal
// device that is not a console, or a name with a scheme (or a link to one)
// that its transport says is there. Opens and connects nothing.
bool IsSerialDevice(const std::string& path);

// --- the platform's local devices ---
std::unique_ptr<Device> OpenLocalDevice(const std::string& path, Error* error);
bool IsLocalSerialDevice(const std::string& path);
// True when `path` leads to a device the system uses as its console.
bool IsSystemConsole(const std::string& path);

// The system's text for an error.
std::string SystemErrorText(Error error);

}  // namespace serial::backend
