#pragma once
// The window's side of the scale probes: forms that show the probes' link
// failures in the probe's error box, let the window handle its messages once
// per port a search reaches, and search COM1 to COM16 at the probe's rates.
#include "probes/ProbeObserver.h"
#include "probes/ScaleSearch.h"
#include "probes/SearchedPorts.h"
#include "terminal/probeforms/SearchTexts.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace probes {

class ProbeForm : public QObject, public ProbeObserver {
    Q_OBJECT
public:
    // A plain box: no icon, centred, the application's title.
    void ShowProbeError(const QString& text);

protected:
    explicit ProbeForm(QObject* parent);

private:
    // The message as it is.
    void LinkNotCreated(const QString& message) override;
    // "text==>code".
    void LinkFailed(const QString& text, int code) override;
    // Handles every pending window message once.
    void PortReached(const QString& port) override;
};

// The form of a probe of type P: the probe's link and exchange, with the
// form as its observer.
template <typename P>
class ProbeFormOf : public ProbeForm, public P {
public:
    ~ProbeFormOf() override { FormDestroy(); }

    void FormDestroy() { this->Link.reset(); }
    // "COMn[rate]" of the port and rate where the probe was answered, or empty.
    QByteArray SearchScalePort() { return SearchResultText(probes::SearchScalePort(*this, SearchedComPorts(), P::kSearchRates)); }

protected:
    explicit ProbeFormOf(QObject* parent) : ProbeForm(parent), P(static_cast<ProbeObserver&>(*this)) {}
};

}  // namespace probes
