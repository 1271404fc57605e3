// The serial layer's system calls on Windows: a COM port opened exclusively
// and overlapped, its line through the device control block, its input
// announced by WaitCommEvent and a Wake by an event of our own.
#include "serial/backend/CommState_win32.h"
#include "serial/backend/Deadline.h"
#include "serial/backend/NetworkClaim.h"
#include "serial/backend/SerialBackend.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <mutex>
#include <windows.h>

namespace serial::backend {
namespace {

using Clock = std::chrono::steady_clock;

// A cancelled or ended overlapped call completes at once; this bounds the
// wait for it all the same.
constexpr DWORD kSettleMs = 1000;

Error LastError() { return SystemError(static_cast<int>(GetLastError())); }

Error Check(BOOL ok) { return ok ? Error{} : LastError(); }

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// "COM3", "\\.\COM3" or "\\?\COM3" as the DOS device's name.
std::string DeviceName(const std::string& path)
{
    if (path.size() > 4 && path[0] == '\\' && path[1] == '\\' && (path[2] == '.' || path[2] == '?') && path[3] == '\\')
        return path.substr(4);
    return path;
}

// An event of our own for one overlapped call.
class Overlapped {
public:
    Overlapped() { ov_.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr); }
    ~Overlapped()
    {
        if (ov_.hEvent)
            CloseHandle(ov_.hEvent);
    }
    Overlapped(const Overlapped&) = delete;
    Overlapped& operator=(const Overlapped&) = delete;

    OVERLAPPED* Get()
    {
        const HANDLE event = ov_.hEvent;
        ov_ = OVERLAPPED{};
        ov_.hEvent = event;
        ResetEvent(event);
        return &ov_;
    }
    HANDLE Event() const { return ov_.hEvent; }
    OVERLAPPED* Pending() { return &ov_; }

private:
    OVERLAPPED ov_{};
};

class Win32Device final : public Device {
public:
    Win32Device(HANDLE handle, std::unique_ptr<NetworkClaim> claim)
        : handle_(handle), claim_(std::move(claim)), wake_(CreateEventA(nullptr, FALSE, FALSE, nullptr))
    {
    }

    ~Win32Device() override
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            Close(true);
        if (wake_)
            CloseHandle(wake_);
    }

    // Puts the line raw at the rate it has, reads return at once with what
    // is there, and keeps the line as it was for Close.
    Error Start()
    {
        if (!wake_ || !readOv_.Event() || !writeOv_.Event() || !waitOv_.Event())
            return LastError();
        DCB found{};
        found.DCBlength = sizeof found;
        if (!GetCommState(handle_, &found))
            return {ErrorKind::NotATerminal, static_cast<int>(GetLastError())};
        savedLine_ = found;
        COMMTIMEOUTS timeouts{};
        if (!GetCommTimeouts(handle_, &timeouts))
            return LastError();
        savedTimeouts_ = timeouts;
        dtrOn_ = found.fDtrControl == DTR_CONTROL_ENABLE;
        rtsOn_ = found.fRtsControl != RTS_CONTROL_DISABLE;
        LineSettings raw;
        raw.baud = static_cast<int>(found.BaudRate);
        DCB line = found;
        ApplyLine(line, raw, dtrOn_, rtsOn_);
        if (!SetCommState(handle_, &line))
            return LastError();
        // Reads take what the driver holds and never wait: waits are ours.
        COMMTIMEOUTS immediate{};
        immediate.ReadIntervalTimeout = MAXDWORD;
        if (!SetCommTimeouts(handle_, &immediate) || !SetCommMask(handle_, EV_RXCHAR | EV_ERR))
            return LastError();
        return {};
    }

    Error Read(char* buffer, std::size_t capacity, std::size_t* count) override
    {
        *count = 0;
        if (gone_)
            return goneError_;
        if (handle_ == INVALID_HANDLE_VALUE)
            return ErrorOf(ErrorKind::Closed);
        COMSTAT status{};
        if (const Error err = Status(&status))
            return MarkGone(err);
        // Only what is queued: Wine's read of an empty queue may wait
        // despite the time-outs. A device that went away fails the look.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(capacity, status.cbInQue));
        if (want == 0)
            return {};
        DWORD got = 0;
        const Error err = Finish(ReadFile(handle_, buffer, want, nullptr, readOv_.Get()), readOv_, kSettleMs, &got);
        *count = got;
        return err && !err.Is(ErrorKind::TimedOut) ? MarkGone(err) : Error{};
    }

    bool Gone() const override { return gone_; }

    WaitResult WaitReadable(int limitMs, bool wantInput) override
    {
        if (!wantInput)
            return WaitForSingleObject(wake_, static_cast<DWORD>(std::max(limitMs, 0))) == WAIT_OBJECT_0
                       ? WaitResult::Woken
                       : WaitResult::TimedOut;
        if (gone_)
            return WaitResult::Gone;
        // Read tells input from a device that went away.
        COMSTAT status{};
        if (Status(&status) || status.cbInQue > 0)
            return WaitResult::Readable;
        if (!waitPending_) {
            if (WaitCommEvent(handle_, &events_, waitOv_.Get()))
                return WaitResult::Readable;
            if (GetLastError() != ERROR_IO_PENDING)
                return WaitResult::Readable;
            waitPending_ = true;
        }
        const HANDLE handles[2] = {waitOv_.Event(), wake_};
        switch (WaitForMultipleObjects(2, handles, FALSE, static_cast<DWORD>(std::max(limitMs, 0)))) {
        case WAIT_OBJECT_0: {
            DWORD ignored = 0;
            GetOverlappedResult(handle_, waitOv_.Pending(), &ignored, FALSE);
            waitPending_ = false;
            return WaitResult::Readable;
        }
        case WAIT_OBJECT_0 + 1: return WaitResult::Woken;
        default: return WaitResult::TimedOut;
        }
    }

    void Wake() override { SetEvent(wake_); }

    Error Configure(const LineSettings& s) override
    {
        if (s.baud <= 0 || s.dataBits < 5 || s.dataBits > 8)
            return ErrorOf(ErrorKind::Invalid);
        std::lock_guard lock(lineMutex_);
        DCB line{};
        line.DCBlength = sizeof line;
        if (!GetCommState(handle_, &line))
            return LastError();
        ApplyLine(line, s, dtrOn_, rtsOn_);
        if (!SetCommState(handle_, &line))
            return LastError();
        // Drivers round or refuse some settings silently: read them back.
        DCB back{};
        back.DCBlength = sizeof back;
        if (!GetCommState(handle_, &back))
            return LastError();
        flowRts_ = s.rtsCtsFlow;
        return LineAsAsked(line, back) ? Error{} : ErrorOf(ErrorKind::Invalid);
    }

    Error SetDtr(bool on) override
    {
        std::lock_guard lock(lineMutex_);
        dtrOn_ = on;
        return Check(EscapeCommFunction(handle_, on ? SETDTR : CLRDTR));
    }

    Error SetRts(bool on) override
    {
        std::lock_guard lock(lineMutex_);
        rtsOn_ = on;
        // Under handshake the driver moves RTS; the level is kept for later.
        if (flowRts_)
            return {};
        return Check(EscapeCommFunction(handle_, on ? SETRTS : CLRRTS));
    }

    ModemLines ReadModemLines() override
    {
        DWORD bits = 0;
        if (handle_ == INVALID_HANDLE_VALUE || !GetCommModemStatus(handle_, &bits))
            return {};
        return {(bits & MS_CTS_ON) != 0, (bits & MS_DSR_ON) != 0, (bits & MS_RLSD_ON) != 0, (bits & MS_RING_ON) != 0};
    }

    Error InputQueueCount(int* count) override
    {
        COMSTAT status{};
        const Error err = Status(&status);
        *count = static_cast<int>(status.cbInQue);
        return err;
    }

    Error OutputQueueCount(int* count) override
    {
        COMSTAT status{};
        const Error err = Status(&status);
        *count = static_cast<int>(status.cbOutQue);
        return err;
    }

    Error Discard(Queue queue) override
    {
        const DWORD which = queue == Queue::Input    ? PURGE_RXCLEAR
                            : queue == Queue::Output ? PURGE_TXCLEAR
                                                     : PURGE_RXCLEAR | PURGE_TXCLEAR;
        return Check(PurgeComm(handle_, which));
    }

    Error WriteWithin(const char* data, std::size_t size, std::int64_t limitMs, std::size_t* sent) override
    {
        *sent = 0;
        if (handle_ == INVALID_HANDLE_VALUE)
            return gone_ ? goneError_ : ErrorOf(ErrorKind::Closed);
        const auto deadline = limitMs < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(limitMs);
        std::size_t written = 0;
        while (written < size) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - written, MAXDWORD));
            DWORD n = 0;
            const BOOL done = WriteFile(handle_, data + written, chunk, nullptr, writeOv_.Get());
            const Error err = Finish(done, writeOv_, static_cast<DWORD>(RemainingMs(deadline)), &n);
            written += n;
            if (err.Is(ErrorKind::TimedOut))
                return GiveUp(written, sent);
            if (err)
                return err;
        }
        // Queued is not sent: a line held by flow control keeps bytes in the
        // driver, and they must not leave after the limit.
        for (;;) {
            int waiting = 0;
            if (OutputQueueCount(&waiting) || waiting <= 0)
                break;
            if (Clock::now() >= deadline)
                return GiveUp(written, sent);
            Sleep(static_cast<DWORD>(std::min(RemainingMs(deadline), 5)));
        }
        *sent = written;
        return {};
    }

    // Windows keeps no counters, only the errors since the last look:
    // every look adds them up here.
    std::optional<LineErrorCounters> ReadLineErrorCounters() override
    {
        COMSTAT status{};
        if (Status(&status))
            return std::nullopt;
        std::lock_guard lock(countersMutex_);
        return counters_;
    }

    void Release() override
    {
        if (handle_ == INVALID_HANDLE_VALUE)
            return;
        // Ends our pending event wait so its OVERLAPPED is not used after.
        // A new event mask ends it at once where a cancel may take a while.
        if (waitPending_) {
            SetCommMask(handle_, 0);
            CancelIoEx(handle_, waitOv_.Pending());
            WaitForSingleObject(waitOv_.Event(), kSettleMs);
            waitPending_ = false;
        }
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        claim_.reset();
    }

    Error Close(bool dropModemLines) override
    {
        if (handle_ == INVALID_HANDLE_VALUE)
            return {};
        const Error err = gone_ ? Error{} : Discard(Queue::Both);
        if (!gone_) {
            if (dropModemLines) {
                EscapeCommFunction(handle_, CLRRTS);
                EscapeCommFunction(handle_, CLRDTR);
                savedLine_.fDtrControl = DTR_CONTROL_DISABLE;
                if (savedLine_.fRtsControl != RTS_CONTROL_HANDSHAKE)
                    savedLine_.fRtsControl = RTS_CONTROL_DISABLE;
            }
            SetCommState(handle_, &savedLine_);
            SetCommTimeouts(handle_, &savedTimeouts_);
        }
        Release();
        return err;
    }

private:
    // The driver's queue counts; the line errors it reports are added up.
    Error Status(COMSTAT* status)
    {
        DWORD errors = 0;
        if (handle_ == INVALID_HANDLE_VALUE)
            return gone_ ? goneError_ : ErrorOf(ErrorKind::Closed);
        if (!ClearCommError(handle_, &errors, status))
            return LastError();
        if (errors) {
            std::lock_guard lock(countersMutex_);
            counters_.frame += (errors & CE_FRAME) != 0;
            counters_.overrun += (errors & CE_OVERRUN) != 0;
            counters_.parity += (errors & CE_RXPARITY) != 0;
            counters_.bufferOverrun += (errors & CE_RXOVER) != 0;
        }
        return {};
    }

    // The result of an overlapped call within limitMs; on time-out the call
    // is cancelled and what it moved meanwhile still counts.
    Error Finish(BOOL done, Overlapped& ov, DWORD limitMs, DWORD* moved)
    {
        *moved = 0;
        if (!done && GetLastError() != ERROR_IO_PENDING)
            return LastError();
        if (!done && WaitForSingleObject(ov.Event(), limitMs) != WAIT_OBJECT_0) {
            CancelIoEx(handle_, ov.Pending());
            WaitForSingleObject(ov.Event(), kSettleMs);
            GetOverlappedResult(handle_, ov.Pending(), moved, FALSE);
            return ErrorOf(ErrorKind::TimedOut);
        }
        return Check(GetOverlappedResult(handle_, ov.Pending(), moved, FALSE));
    }

    Error MarkGone(Error error)
    {
        goneError_ = error;
        gone_ = true;
        return error;
    }

    Error GiveUp(std::size_t written, std::size_t* sent)
    {
        int waiting = 0;
        OutputQueueCount(&waiting);
        PurgeComm(handle_, PURGE_TXABORT | PURGE_TXCLEAR);
        *sent = SentBeforeDeadline(written, waiting);
        return ErrorOf(ErrorKind::TimedOut);
    }

    HANDLE handle_;
    std::unique_ptr<NetworkClaim> claim_;
    HANDLE wake_;
    Overlapped readOv_;
    Overlapped writeOv_;
    Overlapped waitOv_;
    DWORD events_ = 0;
    bool waitPending_ = false;
    DCB savedLine_{};
    COMMTIMEOUTS savedTimeouts_{};
    std::mutex lineMutex_;
    bool dtrOn_ = true;
    bool rtsOn_ = true;
    bool flowRts_ = false;
    std::mutex countersMutex_;
    LineErrorCounters counters_;
    std::atomic<bool> gone_{false};
    Error goneError_;
};

}  // namespace

bool IsSystemConsole(const std::string& path)
{
    const std::string name = Upper(DeviceName(path));
    return name == "CON" || name == "CONIN$" || name == "CONOUT$";
}

bool IsLocalSerialDevice(const std::string& path)
{
    if (IsSystemConsole(path))
        return false;
    char target[MAX_PATH];
    return QueryDosDeviceA(DeviceName(path).c_str(), target, sizeof target) != 0;
}

std::unique_ptr<Device> OpenLocalDevice(const std::string& path, Error* error)
{
    if (IsSystemConsole(path) || path.find('\0') != std::string::npos) {
        *error = ErrorOf(ErrorKind::Absent);
        return nullptr;
    }
    const std::string name = "\\\\.\\" + DeviceName(path);
    // Windows' drivers refuse a second open of a port themselves, Wine's
    // pass-through to a Linux device does not: this program's own second
    // open is refused here as well, as on Linux.
    auto claim = NetworkClaim::Take(Upper(name));
    if (!claim) {
        *error = ErrorOf(ErrorKind::Busy);
        return nullptr;
    }
    // No sharing: a second open by another program is refused.
    const HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = LastError();
        return nullptr;
    }
    auto device = std::make_unique<Win32Device>(handle, std::move(claim));
    if (const Error err = device->Start()) {
        device->Release();
        *error = err;
        return nullptr;
    }
    *error = {};
    return device;
}

}  // namespace serial::backend
