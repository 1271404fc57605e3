#pragma once
// Wrapping log lines into rows of a given width. Every character has a fixed
// advance (kerning off), so a row's extent is a sum from a 256-entry table
// and no text layout engine has to see a line: a line of any length wraps in
// one pass over its characters, and any row can be found again from a
// nearby row start.
#include "log/ShownLine.h"

#include <QFont>
#include <array>

namespace terminal {

using logdoc::ShownLine;

class LogLayout {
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
    qint64 NextRowStart(const ShownLine& line, qint64 from) const;
    qint64 RowCount(const ShownLine& line) const;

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

    qreal Extent(const ShownLine& line) const;
    const PieceWidths& WidthsFor(const ShownLine& line) const;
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

}  // namespace terminal
