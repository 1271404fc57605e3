/*
 * Draws a round lamp and switches it from a port's signals. SetComPort registers a listener,
 * HandleSignal drops signals other than the lamp's own, and SetOn repaints only on a change. The
 * ring signal just lights the lamp, and ringTimer_ puts it out.
 */
#include "terminal/widgets/ComLed.h"

#include "ui/Services.h"

#include <QPainter>
#include <QRadialGradient>
#include <QTimer>

namespace terminal {

using namespace serial;
namespace {

struct LampColours {
    QColor on;
    QColor off;
};

LampColours ColoursOf(TLedKind kind)
{
    switch (kind) {
    case lkYellowLight: return {QColor(255, 240, 0), QColor(96, 88, 0)};
    case lkRedLight: return {QColor(255, 32, 32), QColor(96, 0, 0)};
    // Leaves the switch for the return below, which also covers a value outside the enum.
    case lkPurpleLight: break;
    }
    return {QColor(200, 64, 255), QColor(72, 0, 96)};
}

}  // namespace

TComLed::TComLed(QWidget* parent)
    : QWidget(parent), ringTimer_(new QTimer(this))
{
    ringTimer_->setSingleShot(true);
    ringTimer_->setInterval(kRingMs);
    connect(ringTimer_, &QTimer::timeout, this, [this] { SetOn(false); });
}

TComLed::~TComLed() { SetComPort(nullptr); }

void TComLed::SetComPort(TComPort* port)
{
    // port_ turns null when the port is destroyed, and then there is no listener left to remove.
    if (port_ && listenerId_)
        port_->RemoveSignalListener(listenerId_);
    listenerId_ = 0;
    port_ = port;
    if (port_)
        listenerId_ = port_->AddSignalListener([this](TLedSignal signal, bool on) { HandleSignal(signal, on); });
}

void TComLed::SetKind(TLedKind kind)
{
    kind_ = kind;
    update();
}

void TComLed::HandleSignal(TLedSignal signal, bool on)
{
    if (signal != signal_)
        return;
    if (signal == lsRing) {
        // With rings at 0 and 600 ms the lamp still goes out at 1000 ms.
        if (on && !on_) {
            SetOn(true);
            ringTimer_->start();
        }
        return;
    }
    // Set first, so the repaint is already pending when messages are processed.
    SetOn(on);
    ui::Current().ProcessMessages();
}

void TComLed::SetOn(bool on)
{
    if (on_ == on)
        return;
    on_ = on;
    update();
}

void TComLed::paintEvent(QPaintEvent*)
{
    const LampColours colours = ColoursOf(kind_);
    const QColor face = on_ ? colours.on : colours.off;
    // The outline is 1.5 wide and reaches 0.75 beyond the ellipse; the inset of 2 keeps it from
    // being cut off.
    const QRectF bulb = QRectF(rect()).adjusted(2, 2, -2, -2);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient gradient(bulb.center() - QPointF(bulb.width() / 6, bulb.height() / 6), bulb.width() / 2);
    gradient.setColorAt(0, face.lighter(on_ ? 170 : 130));
    gradient.setColorAt(1, face);
    painter.setPen(QPen(palette().color(QPalette::Dark), 1.5));
    painter.setBrush(gradient);
    painter.drawEllipse(bulb);
}

}  // namespace terminal
