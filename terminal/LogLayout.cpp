#include "terminal/LogLayout.h"

#include "terminal/ControlChips.h"
#include "terminal/DisplayText.h"
#include "terminal/RenderControlChars.h"

#include <QFontMetricsF>
#include <cmath>

namespace terminal {

void TLogLayout::SetFont(const QFont& font)
{
    const QFontMetricsF metrics(font);
    QByteArray all(256, '\0');
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    const QString shown = BytesToDisplay(all);
    for (int b = 0; b < 256; ++b)
        advances_[b] = IsChipByte(b) ? ChipWidth(font, b) : metrics.horizontalAdvance(shown[b]);
    for (int b = 0; b < 256; ++b) {
        const QByteArray spelled = RenderControlChars(QByteArray(1, char(b)));
        spelledAdvances_[b] = 0;
        for (const char c : spelled)
            spelledAdvances_[b] += advances_[static_cast<unsigned char>(c)];
        hexAdvances_[b] = 0;
        for (const char c : HexPairs(QByteArray(1, char(b))) + ' ')
            hexAdvances_[b] += advances_[static_cast<unsigned char>(c)];
    }
    rowHeight_ = qMax(1, int(std::ceil(metrics.height())));
    ascent_ = metrics.ascent();
}

qint64 TLogLayout::NextRowStart(const TShownLine& line, qint64 from) const
{
    qreal x = 0;
    qint64 afterBlank = -1;
    qint64 next = line.End();
    line.ForEach(from, line.End(), [&](qint64 at, unsigned char c) {
        const qreal advance = advances_[c];
        if (c != ' ' && x > 0 && x + advance > width_) {
            next = afterBlank > 0 ? afterBlank : at;
            return false;
        }
        x += advance;
        if (c == ' ')
            afterBlank = at + 1;  // a position inside or just past the blank's piece
        return true;
    });
    // A blank ends its piece except in the time prefix and hex pairs, where
    // the next character is the next position either way.
    if (next == afterBlank && (next & 15) >= line.Piece(next >> 4).size())
        next = TShownLine::Position((next >> 4) + 1, 0);
    return next;
}

qreal TLogLayout::Extent(const TShownLine& line) const
{
    qreal extent = 0;
    for (const char c : line.Prefix())
        extent += advances_[static_cast<unsigned char>(c)];
    const auto& pieces = line.Hex() ? hexAdvances_ : line.SpelledOut() ? spelledAdvances_ : advances_;
    for (const char c : line.Bytes())
        extent += pieces[static_cast<unsigned char>(c)];
    return extent;
}

qint64 TLogLayout::RowCount(const TShownLine& line) const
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

TLaidLine::TLaidLine(const TLogLayout& layout, const TShownLine& line)
{
    for (qint64 at = 0; at < line.End(); at = layout.NextRowStart(line, at)) {
        if (rows_ % kStride == 0)
            checkpoints_ << at;
        ++rows_;
    }
    if (rows_ == 0) {  // an empty line still takes a row
        checkpoints_ << 0;
        rows_ = 1;
    }
}

qint64 TLaidLine::RowStart(const TLogLayout& layout, const TShownLine& line, qint64 row) const
{
    qint64 at = checkpoints_[row / kStride];
    for (qint64 i = 0; i < row % kStride; ++i)
        at = layout.NextRowStart(line, at);
    return at;
}

}  // namespace terminal
