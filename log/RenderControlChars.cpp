/*
 * Spells raw bytes as log text one by one; each byte's output depends on that byte alone, which
 * lets a caller tabulate it.
 */
#include "log/RenderControlChars.h"

#include <array>

namespace logdoc {
namespace {

constexpr std::array<const char*, 32> kNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "TAB", "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",
};

}  // namespace

const char* ControlCharName(unsigned char byte) { return byte < kNames.size() ? kNames[byte] : ""; }

QByteArray RenderControlChars(const QByteArray& bytes)
{
    QByteArray text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, byte 129 would be -127 without the cast, pass the test against 128
        // and be copied unspelled.
        const auto b = static_cast<unsigned char>(c);
        if (b == 0)
            continue;
        if (b < kNames.size())
            text += '<' + QByteArray(kNames[b]) + '>';
        else if (b <= 128)
            text += c;
        else
            text += "<#" + QByteArray::number(b) + '>';
    }
    return text;
}

}  // namespace logdoc
