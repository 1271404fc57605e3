#include "serial/ComPort.h"

#include "serial/ComPortNotifier.h"
#include "ui/Services.h"

#include <QDeadlineTimer>
#include <cerrno>
#include <limits>

namespace serial {
namespace {

std::string WithCode(const QString& text, int code)
{
    return (text + QStringLiteral(" (win error code: %1)").arg(code)).toStdString();
}

const QString UnableToOpen = QStringLiteral("Unable to open com port");
const QString SetCommStateFailed = QStringLiteral("SetCommState function failed");
const QString WriteFileFailed = QStringLiteral("WriteFile function failed");
const QString ReadFileFailed = QStringLiteral("ReadFile function failed");

qint64 Remaining(const QDeadlineTimer& timer)
{
    return timer.isForever() ? std::numeric_limits<qint64>::max() : timer.remainingTime();
}

}  // namespace

int BaudRateValue(TBaudRate rate)
{
    static constexpr int values[] = {0,     110,   300,   600,   1200,  2400,   4800,   9600,
                                     14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
    return values[rate];
}

EComPort::EComPort(const QString& text) : std::runtime_error(text.toStdString()) {}

EComPort::EComPort(const QString& text, int winCode) : std::runtime_error(WithCode(text, winCode)), winCode_(winCode)
{
}

TFlowControl TComFlowControl::GetFlowControl() const
{
    if (ControlRTS == rtsHandshake && OutCTSFlow && !XonXoffIn && !XonXoffOut)
        return fcHardware;
    if (ControlRTS == rtsDisable && !OutCTSFlow && XonXoffIn && XonXoffOut)
        return fcSoftware;
    if (ControlRTS == rtsDisable && !OutCTSFlow && !XonXoffIn && !XonXoffOut)
        return fcNone;
    return fcCustom;
}

void TComFlowControl::SetFlowControl(TFlowControl choice)
{
    if (choice == fcCustom)
        return;
    ControlRTS = choice == fcHardware ? rtsHandshake : rtsDisable;
    OutCTSFlow = choice == fcHardware;
    XonXoffIn = XonXoffOut = choice == fcSoftware;
}

TComPort::TComPort(QObject* parent) : QObject(parent) {}

TComPort::~TComPort()
{
    // Lamps are gone by now; close as ClosePort does, minus their signals.
    if (Connected()) {
        try {
            ShutDown(true);
        } catch (const std::exception&) {
            // A failed discard on the way out changes nothing for anyone.
        }
    }
}

bool TComPort::Connected() const { return fd_ >= 0; }

LineSettings TComPort::CurrentLineSettings() const
{
    LineSettings s;
    s.baud = baudRate_ == brCustom ? customBaudRate_ : BaudRateValue(baudRate_);
    s.dataBits = 5 + static_cast<int>(dataBits_);
    using P = serial::Parity;
    static constexpr P parities[] = {P::None, P::Odd, P::Even, P::Mark, P::Space};
    s.parity = parities[parity_.Bits];
    s.parityCheck = parity_.Check;
    using S = serial::StopBits;
    s.stopBits = stopBits_ == sbOneStopBit ? S::One
                 : stopBits_ == sbOne5StopBits ? S::OneAndHalf
                                               : S::Two;
    s.rtsCtsFlow = flow_.OutCTSFlow || flow_.ControlRTS == rtsHandshake;
    s.xonXoffIn = flow_.XonXoffIn;
    s.xonXoffOut = flow_.XonXoffOut;
    s.xonChar = flow_.XonChar;
    s.xoffChar = flow_.XoffChar;
    return s;
}

void TComPort::ApplySettings()
{
    if (!Connected())
        return;
    if (updateDepth_ > 0) {
        pendingApply_ = true;
        return;
    }
    if (buffer_.InputSize <= 0 || buffer_.OutputSize <= 0)
        throw EComPort(QStringLiteral("SetupComm function failed"), EINVAL);
    if (timeouts_.ReadInterval < 0 || timeouts_.ReadTotalMultiplier < 0 || timeouts_.ReadTotalConstant < 0 ||
        timeouts_.WriteTotalMultiplier < 0 || timeouts_.WriteTotalConstant < 0)
        throw EComPort(QStringLiteral("SetCommTimeouts failed"), EINVAL);
    if (const int err = ApplyLineSettings(fd_, CurrentLineSettings()))
        throw EComPort(SetCommStateFailed, err);
    // With hardware handshake the driver drives RTS itself.
    int err = SetDtr(fd_, flow_.ControlDTR != dtrDisable);
    if (!err && flow_.ControlRTS != rtsHandshake)
        err = SetRts(fd_, flow_.ControlRTS == rtsEnable);
    if (err)
        throw EComPort(SetCommStateFailed, err);
}

void TComPort::SetPort(const QString& port)
{
    if (port == port_)
        return;
    port_ = port;
    if (Connected()) {
        ClosePort();
        OpenPort();
    }
}

void TComPort::SetBaudRate(TBaudRate rate)
{
    baudRate_ = rate;
    ApplySettings();
}

void TComPort::SetCustomBaudRate(int rate)
{
    customBaudRate_ = rate;
    if (baudRate_ == brCustom)
        ApplySettings();
}

void TComPort::SetDataBits(TDataBits bits)
{
    dataBits_ = bits;
    ApplySettings();
}

void TComPort::SetStopBits(TStopBits bits)
{
    stopBits_ = bits;
    ApplySettings();
}

void TComPort::SetParity(const TComParity& parity)
{
    parity_ = parity;
    ApplySettings();
}

void TComPort::SetFlowControl(const TComFlowControl& flow)
{
    flow_ = flow;
    ApplySettings();
}

void TComPort::SetTimeouts(const TComTimeouts& timeouts)
{
    timeouts_ = timeouts;
    ApplySettings();
}

void TComPort::SetBuffer(const TComBuffer& buffer)
{
    buffer_ = buffer;
    ApplySettings();
}

void TComPort::SetDiscardNull(bool discard)
{
    // Takes effect at the next open: the thread filters what it reads.
    discardNull_ = discard;
}

void TComPort::BeginUpdate() { ++updateDepth_; }

void TComPort::EndUpdate()
{
    if (updateDepth_ == 0 || --updateDepth_ > 0 || !pendingApply_)
        return;
    pendingApply_ = false;
    ApplySettings();
}

int TComPort::AddSignalListener(SignalListener listener)
{
    listeners_.emplace_back(nextListenerId_, std::move(listener));
    return nextListenerId_++;
}

void TComPort::RemoveSignalListener(int id)
{
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void TComPort::CallSignal(TLedSignal signal, bool on)
{
    // A listener may pump messages, and a handler run there may add or
    // remove listeners: walk a copy.
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners)
        listener(signal, on);
}

void TComPort::OpenPort()
{
    if (Connected())
        return;
    int error = 0;
    const int fd = OpenExclusive(port_, &error);
    if (fd < 0)
        throw EComPort(UnableToOpen, error);
    fd_ = fd;
    try {
        if (const int err = Discard(fd_, Queue::Both))
            throw EComPort(QStringLiteral("PurgeComm function failed"), err);
        ApplySettings();
        notifier_ = std::make_unique<Notifier>(this, fd_, ++generation_, discardNull_);
    } catch (...) {
        notifier_.reset();
        CloseDevice(fd_, true);
        fd_ = -1;
        throw;
    }
    if (OnAfterOpen)
        OnAfterOpen();
    if (!Connected())
        return;  // closed from inside the open handler
    const unsigned generation = generation_;
    lines_ = ReadModemLines(fd_);
    const std::pair<TLedSignal, bool> initial[] = {{lsCTS, lines_.cts}, {lsDSR, lines_.dsr}, {lsRLSD, lines_.rlsd}};
    for (const auto& [signal, on] : initial) {
        if (generation != generation_)
            return;  // closed inside a lamp's message pump
        CallSignal(signal, on);
    }
}

void TComPort::ClosePort()
{
    if (!Connected())
        return;
    const unsigned generation = generation_;
    for (const TLedSignal signal : {lsCTS, lsDSR, lsRLSD}) {
        CallSignal(signal, false);
        if (generation != generation_)
            return;  // closed (or reopened) inside a lamp's message pump
    }
    ShutDown(true);
}

void TComPort::ShutDown(bool notify)
{
    const bool gone = notifier_ && notifier_->Gone();
    notifier_.reset();
    const int err = CloseDevice(fd_, true);
    fd_ = -1;
    ++generation_;  // notifications still queued belong to the closed device
    lines_ = {};
    if (notify && OnAfterClose)
        OnAfterClose();
    if (err && !gone)
        throw EComPort(QStringLiteral("PurgeComm function failed"), err);
}

int TComPort::WriteText(const QByteArray& data)
{
    if (!Connected())
        throw EComPort(WriteFileFailed, EBADF);
    if (data.isEmpty())
        return 0;
    const unsigned generation = generation_;
    CallSignal(lsTx, true);
    if (generation != generation_)
        throw EComPort(WriteFileFailed, EBADF);  // closed inside the lamp's pump

    const qint64 limit = qint64(timeouts_.WriteTotalMultiplier) * data.size() + timeouts_.WriteTotalConstant;
    qsizetype sent = 0;
    // A write cut short by the time-out is not reported: its count says it.
    const int err = WriteWithin(fd_, data, limit > 0 ? limit : -1, &sent);
    if (err && err != ETIMEDOUT)
        throw EComPort(WriteFileFailed, err);
    notifier_->WatchOutput();
    return static_cast<int>(sent);
}

QByteArray TComPort::ReadText(int count)
{
    if (!Connected())
        throw EComPort(ReadFileFailed, EBADF);
    if (count <= 0)
        return {};
    const qint64 total = qint64(timeouts_.ReadTotalMultiplier) * count + timeouts_.ReadTotalConstant;
    QDeadlineTimer deadline(total > 0 ? total : -1);
    QDeadlineTimer interval(QDeadlineTimer::Forever);
    QByteArray result;
    for (;;) {
        const QByteArray got = notifier_->Take(count - static_cast<int>(result.size()));
        if (!got.isEmpty()) {
            result += got;
            if (timeouts_.ReadInterval > 0)
                interval.setRemainingTime(timeouts_.ReadInterval);
        }
        if (result.size() == count || notifier_->Gone())
            break;
        const qint64 wait = std::min(Remaining(deadline), Remaining(interval));
        if (wait == 0)
            break;
        notifier_->WaitForData(static_cast<int>(std::min<qint64>(wait, 100)));
    }
    if (!result.isEmpty() && notifier_->Waiting() == 0)
        CallSignal(lsRx, false);
    return result;
}

int TComPort::WaitingCount()
{
    if (!Connected())
        throw EComPort(QStringLiteral("ClearCommError function failed"), EBADF);
    return notifier_->Waiting();
}

void TComPort::HandleRxArrival(unsigned generation)
{
    if (generation != generation_ || !notifier_)
        return;
    notifier_->RxHandled();
    const int count = notifier_->Waiting();
    if (count == 0)
        return;
    CallSignal(lsRx, true);
    if (generation != generation_ || !OnRxChar)
        return;
    ui::RunHandler([&] { OnRxChar(count); });
}

void TComPort::HandleLinesChanged(unsigned generation, ModemLines lines)
{
    if (generation != generation_)
        return;
    const ModemLines before = lines_;
    lines_ = lines;
    const std::tuple<TLedSignal, bool, bool> changes[] = {
        {lsCTS, before.cts, lines.cts}, {lsDSR, before.dsr, lines.dsr}, {lsRLSD, before.rlsd, lines.rlsd}};
    for (const auto& [signal, was, now] : changes) {
        if (was != now)
            CallSignal(signal, now);
        if (generation != generation_)
            return;
    }
    if (lines.ring && !before.ring)
        CallSignal(lsRing, true);
}

void TComPort::HandleTxEmpty(unsigned generation)
{
    if (generation == generation_)
        CallSignal(lsTx, false);
}

void TComPort::HandleDeviceGone(unsigned generation, int error)
{
    if (generation != generation_)
        return;
    // Reported once; what was received before stays readable, and the
    // port can be closed and opened again.
    ui::Current().ShowError(QString::fromStdString(EComPort(ReadFileFailed, error).what()));
}

}  // namespace serial
