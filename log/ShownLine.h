#pragma once
// A log line as the view shows it, made on the fly from the store: the time
// prefix when timestamps are on, then one piece per stored byte (a received
// byte as RenderControlChars spells it, or as a hex pair; a written byte as
// itself). Text is Windows-1250 bytes; control bytes in it show as chips.
// A line split at line ends may hold bytes of several reads, kept in more
// than one place (LogFrames.h): its bytes are a list of spans.
//
// A place in a line is a position: (unit << 4) | character within the
// unit's piece, unit 0 being the time prefix. Positions order like the text
// and need no pass over the line to find the piece they are in.
#include "log/LogOptions.h"
#include "log/LogStore.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVarLengthArray>
#include <optional>

namespace logdoc {

using ByteSpans = QVarLengthArray<QByteArrayView, 1>;

class ShownLine {
public:
    ShownLine(const LogStore& store, qsizetype line, LogOptions options);
    // The bytes in `spans`, in order, with the time of the first.
    ShownLine(const ByteSpans& spans, bool received, qint64 timeMs, LogOptions options);

    qint64 Units() const { return 1 + size_; }
    // What the pieces are made of: the time prefix, the stored bytes, and
    // whether each byte shows spelled out, as a hex pair or as itself.
    QByteArrayView Prefix() const { return QByteArrayView(prefix_, prefixLength_); }
    qint64 Size() const { return size_; }
    char Byte(qint64 index) const { return spans_.size() == 1 ? spans_[0][index] : ByteInSpans(index); }
    // Calls f(view) for the bytes [from, to) as they lie, span by span.
    template <class F>
    void ForEachSpan(qint64 from, qint64 to, F&& f) const
    {
        for (qsizetype s = 0, begin = 0; s < spans_.size() && begin < to; begin += spans_[s].size(), ++s) {
            const qint64 first = qMax<qint64>(from, begin);
            const qint64 last = qMin<qint64>(to, begin + spans_[s].size());
            if (first < last)
                f(spans_[s].sliced(first - begin, last - first));
        }
    }
    // The bytes [from, to): a view into the store where they lie in one
    // place, else copied into `scratch`.
    QByteArrayView Slice(qint64 from, qint64 to, QByteArray& scratch) const;
    bool Hex() const { return hex_; }
    bool Received() const { return received_; }
    bool SpelledOut() const { return received_ && !hex_; }
    static qint64 Position(qint64 unit, int character) { return (unit << 4) | character; }
    qint64 End() const { return Position(Units(), 0); }
    QByteArrayView Piece(qint64 unit) const;

    // Calls f(position, character) for each character in [from, to) while f
    // returns true.
    template <class F>
    void ForEach(qint64 from, qint64 to, F&& f) const
    {
        for (qint64 unit = from >> 4, k = from & 15; unit < Units(); ++unit, k = 0) {
            const QByteArrayView piece = Piece(unit);
            for (; k < piece.size(); ++k) {
                const qint64 at = Position(unit, int(k));
                if (at >= to || !f(at, static_cast<unsigned char>(piece[k])))
                    return;
            }
        }
    }

    QByteArray Text(qint64 from, qint64 to) const;
    QByteArray Text() const;
    // The text of units [fromUnit, toUnit) (to the end when toUnit is past
    // it) into `out`, replacing what it held; `out` keeps its block, so a
    // caller going over many lines allocates once. `foldCase` writes ASCII
    // letters in lower case.
    void WriteText(QByteArray& out, bool foldCase = false, qint64 fromUnit = 0, qint64 toUnit = -1) const;
    qint64 Length() const;
    // Between positions and character offsets into Text().
    qint64 OffsetOf(qint64 position) const;
    qint64 PositionAt(qint64 offset) const;

private:
    char ByteInSpans(qint64 index) const;
    void SetTime(qint64 timeMs, LogOptions options);

    ByteSpans spans_;
    qint64 size_ = 0;
    bool received_;
    bool hex_;
    char prefix_[16];
    int prefixLength_ = 0;
};

// Upper-case hex pairs separated by one blank ("02 31 0D"), and back; the
// reading takes pairs with or without blanks and gives nothing for other text.
QByteArray HexPairs(QByteArrayView bytes);
// A line's time prefix, "HH:MM:SS.mmm " in local time: kTimePrefixLength
// characters at `out`.
constexpr int kTimePrefixLength = 13;
void FormatTime(qint64 epochMs, char* out);
// ASCII letters in lower case, other bytes as they are.
char FoldCase(char c);
std::optional<QByteArray> ReadHexPairs(QByteArrayView text);

}  // namespace logdoc
