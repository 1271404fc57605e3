#include "serial/ComPort.h"

#include "serial/ComPortNotifier.h"
#include "serial/PortNames.h"
#include "serial/ReconnectAttempt.h"
#include "serial/backend/SerialTexts.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <utility>

namespace serial {
namespace {

using backend::Operation;

QString Text(Operation operation) { return QString::fromLatin1(backend::OperationText(operation)); }

std::string WithCode(const QString& text, int code)
{
    return (text + QStringLiteral(" (win error code: %1)").arg(code)).toStdString();
}

// How often a port whose device went away looks for it: a look is one
// stat of the name, never an open.
constexpr int ReconnectLookMs = 250;

qint64 Remaining(const QDeadlineTimer& timer)
{
    return timer.isForever() ? std::numeric_limits<qint64>::max() : timer.remainingTime();
}

}  // namespace

// Carries the notification thread's news to the port on the GUI thread,
// tagged with the open it belongs to. At most one receive notification is
// queued at a time, so a fast stream cannot flood the GUI's queue.
class TComPort::Events final : public NotifierEvents {
public:
    Events(TComPort* port, unsigned generation) : port_(port), generation_(generation) {}

    void BytesArrived() override
    {
        if (!rxPosted_.exchange(true))
            PostRx();
    }
    void LinesChanged(backend::ModemLines lines) override
    {
        Post([port = port_, generation = generation_, lines] { port->HandleLinesChanged(generation, lines); });
    }
    void OutputDrained() override
    {
        Post([port = port_, generation = generation_] { port->HandleTxEmpty(generation); });
    }
    void DeviceGone(backend::Error error) override
    {
        Post([port = port_, generation = generation_, error] { port->HandleDeviceGone(generation, error); });
    }

    // The receive notification posted last has been handled: the next may come.
    void RxHandled() { rxPosted_.store(false); }
    // A notification held back while the handler ran goes out now.
    void PostRx()
    {
        Post([port = port_, generation = generation_] { port->HandleRxArrival(generation); });
    }

private:
    void Post(std::function<void()> call) { port_->inbox_.Post(std::move(call)); }

    TComPort* port_;
    unsigned generation_;
    std::atomic<bool> rxPosted_{false};
};

int BaudRateValue(TBaudRate rate)
{
    static constexpr int values[] = {0,     110,   300,   600,   1200,  2400,   4800,   9600,
                                     14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
    return values[rate];
}

EComPort::EComPort(const QString& text) : std::runtime_error(text.toStdString()) {}

EComPort::EComPort(const QString& text, backend::Error error) : EComPort(text, error.code) {}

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

TComPort::TComPort(QObject* parent) : QObject(parent), reconnectTimer_(new QTimer(this))
{
    reconnectTimer_->setInterval(ReconnectLookMs);
    connect(reconnectTimer_, &QTimer::timeout, this, &TComPort::TryReconnect);
}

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

bool TComPort::Connected() const { return device_ != nullptr; }

backend::LineSettings TComPort::CurrentLineSettings() const
{
    backend::LineSettings s;
    s.baud = baudRate_ == brCustom ? customBaudRate_ : BaudRateValue(baudRate_);
    s.dataBits = 5 + static_cast<int>(dataBits_);
    using P = backend::Parity;
    static constexpr P parities[] = {P::None, P::Odd, P::Even, P::Mark, P::Space};
    s.parity = parities[parity_.Bits];
    s.parityCheck = parity_.Check;
    using S = backend::StopBits;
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
    ConfigureDevice();
}

TComPort::DeviceSetup TComPort::CurrentSetup() const
{
    return {CurrentLineSettings(), timeouts_, flow_.ControlDTR, flow_.ControlRTS};
}

void TComPort::ConfigureDevice() { Configure(*device_, CurrentSetup()); }

void TComPort::SetUp(backend::Device& device, const DeviceSetup& setup)
{
    if (const backend::Error err = device.Discard(backend::Queue::Both))
        throw EComPort(Text(Operation::Purge), err);
    Configure(device, setup);
}

void TComPort::Configure(backend::Device& device, const DeviceSetup& setup)
{
    const TComTimeouts& t = setup.timeouts;
    if (t.ReadInterval < 0 || t.ReadTotalMultiplier < 0 || t.ReadTotalConstant < 0 || t.WriteTotalMultiplier < 0 ||
        t.WriteTotalConstant < 0)
        throw EComPort(Text(Operation::SetTimeouts), backend::ErrorOf(backend::ErrorKind::Invalid));
    if (const backend::Error err = device.Configure(setup.line))
        throw EComPort(Text(Operation::SetState), err);
    // With hardware handshake the driver drives RTS itself.
    backend::Error err = device.SetDtr(setup.dtr != dtrDisable);
    if (!err && setup.rts != rtsHandshake)
        err = device.SetRts(setup.rts == rtsEnable);
    if (err)
        throw EComPort(Text(Operation::SetState), err);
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
    ++callbackDepth_;
    const auto left = qScopeGuard([this] { --callbackDepth_; });
    for (const auto& [id, listener] : listeners)
        listener(signal, on);
}

int TComPort::SubscribeReceived(ReceivedListener listener)
{
    subscribers_.emplace_back(nextSubscriberId_, std::make_shared<const ReceivedListener>(std::move(listener)));
    return nextSubscriberId_++;
}

void TComPort::UnsubscribeReceived(int id)
{
    std::erase_if(subscribers_, [id](const auto& entry) { return entry.first == id; });
}

void TComPort::Publish(const ReceivedChunk& chunk)
{
    // The copy keeps a subscriber alive through its own call should it
    // unsubscribe there.
    const auto subscribers = subscribers_;
    ++callbackDepth_;
    const auto left = qScopeGuard([this] { --callbackDepth_; });
    std::exception_ptr failure;
    for (const auto& subscriber : subscribers) {
        const int id = subscriber.first;
        const bool subscribed = std::ranges::any_of(subscribers_, [id](const auto& entry) { return entry.first == id; });
        if (!subscribed)
            continue;
        try {
            (*subscriber.second)(chunk);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TComPort::OpenPort()
{
    if (Connected())
        return;
    // A try cancelled by the last close may still hold the device for a
    // few milliseconds.
    cancelledAttempts_.clear();
    backend::Error error;
    device_ = OpenNamedDevice(port_, &error);
    if (!device_)
        throw EComPort(Text(Operation::Open), error);
    try {
        // Every setting before the first byte is read, inside an update
        // bracket too: a line left in the driver's defaults would echo,
        // map and act on what the device sends.
        SetUp(*device_, CurrentSetup());
        queue_ = std::make_unique<InputQueue>();
        StartNotifications();
    } catch (...) {
        notifier_.reset();
        device_.reset();
        throw;
    }
    if (OnAfterOpen)
        OnAfterOpen();
    if (Connected())  // else closed from inside the open handler
        SignalLines();
}

void TComPort::StartNotifications()
{
    events_ = std::make_unique<Events>(this, ++generation_);
    notifier_ = std::make_unique<ComPortNotifier>(*device_, *queue_, *events_);
}

void TComPort::SignalLines()
{
    const unsigned generation = generation_;
    lines_ = device_->ReadModemLines();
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
    SetWaitingForDevice(false);
    notifier_.reset();
    const bool gone = device_->Gone();
    const backend::Error err = device_->Close(true);
    device_.reset();
    events_.reset();
    ++generation_;  // notifications still queued belong to the closed device
    lines_ = {};
    if (notify && OnAfterClose)
        OnAfterClose();
    if (err && !gone)
        throw EComPort(Text(Operation::Purge), err);
}

int TComPort::WriteText(const QByteArray& data)
{
    if (!Connected())
        throw EComPort(Text(Operation::Write), backend::ErrorOf(backend::ErrorKind::Closed));
    if (data.isEmpty())
        return 0;
    const unsigned generation = generation_;
    CallSignal(lsTx, true);
    if (generation != generation_)
        throw EComPort(Text(Operation::Write), backend::ErrorOf(backend::ErrorKind::Closed));  // closed inside the lamp's pump

    const qint64 limit = qint64(timeouts_.WriteTotalMultiplier) * data.size() + timeouts_.WriteTotalConstant;
    std::size_t sent = 0;
    // A write cut short by the time-out is not reported: its count says it.
    const backend::Error err =
        device_->WriteWithin(data.constData(), static_cast<std::size_t>(data.size()), limit > 0 ? limit : -1, &sent);
    if (err && !err.Is(backend::ErrorKind::TimedOut))
        throw EComPort(Text(Operation::Write), err);
    if (notifier_)
        notifier_->WatchOutput();  // none once the device went away
    return static_cast<int>(sent);
}

QByteArray TComPort::ReadText(int count)
{
    if (!Connected())
        throw EComPort(Text(Operation::Read), backend::ErrorOf(backend::ErrorKind::Closed));
    const bool handlersOwn = inRxHandler_ && callbackDepth_ == rxHandlerDepth_;
    ReceivedChunk chunk;
    if (count > 0) {
        const qint64 total = qint64(timeouts_.ReadTotalMultiplier) * count + timeouts_.ReadTotalConstant;
        QDeadlineTimer deadline(total > 0 ? total : -1);
        QDeadlineTimer interval(QDeadlineTimer::Forever);
        for (;;) {
            if (queue_->Take(count - static_cast<int>(chunk.bytes.size()), chunk) > 0 && timeouts_.ReadInterval > 0)
                interval.setRemainingTime(timeouts_.ReadInterval);
            if (chunk.bytes.size() == count || queue_->Gone())
                break;
            const qint64 wait = std::min(Remaining(deadline), Remaining(interval));
            if (wait == 0)
                break;
            if (notifier_)
                notifier_->ReadNow();
            queue_->WaitForData(static_cast<int>(std::min<qint64>(wait, 100)));
        }
        if (!chunk.bytes.isEmpty() && queue_->Waiting() == 0)
            CallSignal(lsRx, false);
    }
    if (handlersOwn)
        Publish(chunk);
    return chunk.bytes;
}

int TComPort::WaitingCount()
{
    if (!Connected())
        throw EComPort(Text(Operation::ClearError), backend::ErrorOf(backend::ErrorKind::Closed));
    // What the driver holds now has arrived as much as what the queue holds.
    if (notifier_)
        notifier_->CatchUp();
    return queue_->Waiting();
}

void TComPort::HandleRxArrival(unsigned generation)
{
    if (generation != generation_ || !Connected())
        return;
    if (inRxHandler_) {
        rxDeferred_ = true;  // in order: after the run that is reading now
        return;
    }
    events_->RxHandled();
    const int count = queue_->Waiting();
    if (count == 0)
        return;
    CallSignal(lsRx, true);
    if (generation != generation_ || !OnRxChar)
        return;
    struct Running {
        TComPort* port;
        explicit Running(TComPort* p) : port(p)
        {
            port->inRxHandler_ = true;
            port->rxHandlerDepth_ = port->callbackDepth_;
        }
        ~Running()
        {
            port->inRxHandler_ = false;
            if (std::exchange(port->rxDeferred_, false) && port->events_)
                port->events_->PostRx();
        }
    } running(this);
    OnRxChar(count);
}

void TComPort::HandleLinesChanged(unsigned generation, backend::ModemLines lines)
{
    if (generation != generation_ || waitingForDevice_)
        return;
    const backend::ModemLines before = lines_;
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
    if (generation == generation_ && !waitingForDevice_)
        CallSignal(lsTx, false);
}

void TComPort::HandleDeviceGone(unsigned generation, backend::Error error)
{
    if (generation != generation_)
        return;
    // Let go of it at once, so the name is free for the device's return.
    // Bytes it sent before are still in the queue, and their notification
    // may still be on its way: the generation stays until the device is back.
    notifier_.reset();
    device_->Release();
    lines_ = {};
    SetWaitingForDevice(true);
    // Reported once; what was received before stays readable.
    {
        reportingLoss_ = true;
        const auto reported = qScopeGuard([this] { reportingLoss_ = false; });
        emit ErrorRaised(QString::fromStdString(EComPort(Text(Operation::Read), error).what()));
    }
    for (const TLedSignal signal : {lsCTS, lsDSR, lsRLSD, lsTx, lsRx}) {
        if (generation != generation_ || !waitingForDevice_)
            return;  // closed or back inside a lamp's message pump
        CallSignal(signal, false);
    }
}

void TComPort::SetWaitingForDevice(bool waiting)
{
    if (waiting == waitingForDevice_)
        return;
    waitingForDevice_ = waiting;
    if (waiting) {
        reconnectTimer_->start();
    } else {
        reconnectTimer_->stop();
        if (reconnecting_) {
            reconnecting_->Cancel();  // ends on its own within a few ms; reaped when it says so
            cancelledAttempts_.emplace_back(reconnectingId_, std::move(reconnecting_));
        }
    }
    emit WaitingForDeviceChanged(waiting);
}

void TComPort::TryReconnect()
{
    // Not while the loss is being reported: the error box's own event loop
    // would take a flapping device back, lose it again and stack a box per drop.
    if (!waitingForDevice_ || reportingLoss_ || reconnecting_)
        return;
    const auto path = ResolvePortName(port_);
    if (!path || !backend::IsSerialDevice(path->toLocal8Bit().toStdString()))
        return;
    const unsigned id = ++reconnectingId_;
    reconnectingSetup_ = CurrentSetup();
    reconnecting_ = std::make_unique<ReconnectAttempt>(
        port_, [setup = reconnectingSetup_](backend::Device& device) { SetUp(device, setup); },
        [this, id] { inbox_.Post([this, id] { ReconnectEnded(id); }); });
}

void TComPort::ReconnectEnded(unsigned attempt)
{
    if (!reconnecting_ || attempt != reconnectingId_) {
        // A cancelled one: its thread is past its last call.
        std::erase_if(cancelledAttempts_, [attempt](const auto& entry) { return entry.first == attempt; });
        return;
    }
    auto back = reconnecting_->Take();
    reconnecting_.reset();
    // Settings changed while it ran: the next look sets it up with them.
    if (!back || reconnectingSetup_ != CurrentSetup())
        return;
    std::swap(device_, back);  // the gone one closes
    queue_->Revive();
    StartNotifications();
    SetWaitingForDevice(false);
    SignalLines();
}

}  // namespace serial
