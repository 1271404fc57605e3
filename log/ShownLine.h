#pragma once
// A log line as the view shows it, made on the fly from the store: the time
// prefix when timestamps are on, then one piece per stored byte (a received
// byte as RenderControlChars spells it, or as a hex pair; a written byte as
// itself). Text is Windows-1250 bytes; control bytes in it show as chips.
//
// A place in a line is a position: (unit << 4) | character within the
// unit's piece, unit 0 being the time prefix. Positions order like the text
// and need no pass over the line to find the piece they are in.
#include "log/LogOptions.h"
#include "log/LogStore.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace logdoc {

class ShownLine {
public:
    ShownLine(const LogStore& store, qsizetype line, LogOptions options);

    qint64 Units() const { return 1 + bytes_.size(); }
    // What the pieces are made of: the time prefix, the stored bytes, and
    // whether each byte shows spelled out, as a hex pair or as itself.
    QByteArrayView Prefix() const { return QByteArrayView(prefix_, prefixLength_); }
    QByteArrayView Bytes() const { return bytes_; }
    bool Hex() const { return hex_; }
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
    QByteArrayView bytes_;
    bool received_;
    bool hex_;
    char prefix_[16];
    int prefixLength_ = 0;
};

// Upper-case hex pairs separated by one blank ("02 31 0D"), and back; the
// reading takes pairs with or without blanks and gives nothing for other text.
QByteArray HexPairs(QByteArrayView bytes);
// ASCII letters in lower case, other bytes as they are.
char FoldCase(char c);
std::optional<QByteArray> ReadHexPairs(QByteArrayView text);

}  // namespace logdoc
