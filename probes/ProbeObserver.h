#pragma once
// What a probe tells its user while it works: the failures of its link,
// which the window shows in a box, and each port a search reaches, where the
// window serves its events.
#include <QString>

namespace probes {

class ProbeObserver {
public:
    virtual ~ProbeObserver() = default;

    // Creating a link threw; `message` is what it said. The attempt gets no
    // answer and the probe goes on when this returns.
    virtual void LinkNotCreated(const QString& message) = 0;
    // A transfer failed: the link's LastErrorText and LastErrorCode. The
    // attempt gets no answer and the probe goes on when this returns.
    virtual void LinkFailed(const QString& text, int code) = 0;
    // A search reached `port`, once per port of its list, before asking
    // whether the port is present. What this throws ends that port's step
    // only: the search goes on with the next port.
    virtual void PortReached(const QString& port) = 0;
};

}  // namespace probes
