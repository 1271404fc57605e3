#include "log/ShownLine.h"

#include "log/LocalTime.h"
#include "log/RenderControlChars.h"

#include <array>
#include <cctype>
#include <cstring>

namespace logdoc {
namespace {

const std::array<QByteArray, 256>& Spelled()
{
    static const std::array<QByteArray, 256> table = [] {
        std::array<QByteArray, 256> t;
        for (int b = 0; b < 256; ++b)
            t[b] = RenderControlChars(QByteArray(1, char(b)));
        return t;
    }();
    return table;
}

// "00 01 .. FF ": a byte's pair and the blank after it, three characters each.
const char* HexTable()
{
    static const std::array<char, 256 * 3> table = [] {
        std::array<char, 256 * 3> t{};
        const char* digits = "0123456789ABCDEF";
        for (int b = 0; b < 256; ++b) {
            t[b * 3] = digits[b >> 4];
            t[b * 3 + 1] = digits[b & 15];
            t[b * 3 + 2] = ' ';
        }
        return t;
    }();
    return table.data();
}

// "HH:MM:SS.mmm " in local time.
void FormatTime(qint64 epochMs, char* out)
{
    const int ms = LocalMsOfDay(epochMs);
    const int fields[] = {ms / 3600000, ms / 60000 % 60, ms / 1000 % 60};
    for (int i = 0; i < 3; ++i) {
        out[i * 3] = char('0' + fields[i] / 10);
        out[i * 3 + 1] = char('0' + fields[i] % 10);
        out[i * 3 + 2] = i < 2 ? ':' : '.';
    }
    out[9] = char('0' + ms % 1000 / 100);
    out[10] = char('0' + ms % 100 / 10);
    out[11] = char('0' + ms % 10);
    out[12] = ' ';
}

struct PieceText {
    char text[8];
    qsizetype length;
};
using PieceTable = std::array<PieceText, 256>;

// Each byte's piece, spelled out or as a hex pair and its blank, in fixed
// slots, as they are or case-folded.
const PieceTable& Pieces(bool hex, bool foldCase)
{
    static const std::array<PieceTable, 4> tables = [] {
        std::array<PieceTable, 4> t{};
        for (int kind = 0; kind < 4; ++kind) {
            for (int b = 0; b < 256; ++b) {
                const QByteArray text = kind & 1 ? HexPairs(QByteArray(1, char(b))) + ' ' : Spelled()[b];
                PieceText& piece = t[kind][b];
                piece.length = text.size();
                for (qsizetype i = 0; i < text.size(); ++i)
                    piece.text[i] = kind & 2 ? FoldCase(text[i]) : text[i];
            }
        }
        return t;
    }();
    return tables[(hex ? 1 : 0) | (foldCase ? 2 : 0)];
}

}  // namespace

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

ShownLine::ShownLine(const LogStore& store, qsizetype line, LogOptions options)
    : bytes_(store.Bytes(line)), received_(store.IsReceived(line)), hex_(options.hex && received_)
{
    if (options.timestamps) {
        FormatTime(store.TimeMs(line), prefix_);
        prefixLength_ = 13;
    }
}

QByteArrayView ShownLine::Piece(qint64 unit) const
{
    if (unit == 0)
        return QByteArrayView(prefix_, prefixLength_);
    const auto b = static_cast<unsigned char>(bytes_[unit - 1]);
    if (hex_)
        return QByteArrayView(HexTable() + b * 3, unit == bytes_.size() ? 2 : 3);
    if (received_)
        return Spelled()[b];
    return bytes_.sliced(unit - 1, 1);
}

QByteArray ShownLine::Text(qint64 from, qint64 to) const
{
    QByteArray text;
    const qint64 last = qMin(to >> 4, Units() - 1);
    for (qint64 unit = from >> 4; unit <= last; ++unit) {
        QByteArrayView piece = Piece(unit);
        if (unit == to >> 4)
            piece = piece.first(qMin<qsizetype>(piece.size(), to & 15));
        if (unit == from >> 4)
            piece = piece.sliced(qMin<qsizetype>(piece.size(), from & 15));
        text.append(piece.data(), piece.size());
    }
    return text;
}

QByteArray ShownLine::Text() const
{
    QByteArray text;
    WriteText(text);
    return text;
}

void ShownLine::WriteText(QByteArray& out, bool foldCase, qint64 fromUnit, qint64 toUnit) const
{
    constexpr qsizetype kLongestPiece = 6;  // "<#255>"
    if (toUnit < 0 || toUnit > Units())
        toUnit = Units();
    fromUnit = qBound<qint64>(0, fromUnit, toUnit);
    const QByteArrayView bytes = bytes_.sliced(qMax<qint64>(fromUnit, 1) - 1, qMax<qint64>(toUnit, 1) - qMax<qint64>(fromUnit, 1));
    const int prefixLength = fromUnit == 0 && toUnit > 0 ? prefixLength_ : 0;
    // Room for a whole 8-byte piece copy at the end.
    out.resize(prefixLength + bytes.size() * kLongestPiece + sizeof(PieceText::text));
    char* to = out.data();
    std::memcpy(to, prefix_, prefixLength);
    to += prefixLength;
    if (hex_ || received_) {
        const PieceTable& pieces = Pieces(hex_, foldCase);
        for (const char c : bytes) {
            const PieceText& piece = pieces[static_cast<unsigned char>(c)];
            std::memcpy(to, piece.text, sizeof(piece.text));  // one move; the length says how much counts
            to += piece.length;
        }
        if (hex_ && !bytes.isEmpty() && toUnit == Units())
            --to;  // no blank after the last pair
    } else if (foldCase) {
        for (const char c : bytes)
            *to++ = FoldCase(c);
    } else {
        std::memcpy(to, bytes.data(), bytes.size());
        to += bytes.size();
    }
    out.truncate(to - out.constData());
}

qint64 ShownLine::Length() const
{
    if (hex_)
        return prefixLength_ + (bytes_.isEmpty() ? 0 : bytes_.size() * 3 - 1);
    if (!received_)
        return prefixLength_ + bytes_.size();
    qint64 length = prefixLength_;
    for (const char c : bytes_)
        length += Spelled()[static_cast<unsigned char>(c)].size();
    return length;
}

qint64 ShownLine::OffsetOf(qint64 position) const
{
    qint64 offset = 0;
    for (qint64 unit = 0; unit < qMin(position >> 4, Units()); ++unit)
        offset += Piece(unit).size();
    return offset + (position >> 4 < Units() ? (position & 15) : 0);
}

qint64 ShownLine::PositionAt(qint64 offset) const
{
    for (qint64 unit = 0; unit < Units(); ++unit) {
        const qint64 size = Piece(unit).size();
        if (offset < size)
            return Position(unit, int(offset));
        offset -= size;
    }
    return End();
}

QByteArray HexPairs(QByteArrayView bytes)
{
    QByteArray text;
    if (bytes.isEmpty())
        return text;
    text.reserve(bytes.size() * 3);
    for (const char c : bytes)
        text.append(HexTable() + static_cast<unsigned char>(c) * 3, 3);
    text.chop(1);
    return text;
}

std::optional<QByteArray> ReadHexPairs(QByteArrayView text)
{
    QByteArray digits;
    for (const char c : text) {
        if (c == ' ' || c == '\t')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        digits += c;
    }
    if (digits.isEmpty() || digits.size() % 2 != 0)
        return std::nullopt;
    return QByteArray::fromHex(digits);
}

}  // namespace logdoc
