#pragma once
// Wrapping log lines into rows of a given width. Every character has a fixed
// advance (kerning off), so a row's extent is a sum from a 256-entry table
// and no text layout engine has to see a line: a line of any length wraps in
// one pass over its characters, and any row can be found again from a
// nearby row start.
#include "terminal/LogText.h"

#include <QFont>
#include <array>

namespace terminal {

class TLogLayout {
public:
    // `font` with kerning off, as the view paints with it.
    void SetFont(const QFont& font);
    void SetWidth(qreal width) { width_ = width; }

    qreal Width() const { return width_; }
    int RowHeight() const { return rowHeight_; }
    qreal Ascent() const { return ascent_; }
    qreal Advance(unsigned char c) const { return advances_[c]; }

    // Where the row that starts at `from` ends and the next begins: after
    // the last blank that fits, else before the first character that does
    // not fit (a row holds at least one character); End() at the line's end.
    qint64 NextRowStart(const TShownLine& line, qint64 from) const;
    qint64 RowCount(const TShownLine& line) const;

private:
    // A stored byte's piece as a whole: the advance of its characters before
    // a closing blank, and the blank's. `whole` when no other blank is in it,
    // so the piece either fits at once or needs the walk character by
    // character.
    struct PieceWidth {
        qreal body = 0;
        qreal blank = 0;
        int size = 0;
        bool closingBlank = false;
        bool whole = false;
    };
    using PieceWidths = std::array<PieceWidth, 256>;

    qreal Extent(const TShownLine& line) const;
    const PieceWidths& WidthsFor(const TShownLine& line) const;
    PieceWidth Measure(QByteArrayView piece) const;

    std::array<qreal, 256> advances_{};
    // A stored byte's piece: as itself, spelled out, as a hex pair with its blank.
    PieceWidths plainWidths_{};
    PieceWidths spelledWidths_{};
    PieceWidths hexWidths_{};
    qreal width_ = 0;
    int rowHeight_ = 1;
    qreal ascent_ = 0;
};

// The rows of one line, kept sparse: every 16th row start, the rows between
// found again from the one before (at most 15 rows of walking), so even a
// line of millions of characters costs little to keep while on screen.
class TLaidLine {
public:
    TLaidLine(const TLogLayout& layout, const TShownLine& line);
    qint64 Rows() const { return rows_; }
    qint64 RowStart(const TLogLayout& layout, const TShownLine& line, qint64 row) const;

private:
    static constexpr int kStride = 16;
    QList<qint64> checkpoints_;
    qint64 rows_ = 0;
};

}  // namespace terminal
