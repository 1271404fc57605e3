#pragma once
// TComPort: the interactive serial port of the main window. It owns a
// notification thread while open; every notification (receive, modem line
// changes, output queue empty, device gone) is delivered on the GUI thread.
#include "serial/CallInbox.h"
#include "serial/InputQueue.h"
#include "serial/ReceivedChunk.h"
#include "serial/backend/SerialBackend.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QTimer;

namespace serial {

enum TBaudRate {
    brCustom, br110, br300, br600, br1200, br2400, br4800, br9600, br14400,
    br19200, br38400, br56000, br57600, br115200, br128000, br256000
};
enum TDataBits { dbFive, dbSix, dbSeven, dbEight };
enum TStopBits { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };
enum TParityBits { prNone, prOdd, prEven, prMark, prSpace };
enum TDTRFlowControl { dtrDisable, dtrEnable, dtrHandshake };
enum TRTSFlowControl { rtsDisable, rtsEnable, rtsHandshake, rtsToggle };
// The four named combinations of the flow settings.
enum TFlowControl { fcHardware, fcSoftware, fcNone, fcCustom };
enum TLedSignal { lsCTS, lsDSR, lsRLSD, lsRing, lsTx, lsRx };

// The rate in baud of an enumerated rate (0 for brCustom).
int BaudRateValue(TBaudRate rate);

struct TComParity {
    TParityBits Bits = prNone;
    bool Check = false;
    bool operator==(const TComParity&) const = default;
};

struct TComFlowControl {
    bool OutCTSFlow = false;
    bool OutDSRFlow = false;
    TDTRFlowControl ControlDTR = dtrEnable;
    TRTSFlowControl ControlRTS = rtsDisable;
    bool XonXoffOut = false;
    bool XonXoffIn = false;
    bool DSRSensitivity = false;
    bool TxContinueOnXoff = false;
    char XonChar = 17;
    char XoffChar = 19;

    // The first choice whose row these settings match, else fcCustom.
    TFlowControl GetFlowControl() const;
    // Sets the four settings of a named choice; fcCustom changes nothing.
    void SetFlowControl(TFlowControl choice);
    bool operator==(const TComFlowControl&) const = default;
};

struct TComTimeouts {
    int ReadInterval = 100;
    int ReadTotalMultiplier = 150;
    int ReadTotalConstant = 1500;
    int WriteTotalMultiplier = 100;
    int WriteTotalConstant = 1000;
    bool operator==(const TComTimeouts&) const = default;
};

// The port's error. The message of one that comes from a failed system call
// ends in " (win error code: N)" with the system's error number N.
class EComPort : public std::runtime_error {
public:
    explicit EComPort(const QString& text);       // no system error
    EComPort(const QString& text, int winCode);   // with the error number
    EComPort(const QString& text, backend::Error error);  // with the system's number for it
    int WinCode() const { return winCode_; }

private:
    int winCode_ = -1;
};

class ComPortNotifier;
class ReconnectAttempt;

class TComPort : public QObject {
    Q_OBJECT
public:
    explicit TComPort(QObject* parent = nullptr);
    ~TComPort() override;  // closes an open port as ClosePort does

    // Its name as a component: the settings store appends it to the key path.
    QString Name() const { return QStringLiteral("ComPort"); }

    // --- settings; on an open port a change takes effect at once, or at
    //     EndUpdate inside an update bracket. Changing Port on an open port
    //     closes it and opens it again at once on the new device. ---
    QString Port() const { return port_; }
    void SetPort(const QString& port);
    TBaudRate BaudRate() const { return baudRate_; }
    void SetBaudRate(TBaudRate rate);
    int CustomBaudRate() const { return customBaudRate_; }
    void SetCustomBaudRate(int rate);
    TDataBits DataBits() const { return dataBits_; }
    void SetDataBits(TDataBits bits);
    TStopBits StopBits() const { return stopBits_; }
    void SetStopBits(TStopBits bits);
    TComParity Parity() const { return parity_; }
    void SetParity(const TComParity& parity);
    TComFlowControl FlowControl() const { return flow_; }
    void SetFlowControl(const TComFlowControl& flow);
    void SetTimeouts(const TComTimeouts& timeouts);

    void BeginUpdate();
    // Ends the bracket; an open port then gets every held-back setting at once.
    void EndUpdate();

    // --- notifications, all run on the GUI thread ---
    std::function<void()> OnAfterOpen;
    std::function<void()> OnAfterClose;
    // Never raised inside a run of itself: a notification that comes while
    // the handler runs waits until it has returned.
    std::function<void(int count)> OnRxChar;

    // Lamps listen here. A listener is called each time the port hands out
    // a signal, whether or not its state changed.
    using SignalListener = std::function<void(TLedSignal signal, bool on)>;
    int AddSignalListener(SignalListener listener);
    void RemoveSignalListener(int id);

    // Received data, for any number of readers beside the OnRxChar handler
    // (the log, a decoder, a capture). Every ReadText the handler itself
    // makes hands its chunk, with when each piece came, to every subscriber,
    // in the order they subscribed, just before that ReadText returns; the
    // bytes stay the handler's to use as well. Reads made elsewhere (by
    // other handlers, also those run inside a lamp's message pump or by a
    // subscriber) are not handed out, and subscribing changes nothing in
    // when the handler runs or what it reads. A subscriber runs on the GUI
    // thread and may subscribe or unsubscribe anyone, itself included: one
    // unsubscribed is not called again, even within the delivery under way.
    // What a subscriber throws reaches the handler's ReadText once every
    // subscriber has had the chunk. Returns the id for UnsubscribeReceived.
    using ReceivedListener = std::function<void(const ReceivedChunk& chunk)>;
    int SubscribeReceived(ReceivedListener listener);
    void UnsubscribeReceived(int id);

    // --- operations ---
    // True from OpenPort to ClosePort, also while the device is away.
    bool Connected() const;
    // True while the device went away and the port waits for it to come back
    // under the same name; it then reopens it by itself with the same settings.
    // Each look is a stat of the name on the GUI thread; opening and setting
    // up the device that came back runs on a thread of its own, and its end
    // comes back as a queued call. ClosePort cancels a try under way without
    // waiting for it.
    bool WaitingForDevice() const { return waitingForDevice_; }
    void OpenPort();
    void ClosePort();
    // Writes exactly `data` in one write; returns the count written. Returns
    // when all bytes are taken or the write time-out has passed.
    int WriteText(const QByteArray& data);
    // Reads up to `count` bytes under the read time-outs.
    QByteArray ReadText(int count);
    int WaitingCount();

    // Settings store over the registry file (SettingsStore.cpp).
    void SaveToRegistry(const QString& keyText);
    void LoadFromRegistry(const QString& keyText);

signals:
    // An error that arose inside a notification, not inside a call of the
    // program's: the window shows it in its error box.
    void ErrorRaised(const QString& message);
    void WaitingForDeviceChanged(bool waiting);

private:
    class Events;
    // Everything the port sets on a device, taken at one moment.
    struct DeviceSetup {
        backend::LineSettings line;
        TComTimeouts timeouts;
        TDTRFlowControl dtr = dtrEnable;
        TRTSFlowControl rts = rtsDisable;
        bool operator==(const DeviceSetup&) const = default;
    };

    backend::LineSettings CurrentLineSettings() const;
    DeviceSetup CurrentSetup() const;
    void ApplySettings();  // applies everything to the open device, or holds it back
    void ConfigureDevice();
    // Both queues discarded, then configured: before the first byte is read.
    static void SetUp(backend::Device& device, const DeviceSetup& setup);
    static void Configure(backend::Device& device, const DeviceSetup& setup);
    void CallSignal(TLedSignal signal, bool on);
    void Publish(const ReceivedChunk& chunk);
    void HandleRxArrival(unsigned generation);
    void HandleLinesChanged(unsigned generation, backend::ModemLines lines);
    void HandleTxEmpty(unsigned generation);
    void HandleDeviceGone(unsigned generation, backend::Error error);
    void ShutDown(bool notify);
    void StartNotifications();
    void SignalLines();
    void SetWaitingForDevice(bool waiting);
    void TryReconnect();
    void ReconnectEnded(unsigned attempt);

    // First, so that it goes last: the notification and reconnect threads
    // post to it until they are stopped.
    CallInbox inbox_;

    QString port_ = QStringLiteral("COM1");
    TBaudRate baudRate_ = br9600;
    int customBaudRate_ = 9600;
    TDataBits dataBits_ = dbEight;
    TStopBits stopBits_ = sbOneStopBit;
    TComParity parity_;
    TComFlowControl flow_;
    TComTimeouts timeouts_;

    int updateDepth_ = 0;
    bool pendingApply_ = false;

    unsigned generation_ = 0;  // tells notifications of an earlier open apart
    std::unique_ptr<backend::Device> device_;
    std::unique_ptr<InputQueue> queue_;
    std::unique_ptr<Events> events_;
    std::unique_ptr<ComPortNotifier> notifier_;
    backend::ModemLines lines_;
    bool waitingForDevice_ = false;
    bool reportingLoss_ = false;  // while ErrorRaised for a lost device runs
    QTimer* reconnectTimer_;
    // The try at taking the device back that is under way, and those that
    // were cancelled and are still ending; each by its number.
    unsigned reconnectingId_ = 0;
    std::unique_ptr<ReconnectAttempt> reconnecting_;
    DeviceSetup reconnectingSetup_;
    std::vector<std::pair<unsigned, std::unique_ptr<ReconnectAttempt>>> cancelledAttempts_;
    bool inRxHandler_ = false;
    bool rxDeferred_ = false;
    // Listeners and subscribers running now, one inside another: a read is
    // the handler's own only at the depth the handler was called at.
    int callbackDepth_ = 0;
    int rxHandlerDepth_ = 0;

    std::vector<std::pair<int, SignalListener>> listeners_;
    int nextListenerId_ = 1;
    std::vector<std::pair<int, std::shared_ptr<const ReceivedListener>>> subscribers_;
    int nextSubscriberId_ = 1;
};

}  // namespace serial
