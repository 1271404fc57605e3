/*
 * Translates a rate and character format into the serial port's enumerations and applies them with
 * the port name as one bracketed update. Rates are matched against the named ones first, and
 * unmatched parity or stop-bit values fall back to none and one.
 */
#include "probes/PortSettings.h"

namespace probes {
namespace {

using namespace serial;

void SetRate(TComPort& port, int rate)
{
    // Relies on the named rates being consecutive enumerators from br110 to br256000.
    for (int named = br110; named <= br256000; ++named) {
        if (BaudRateValue(TBaudRate(named)) == rate) {
            port.SetBaudRate(TBaudRate(named));
            return;
        }
    }
    port.SetCustomBaudRate(rate);
    port.SetBaudRate(brCustom);
}

TParityBits ParityOf(backend::Parity parity)
{
    using backend::Parity;
    switch (parity) {
    case Parity::Odd: return prOdd;
    case Parity::Even: return prEven;
    case Parity::Mark: return prMark;
    case Parity::Space: return prSpace;
    case Parity::None: break;
    }
    return prNone;
}

TStopBits StopBitsOf(backend::StopBits stopBits)
{
    using backend::StopBits;
    switch (stopBits) {
    case StopBits::OneAndHalf: return sbOne5StopBits;
    case StopBits::Two: return sbTwoStopBits;
    case StopBits::One: break;
    }
    return sbOneStopBit;
}

}  // namespace

void SetLine(TComPort& port, const QString& name, int baud, const CharacterFormat& format)
{
    port.BeginUpdate();
    try {
        port.SetPort(name);
        SetRate(port, baud);
        // The enumeration is indexed from five data bits, so 8 becomes 3.
        port.SetDataBits(TDataBits(format.dataBits - 5));
        port.SetStopBits(StopBitsOf(format.stopBits));
        TComParity parity = port.Parity();
        parity.Bits = ParityOf(format.parity);
        port.SetParity(parity);
    } catch (...) {
        // Without this, a throwing setter would leave BeginUpdate unmatched.
        port.EndUpdate();
        throw;
    }
    port.EndUpdate();
}

}  // namespace probes
