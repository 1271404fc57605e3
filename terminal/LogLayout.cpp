#include "terminal/LogLayout.h"

#include "terminal/ControlChips.h"
#include "log/DisplayText.h"
#include "log/RenderControlChars.h"

#include <QFontMetricsF>
#include <cmath>

namespace terminal {

void LogLayout::SetFont(const QFont& font)
{
    const QFontMetricsF metrics(font);
    QByteArray all(256, '\0');
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    const QString shown = logdoc::BytesToDisplay(all);
    for (int b = 0; b < 256; ++b)
        advances_[b] = IsChipByte(b) ? ChipWidth(font, b) : metrics.horizontalAdvance(shown[b]);
    for (int b = 0; b < 256; ++b) {
        const QByteArray byte(1, char(b));
        plainWidths_[b] = Measure(byte);
        spelledWidths_[b] = Measure(logdoc::RenderControlChars(byte));
        hexWidths_[b] = Measure(logdoc::HexPairs(byte) + ' ');
    }
    rowHeight_ = qMax(1, int(std::ceil(metrics.height())));
    ascent_ = metrics.ascent();
}

LogLayout::PieceWidth LogLayout::Measure(QByteArrayView piece) const
{
    PieceWidth width;
    width.size = int(piece.size());
    width.closingBlank = piece.endsWith(' ');
    const QByteArrayView body = width.closingBlank ? piece.chopped(1) : piece;
    width.whole = !body.contains(' ');
    for (const char c : body)
        width.body += advances_[static_cast<unsigned char>(c)];
    width.blank = width.closingBlank ? advances_[' '] : 0;
    return width;
}

const LogLayout::PieceWidths& LogLayout::WidthsFor(const ShownLine& line) const
{
    return line.Hex() ? hexWidths_ : line.SpelledOut() ? spelledWidths_ : plainWidths_;
}

qint64 LogLayout::NextRowStart(const ShownLine& line, qint64 from) const
{
    const PieceWidths& widths = WidthsFor(line);
    qreal x = 0;
    qint64 afterBlank = -1;
    // The last hex pair has no blank after it, unlike its table entry.
    const qint64 lastWhole = line.Hex() ? line.Units() - 2 : line.Units() - 1;
    for (qint64 unit = from >> 4, k = from & 15; unit < line.Units(); ++unit, k = 0) {
        // Most pieces fit whole: no walk over their characters.
        if (k == 0 && unit > 0 && unit <= lastWhole) {
            const PieceWidth& width = widths[static_cast<unsigned char>(line.Byte(unit - 1))];
            if (width.whole && x + width.body <= width_) {
                x += width.body + width.blank;
                if (width.closingBlank)
                    afterBlank = ShownLine::Position(unit, width.size);
                continue;
            }
        }
        const QByteArrayView piece = line.Piece(unit);
        for (; k < piece.size(); ++k) {
            const auto c = static_cast<unsigned char>(piece[k]);
            const qreal advance = advances_[c];
            const qint64 at = ShownLine::Position(unit, int(k));
            if (c != ' ' && x > 0 && x + advance > width_) {
                // After the last blank that fits, else before this character.
                if (afterBlank <= 0)
                    return at;
                // A blank that ends its piece leads to the next piece; in the
                // time prefix and hex pairs that is the same place.
                const qint64 blankUnit = afterBlank >> 4;
                return (afterBlank & 15) >= line.Piece(blankUnit).size() ? ShownLine::Position(blankUnit + 1, 0)
                                                                         : afterBlank;
            }
            x += advance;
            if (c == ' ')
                afterBlank = at + 1;
        }
    }
    return line.End();
}

qreal LogLayout::Extent(const ShownLine& line) const
{
    qreal extent = 0;
    for (const char c : line.Prefix())
        extent += advances_[static_cast<unsigned char>(c)];
    const PieceWidths& widths = WidthsFor(line);
    line.ForEachSpan(0, line.Size(), [&](QByteArrayView bytes) {
        for (const char c : bytes) {
            const PieceWidth& width = widths[static_cast<unsigned char>(c)];
            extent += width.body + width.blank;
        }
    });
    return extent;
}

qint64 LogLayout::RowCount(const ShownLine& line) const
{
    // Most lines fit in one row; a sum over a table tells so without the
    // wrapping pass (with a margin, as the sums round differently).
    if (Extent(line) < width_ - 1)
        return 1;
    qint64 rows = 0;
    for (qint64 at = 0; at < line.End(); at = NextRowStart(line, at))
        ++rows;
    return qMax<qint64>(rows, 1);
}

}  // namespace terminal
