// Any received chunk as log text: walked byte by byte against the text, each
// byte must account for exactly its own piece of it: nothing for 0, a name in
// angle brackets for 1..31 (one name per byte, never shared), the byte itself
// for 32..128, "<#" and its three decimal digits and ">" for 129..255.
#include "FuzzCheck.h"
#include "log/RenderControlChars.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

// Where the piece for one byte ends in `text`, starting at `at`.
qsizetype PieceEnd(const QByteArray& text, qsizetype at, std::uint8_t b)
{
    if (b == 0)
        return at;
    if (b >= 32 && b <= 128) {
        fuzz::Require(at < text.size() && static_cast<std::uint8_t>(text[at]) == b, "32..128 copied");
        return at + 1;
    }
    fuzz::Require(at < text.size() && text[at] == '<', "a piece opens with <");
    const qsizetype close = text.indexOf('>', at);
    fuzz::Require(close > at + 1, "a piece closes with > after a name");
    const QByteArrayView inner = QByteArrayView(text).sliced(at + 1, close - at - 1);
    if (b > 128) {
        fuzz::Require(inner.size() == 4 && inner[0] == '#', "129..255 as <#nnn>");
        for (const char c : inner.sliced(1))
            fuzz::Require(c >= '0' && c <= '9', "the number is in decimal digits");
        const int value = (inner[1] - '0') * 100 + (inner[2] - '0') * 10 + (inner[3] - '0');
        fuzz::Require(value == b, "the number is the byte's value");
    } else {
        for (const char c : inner)
            fuzz::Require((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'), "a name is capitals and digits");
    }
    return close + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray text = logdoc::RenderControlChars(bytes);

    std::array<QByteArray, 32> names;  // the piece each control byte got here
    qsizetype at = 0;
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        const qsizetype end = PieceEnd(text, at, b);
        if (b >= 1 && b <= 31) {
            const QByteArray piece = text.mid(at, end - at);
            fuzz::Require(names[b].isEmpty() || names[b] == piece, "a control byte always gets the same name");
            for (std::uint8_t other = 1; other < names.size(); ++other)
                fuzz::Require(other == b || names[other] != piece, "no two control bytes share a name");
            names[b] = piece;
        }
        at = end;
    }
    fuzz::Require(at == text.size(), "nothing follows the last byte's piece");
    fuzz::Require(names[9].isEmpty() || names[9] == "<TAB>", "byte 9 is <TAB>");
    return 0;
}
