#pragma once
// Received bytes as log text: control characters spelled out by name, bytes
// above 128 by number, so the framing of a device's output shows.
#include <QByteArray>

namespace logdoc {

// Byte 0 is dropped, 1..31 become "<STX>" and the like ("<TAB>" for 9),
// 32..128 are copied, 129..255 become "<#129>".."<#255>".
QByteArray RenderControlChars(const QByteArray& bytes);

// The ASCII mnemonic of a byte below 32 ("NUL", "SOH", .. "TAB", .. "US").
const char* ControlCharName(unsigned char byte);

}  // namespace logdoc
