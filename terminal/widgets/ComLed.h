#pragma once
// TComLed: a lamp bound to one signal of a TComPort. The port hands every
// signal to every lamp; the lamp bound to it takes the state and, except for
// the ring lamp, lets the window handle its pending messages before the
// port's operation goes on.
#include "serial/ComPort.h"

#include <QPointer>
#include <QWidget>

class QTimer;

namespace terminal {

using serial::TComPort;
using serial::TLedSignal;

enum TLedKind { lkPurpleLight, lkYellowLight, lkRedLight };

class TComLed : public QWidget {
    Q_OBJECT
public:
    explicit TComLed(QWidget* parent = nullptr);
    ~TComLed() override;

    // Attaches to `port` (nullptr detaches). The port must outlive the
    // attachment or be destroyed first; either way is safe.
    void SetComPort(TComPort* port);
    TComPort* ComPort() const { return port_; }

    void SetLedSignal(TLedSignal signal) { signal_ = signal; }
    TLedSignal LedSignal() const { return signal_; }

    void SetKind(TLedKind kind);
    TLedKind Kind() const { return kind_; }

    bool IsOn() const { return on_; }

    // What the port calls on each signal it hands out.
    void HandleSignal(TLedSignal signal, bool on);

    // A ring indication lights the ring lamp for this long; another one
    // while it is lit does not make it stay on longer.
    static constexpr int kRingMs = 1000;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void SetOn(bool on);

    QPointer<TComPort> port_;
    int listenerId_ = 0;
    TLedSignal signal_ = serial::lsCTS;
    TLedKind kind_ = lkPurpleLight;
    bool on_ = false;
    QTimer* ringTimer_;
};

}  // namespace terminal
