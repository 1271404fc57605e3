/*
 * Walks a line once to count its rows, then finds any row from a nearby checkpoint.
 */
#include "terminal/LaidLine.h"

namespace terminal {

LaidLine::LaidLine(const LogLayout& layout, const ShownLine& line)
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

// Row 35 starts from checkpoint 2 (row 32) and walks 3 rows; `row` must be below Rows().
qint64 LaidLine::RowStart(const LogLayout& layout, const ShownLine& line, qint64 row) const
{
    qint64 at = checkpoints_[row / kStride];
    for (qint64 i = 0; i < row % kStride; ++i)
        at = layout.NextRowStart(line, at);
    return at;
}

}  // namespace terminal
