/*
 * Turns typed text into raw bytes in one left-to-right pass over its UTF-8 form; the first
 * malformed escape discards everything decoded so far.
 */
#include "tools/devsim/Escapes.h"

#include <cctype>

namespace devsim {

namespace {

bool IsHex(const QByteArray& bytes, qsizetype at)
{
    // The cast keeps UTF-8 bytes above 7F from reaching isxdigit as negative values, which is
    // undefined.
    return at < bytes.size() && std::isxdigit(static_cast<unsigned char>(bytes[at]));
}

}  // namespace

std::optional<QByteArray> DecodeEscapes(const QString& text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (++i == in.size())
            return std::nullopt;
        switch (in[i]) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '0': out += '\0'; break;
        case '\\': out += '\\'; break;
        case 'x':
            if (!IsHex(in, i + 1) || !IsHex(in, i + 2))
                return std::nullopt;
            // For \x41 the digits give 65, 'A'; i then stops on the last digit and the loop's ++i
            // steps past it.
            out += static_cast<char>(in.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
            break;
        default: return std::nullopt;
        }
    }
    return out;
}

}  // namespace devsim
