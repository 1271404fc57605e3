/*
 * Translates line settings into a DCB and compares two such blocks. ApplyLine writes only the
 * fields it names, so the rest, such as the XON and XOFF limits, stay as the caller's block had
 * them. A block it filled can then serve as the asked side of LineAsAsked, with the driver's
 * read-back as the other.
 */
#include "serial/backend/CommState_win32.h"

#include "serial/backend/RateTolerance.h"

namespace serial::backend {
namespace {

BYTE ParityCode(Parity parity)
{
    switch (parity) {
    case Parity::None: return NOPARITY;
    case Parity::Odd: return ODDPARITY;
    case Parity::Even: return EVENPARITY;
    case Parity::Mark: return MARKPARITY;
    case Parity::Space: return SPACEPARITY;
    }
    return NOPARITY;
}

BYTE StopBitsCode(StopBits stopBits)
{
    switch (stopBits) {
    case StopBits::One: return ONESTOPBIT;
    case StopBits::OneAndHalf: return ONE5STOPBITS;
    case StopBits::Two: return TWOSTOPBITS;
    }
    return ONESTOPBIT;
}

}  // namespace

void ApplyLine(DCB& dcb, const LineSettings& s, bool dtrOn, bool rtsOn)
{
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = static_cast<DWORD>(s.baud);
    dcb.ByteSize = static_cast<BYTE>(s.dataBits);
    dcb.Parity = ParityCode(s.parity);
    dcb.StopBits = StopBitsCode(s.stopBits);
    dcb.fBinary = TRUE;
    // Checking needs a parity bit: with Parity::None it stays off even when parityCheck is set.
    dcb.fParity = s.parity != Parity::None && s.parityCheck;
    dcb.fOutxCtsFlow = s.rtsCtsFlow;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fDtrControl = dtrOn ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    // The handshake wins over rtsOn, which has no effect while rtsCtsFlow is set.
    dcb.fRtsControl = s.rtsCtsFlow ? RTS_CONTROL_HANDSHAKE : rtsOn ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    dcb.fOutX = s.xonXoffOut;
    dcb.fInX = s.xonXoffIn;
    // Sending goes on after the driver has sent XOFF for its own full input; FALSE would hold
    // output until the input drained.
    dcb.fTXContinueOnXoff = TRUE;
    dcb.XonChar = s.xonChar;
    dcb.XoffChar = s.xoffChar;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
}

bool LineAsAsked(const DCB& asked, const DCB& got)
{
    // RTS/CTS is judged by its CTS half: Wine reads an RTS handshake back
    // as RTS on.
    return RateAccepted(asked.BaudRate, got.BaudRate) && asked.ByteSize == got.ByteSize &&
           asked.Parity == got.Parity && asked.StopBits == got.StopBits && asked.fOutxCtsFlow == got.fOutxCtsFlow &&
           asked.fOutX == got.fOutX && asked.fInX == got.fInX;
}

}  // namespace serial::backend
