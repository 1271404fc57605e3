#pragma once
// What the two scale probes share: their own blocking link, where a new link
// is opened, the bounds on a reply, and the question a search asks.
#include "serial/SerialLink.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace probes {

class ProbeObserver;

// A reply ends after this many bytes or milliseconds of receiving, as if the
// device had fallen silent, so a streaming device cannot hold the caller.
inline constexpr int kMaxReplyBytes = 4096;
inline constexpr int kMaxReplyMs = 2000;

class Probe {
public:
    // Whether a search asks once on the probe as it stands before walking
    // the ports: only when a link is left open, or every time.
    enum class FirstAttempt { OnOpenLink, Always };

    virtual ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    std::unique_ptr<serial::SerialLink> Link;
    QString PortName;  // the device a new link is opened on, such as COM3
    int Baud = 0;      // the rate a new link is configured with

    // The probe's identity question on Link, or on a new link at PortName
    // and Baud when there is none; empty: nothing answered. The link is left
    // open either way.
    virtual QByteArray Identify() = 0;

    FirstAttempt FirstAttemptRule() const { return firstAttempt_; }
    // True when the last link made was refused its settings because its
    // server did not answer them in time: no other rate fares better there.
    bool SettingsUnanswered() const;
    ProbeObserver& Observer() const { return observer_; }

protected:
    Probe(ProbeObserver& observer, FirstAttempt firstAttempt);

    // Creates, opens and configures Link (8N1, no flow control) when there is
    // none; an unopened link is kept and fails its transfers. False when
    // creating it threw (the observer is told, and the message is not taken
    // for an answer) and when the line did not take the settings (the link
    // is then kept closed, and nobody is told).
    bool EnsureLink();
    // Tells the observer of the link's last error.
    void ReportLinkError();
    // The link a new exchange uses.
    virtual std::unique_ptr<serial::SerialLink> NewLink();

private:
    ProbeObserver& observer_;
    FirstAttempt firstAttempt_;
    serial::backend::Error configureError_;
};

}  // namespace probes
