/*
 * Turns a line's stored bytes into the text shown, without keeping that text. Piece gives one unit
 * at a time from tables built on first use, and the position and offset conversions walk over it;
 * WriteText makes whole stretches faster from fixed-size slots. Both paths must give the same
 * characters, or offsets found in written text would not map back to the right positions. The line
 * holds only views, so the stored bytes must outlive it.
 */
#include "log/ShownLine.h"

#include "log/LocalTime.h"
#include "log/RenderControlChars.h"

#include <array>
#include <cctype>
#include <cstring>

namespace logdoc {
namespace {

// Entry 0 is empty, as a NUL shows as nothing. Piece hands out views into these entries, so the
// table must live on unchanged.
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

// A slot of fixed size lets WriteText copy it whole without looking at the length; the longest
// piece takes 6 of the 8 characters.
struct PieceText {
    char text[8];
    qsizetype length;
};
using PieceTable = std::array<PieceText, 256>;

// Each byte's piece, spelled out or as a hex pair and its blank, in fixed
// slots, as they are or case-folded.
const PieceTable& Pieces(bool hex, bool foldCase)
{
    // Bit 0 of the index chooses hex pairs and bit 1 case folding, so table 3 holds lower-case
    // pairs such as "0d ".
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

void FormatTime(qint64 epochMs, char* out)
{
    const int ms = LocalMsOfDay(epochMs);
    // 3723045 ms into the day gives 1, 2 and 3 here and 045 below: "01:02:03.045 ". No terminating
    // zero is written.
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

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Hex applies to received lines only; a written line shows as its own text even with the option
// on.
ShownLine::ShownLine(const LogStore& store, qsizetype line, LogOptions options)
    : received_(store.IsReceived(line)), hex_(options.hex && received_)
{
    // One span, made in place: the line most often made, for every line a
    // find or a count of rows goes over.
    spans_.append(store.Bytes(line));
    size_ = spans_[0].size();
    SetTime(store.TimeMs(line), options);
}

ShownLine::ShownLine(const ByteSpans& spans, bool received, qint64 timeMs, LogOptions options)
    : spans_(spans), received_(received), hex_(options.hex && received_)
{
    for (const QByteArrayView span : spans_)
        size_ += span.size();
    SetTime(timeMs, options);
}

void ShownLine::SetTime(qint64 timeMs, LogOptions options)
{
    if (options.timestamps) {
        FormatTime(timeMs, prefix_);
        prefixLength_ = kTimePrefixLength;
    }
}

// Takes each span's size off the index until it falls inside one; an index past the last span
// gives 0.
char ShownLine::ByteInSpans(qint64 index) const
{
    for (const QByteArrayView span : spans_) {
        if (index < span.size())
            return span[index];
        index -= span.size();
    }
    return 0;
}

QByteArrayView ShownLine::Slice(qint64 from, qint64 to, QByteArray& scratch) const
{
    if (spans_.size() == 1)
        return spans_[0].sliced(from, to - from);
    QByteArrayView whole;
    // Counts the spans the range touches, so that only a range crossing a boundary is copied. The
    // result may then point into scratch, which must stay unchanged while it is used.
    int pieces = 0;
    ForEachSpan(from, to, [&](QByteArrayView view) {
        whole = view;
        ++pieces;
    });
    if (pieces <= 1)
        return whole;
    scratch.resize(0);
    ForEachSpan(from, to, [&](QByteArrayView view) { scratch.append(view); });
    return scratch;
}

QByteArrayView ShownLine::Piece(qint64 unit) const
{
    if (unit == 0)
        return QByteArrayView(prefix_, prefixLength_);
    // Unit 0 is the prefix, so byte i is unit i + 1 and the last byte is unit size_, whose hex
    // pair goes without its blank.
    const char byte = Byte(unit - 1);
    const auto b = static_cast<unsigned char>(byte);
    if (hex_)
        return QByteArrayView(HexTable() + b * 3, unit == size_ ? 2 : 3);
    if (received_)
        return Spelled()[b];
    // The view must point at the stored byte; one of the local copy would dangle on return.
    for (QByteArrayView span : spans_) {  // a written line is one span
        if (unit <= span.size())
            return span.sliced(unit - 1, 1);
        unit -= span.size();
    }
    return {};
}

QByteArray ShownLine::Text(qint64 from, qint64 to) const
{
    QByteArray text;
    // The unit `to` lies in is included, since part of it may be wanted. For bytes 02 31 0D in
    // hex, from 17 (unit 1, character 1) to 50 (unit 3, character 2) gives "2 31 0D".
    const qint64 last = qMin(to >> 4, Units() - 1);
    for (qint64 unit = from >> 4; unit <= last; ++unit) {
        QByteArrayView piece = Piece(unit);
        // The end is cut before the start because both count from the piece's first character;
        // when both fall in one unit, cutting the start first would shift the end.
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
    // From units to byte indices, leaving out the prefix: units [2, 4) give from 1 and count 2,
    // and units [0, 3) give from 0 and count 2.
    const qint64 from = qMax<qint64>(fromUnit, 1) - 1;
    const qint64 count = qMax<qint64>(toUnit, 1) - 1 - from;
    const int prefixLength = fromUnit == 0 && toUnit > 0 ? prefixLength_ : 0;
    // Room for a whole 8-byte piece copy at the end.
    out.resize(prefixLength + count * kLongestPiece + sizeof(PieceText::text));
    char* to = out.data();
    std::memcpy(to, prefix_, prefixLength);
    to += prefixLength;
    ForEachSpan(from, from + count, [&](QByteArrayView bytes) {
        if (hex_ || received_) {
            const PieceTable& pieces = Pieces(hex_, foldCase);
            for (const char c : bytes) {
                const PieceText& piece = pieces[static_cast<unsigned char>(c)];
                // What is copied beyond the piece's length is overwritten by the next piece or cut
                // off by truncate.
                std::memcpy(to, piece.text, sizeof(piece.text));  // one move; the length says how much counts
                to += piece.length;
            }
        } else if (foldCase) {
            for (const char c : bytes)
                *to++ = FoldCase(c);
        } else {
            std::memcpy(to, bytes.data(), bytes.size());
            to += bytes.size();
        }
    });
    // A range that stops before the line's end keeps its blank, so texts of adjoining ranges join
    // up as one.
    if (hex_ && count > 0 && toUnit == Units())
        --to;  // no blank after the last pair
    out.truncate(to - out.constData());
}

qint64 ShownLine::Length() const
{
    // Three bytes take 3 * 3 - 1 = 8 characters; an empty line has no blank to take off.
    if (hex_)
        return prefixLength_ + (size_ == 0 ? 0 : size_ * 3 - 1);
    if (!received_)
        return prefixLength_ + size_;
    qint64 length = prefixLength_;
    ForEachSpan(0, size_, [&](QByteArrayView bytes) {
        for (const char c : bytes)
            length += Spelled()[static_cast<unsigned char>(c)].size();
    });
    return length;
}

// Adds up every piece before the position, so the cost grows with the unit; a position at or past
// End() gives the text's full length.
qint64 ShownLine::OffsetOf(qint64 position) const
{
    qint64 offset = 0;
    for (qint64 unit = 0; unit < qMin(position >> 4, Units()); ++unit)
        offset += Piece(unit).size();
    return offset + (position >> 4 < Units() ? (position & 15) : 0);
}

qint64 ShownLine::PositionAt(qint64 offset) const
{
    // Empty pieces, such as a dropped NUL or a missing prefix, are passed over. In a hex line
    // without a prefix, offset 4 leaves 1 after the first pair and lands on unit 2, character 1.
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
    // Blanks go before the digits are paired, so "0D0A" and "0D 0A" read alike; no digits, or an
    // odd number of them, gives nothing.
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
