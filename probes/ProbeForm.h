#pragma once
// What the two scale probe forms share: their own blocking link, where a new
// link is opened, the error box, and the bounds on a reply.
#include "serial/SerialLink.h"

#include <QObject>
#include <QString>
#include <memory>

namespace probes {

// A reply ends after this many bytes or milliseconds of receiving, as if the
// device had fallen silent, so a streaming device cannot hold the window.
inline constexpr int kMaxReplyBytes = 4096;
inline constexpr int kMaxReplyMs = 2000;

class ProbeForm : public QObject {
    Q_OBJECT
public:
    ~ProbeForm() override;

    std::unique_ptr<serial::SerialLink> Link;
    QString PortName;  // the device a new link is opened on, such as COM3
    int Baud = 0;      // the rate a new link is configured with

    // True when the last link made was refused its settings because its
    // server did not answer them in time: no other rate fares better there.
    bool SettingsUnanswered() const;

    // A plain box: no icon, centred, the application's title.
    void ShowProbeError(const QString& text);
    void FormDestroy();

protected:
    explicit ProbeForm(QObject* parent = nullptr);

    // Creates, opens and configures Link (8N1, no flow control) when there is
    // none; an unopened link is kept and fails its transfers. False when
    // creating it threw (the message is then shown, not taken for an answer)
    // and when the line did not take the settings (the link is then kept
    // closed, and nothing is shown).
    bool EnsureLink();
    // Shows the link's last error as "text==>code".
    void ShowLinkError();
    // The link a new exchange uses.
    virtual std::unique_ptr<serial::SerialLink> NewLink();

private:
    serial::backend::Error configureError_;
};

}  // namespace probes
