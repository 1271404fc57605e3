/*
 * Runs blocking reads and writes over one device and turns each outcome into a stored code and
 * text. Input passes from the driver through Fill into buffer_, and the Take methods cut their
 * results from its front, so surplus bytes wait for the next call. The device has to be opened
 * before it is configured or used; until then reads, writes and waits end in Ready with
 * NotConnected. Writes and the reads by byte or count also compare the line-error counters with
 * the last snapshot.
 */
#include "serial/SerialLink.h"

#include "serial/PortNames.h"
#include "serial/backend/Cancellation.h"

#include <QDeadlineTimer>
#include <QThread>

namespace serial {

SerialLink::SerialLink() = default;

SerialLink::~SerialLink() = default;  // the device closes itself

QString SerialLink::TextForCode(int code)
{
    // The link's own codes are looked up first; a number without such a text is taken for a system
    // error.
    if (const char* text = backend::LinkCodeText(code))
        return QString::fromLatin1(text);
    return QString::fromLocal8Bit(backend::SystemErrorText(backend::SystemError(code)));
}

void SerialLink::SetResult(int code)
{
    lastErrorCode_ = code;
    lastErrorText_ = TextForCode(code);
    lastSystemError_ = {};
}

void SerialLink::SetResult(backend::Error error)
{
    // The overload for plain codes clears lastSystemError_, so the error must be stored after this
    // call, not before.
    SetResult(error.code);
    lastSystemError_ = error;
}

bool SerialLink::Ready()
{
    if (device_)
        return true;
    SetResult(NotConnected);
    return false;
}

bool SerialLink::CheckLineErrors()
{
    const auto now = device_->ReadLineErrorCounters();
    // Without two readings there is nothing to compare, so this one only becomes the baseline.
    if (!now || !counters_) {
        counters_ = now;
        return true;
    }
    int code = OK;
    // Later tests overwrite earlier ones: if frame goes from 2 to 3 and parity from 0 to 1, only
    // ParityError is reported.
    if (now->frame != counters_->frame)
        code = FramingError;
    if (now->overrun != counters_->overrun || now->bufferOverrun != counters_->bufferOverrun)
        code = OverrunError;
    if (now->parity != counters_->parity)
        code = ParityError;
    // The snapshot moves on before the result is returned, so the same error is not reported again
    // by the next check.
    counters_ = now;
    if (code == OK)
        return true;
    SetResult(code);
    return false;
}

void SerialLink::OpenDevice(const QString& name)
{
    // The old device goes first, since the open is exclusive and the name may be the same one.
    device_.reset();
    buffer_.clear();
    backend::Error error;
    device_ = OpenNamedDevice(name, &error);
    if (!device_) {
        SetResult(error);
        return;
    }
    // The device opens raw at the rate the line already has: it must not see
    // a rate the caller never asked for before Configure sets the real one.
    backend::Error err = device_->Discard(backend::Queue::Both);
    // The first failure skips the remaining steps and becomes the result, while device_ stays set.
    if (!err)
        err = device_->SetDtr(true);
    if (!err)
        err = device_->SetRts(true);
    // Errors counted before this point belong to the baseline and are not charged to the first
    // transfer.
    counters_ = device_->ReadLineErrorCounters();
    SetResult(err);
}

void SerialLink::Configure(int baud, int dataBits, char parity, int stopCode, bool softwareFlow, bool hardwareFlow)
{
    if (!Ready())
        return;
    using backend::Parity;
    using backend::StopBits;
    backend::LineSettings s;
    s.baud = baud;
    s.dataBits = dataBits;
    switch (parity) {
    case 'O': case 'o': s.parity = Parity::Odd; break;
    case 'E': case 'e': s.parity = Parity::Even; break;
    case 'M': case 'm': s.parity = Parity::Mark; break;
    case 'S': case 's': s.parity = Parity::Space; break;
    default: s.parity = Parity::None; break;
    }
    s.parityCheck = s.parity != Parity::None;
    // Any code other than 1 or 2 gives one stop bit, just as an unknown parity letter gives no
    // parity.
    s.stopBits = stopCode == 1 ? StopBits::OneAndHalf : stopCode == 2 ? StopBits::Two : StopBits::One;
    s.xonXoffIn = s.xonXoffOut = softwareFlow;
    s.rtsCtsFlow = hardwareFlow;
    SetResult(device_->Configure(s));
}

void SerialLink::Close()
{
    device_.reset();
    buffer_.clear();
    counters_.reset();
}

bool SerialLink::WaitWritable(int limitMs)
{
    // A link that never opened has nothing to write to: report "not
    // writable" rather than let a probe raise a box for it.
    if (!Ready())
        return false;
    QDeadlineTimer deadline(limitMs);
    for (;;) {
        int waiting = 0;
        if (const backend::Error err = device_->OutputQueueCount(&waiting)) {
            SetResult(err);
            return false;
        }
        if (waiting == 0) {
            SetResult(OK);
            return true;
        }
        // Tested after the queue, so a limit of 0 still gets one look at it.
        if (deadline.hasExpired() || backend::CancelRequested()) {
            SetResult(Timeout);
            return false;
        }
        QThread::msleep(2);
    }
}

bool SerialLink::Fill(int limitMs)
{
    // Qt takes -1 as a deadline that never expires; clamped to 0, such a limit only polls.
    QDeadlineTimer deadline(std::max(limitMs, 0));
    const qsizetype before = buffer_.size();
    backend::Error error;
    // Under a cancel scope the wait comes in slices, so that a stop ends it.
    const bool sliced = backend::CancelScopeActive();
    while (!device_->Gone() && buffer_.size() == before && !backend::CancelRequested()) {
        const int left = static_cast<int>(deadline.remainingTime());
        if (device_->WaitReadable(sliced ? std::min(left, backend::kCancelCheckMs) : left) == backend::WaitResult::TimedOut) {
            // An expired slice is not yet a time-out; the loop goes on until the whole limit has
            // passed or a stop is requested.
            if (!sliced || deadline.hasExpired())
                break;
            continue;
        }
        char chunk[4096];
        std::size_t count = 0;
        // Reads until nothing comes, so 10000 waiting bytes need at least three filled reads and a
        // last empty one.
        do {
            error = device_->Read(chunk, sizeof chunk, &count);
            buffer_.append(chunk, static_cast<qsizetype>(count));
        } while (count > 0);
        if (deadline.hasExpired())
            break;
    }
    if (device_->Gone())
        device_->Release();  // free the name for the device's return at once
    // Bytes that came before the device vanished still count as success.
    if (buffer_.size() > before)
        return true;
    // A cancelled wait also ends here and is reported as Timeout.
    if (!device_->Gone())
        SetResult(Timeout);
    else
        SetResult(error ? error : backend::ErrorOf(backend::ErrorKind::Gone));
    return false;
}

bool SerialLink::WaitReadable(int limitMs)
{
    if (!Ready())
        return false;
    // Buffered bytes answer at once, without asking the device.
    if (!buffer_.isEmpty() || Fill(limitMs)) {
        SetResult(OK);
        return true;
    }
    return false;
}

void SerialLink::PutText(const QByteArray& data)
{
    if (!Ready())
        return;
    // Once the work is called off nothing more goes out on the line.
    if (backend::CancelRequested()) {
        SetResult(Timeout);
        return;
    }
    std::size_t sent = 0;
    if (const backend::Error err = device_->WriteWithin(data.constData(), static_cast<std::size_t>(data.size()), WriteLimitMs, &sent)) {
        // Mapped to the link's own code, which leaves LastSystemError empty.
        if (err.Is(backend::ErrorKind::TimedOut))
            SetResult(Timeout);
        else
            SetResult(err);
        return;
    }
    if (CheckLineErrors())
        SetResult(OK);
}

void SerialLink::PutByte(std::uint8_t byte) { PutText(QByteArray(1, static_cast<char>(byte))); }

std::uint8_t SerialLink::TakeByte(int limitMs)
{
    if (!Ready())
        return 0;
    // Zero is also a valid byte, so callers must look at LastErrorCode; Fill has already set it
    // here.
    if (buffer_.isEmpty() && !Fill(limitMs))
        return 0;
    const auto byte = static_cast<std::uint8_t>(buffer_.front());
    buffer_.remove(0, 1);
    // The byte has left the buffer by now, so after a line error the next call starts with the one
    // behind it.
    if (!CheckLineErrors())
        return 0;
    SetResult(OK);
    return byte;
}

QByteArray SerialLink::TakeCount(int count, int limitMs)
{
    if (!Ready())
        return {};
    if (count <= 0) {
        SetResult(OK);
        return {};
    }
    // Each further piece gets the whole limit afresh.
    while (buffer_.size() < count) {
        if (!Fill(limitMs)) {
            // An incomplete block is dropped: with 8 bytes wanted and 5 received, those 5 are
            // removed. TakeUntil, by contrast, keeps them.
            buffer_.remove(0, std::min<qsizetype>(count, buffer_.size()));
            return {};
        }
    }
    const QByteArray taken = buffer_.left(count);
    buffer_.remove(0, count);
    if (!CheckLineErrors())
        return {};
    SetResult(OK);
    return taken;
}

QByteArray SerialLink::TakeUntil(int limitMs, const QByteArray& terminator, int maxLength, int maxTotalMs)
{
    if (!Ready())
        return {};
    // Without maxTotalMs the deadline is -1, which never expires.
    QDeadlineTimer total(maxTotalMs > 0 ? maxTotalMs : -1);
    for (;;) {
        // Searched before the limits are tested, so a terminator already buffered wins even when
        // the time is up. With "OK\r\nAB" and "\r\n" it is found at 2; "OK" is returned, 4 bytes
        // go and "AB" stays.
        const qsizetype at = buffer_.indexOf(terminator);
        if (at >= 0) {
            const QByteArray line = buffer_.left(at);
            buffer_.remove(0, at + terminator.size());
            SetResult(OK);
            return line;
        }
        const bool tooLong = maxLength > 0 && buffer_.size() >= maxLength;
        if (tooLong || total.hasExpired()) {
            SetResult(Timeout);
            return {};
        }
        // No wait outlasts the total: with a limit of 500 and 200 ms left it waits 200.
        const int wait = maxTotalMs > 0 ? static_cast<int>(std::min<qint64>(limitMs, total.remainingTime())) : limitMs;
        if (!Fill(wait))
            return {};  // everything collected stays buffered
    }
}

int SerialLink::PendingCount()
{
    // The driver's queue is counted only while the own buffer is empty, so more may be waiting
    // than this says.
    if (!buffer_.isEmpty())
        return static_cast<int>(buffer_.size());
    if (!device_ || device_->Gone())
        return 0;
    int count = 0;
    device_->InputQueueCount(&count);
    return std::max(0, count);
}

bool PortPresent(const QString& name)
{
    backend::Error error;
    // The probe really opens the device and lets go of it again, so a port held elsewhere counts
    // as not present.
    const auto device = OpenNamedDevice(name, &error);
    if (!device)
        return false;
    device->Close(false);
    return true;
}

}  // namespace serial
