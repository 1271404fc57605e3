#pragma once
#include "terminal/LogLayout.h"

#include <QList>

namespace terminal {

// The rows of one line, kept sparse: every 16th row start, the rows between
// found again from the one before (at most 15 rows of walking), so even a
// line of millions of characters costs little to keep while on screen.
class LaidLine {
public:
    LaidLine(const LogLayout& layout, const ShownLine& line);
    qint64 Rows() const { return rows_; }
    qint64 RowStart(const LogLayout& layout, const ShownLine& line, qint64 row) const;

private:
    static constexpr int kStride = 16;
    QList<qint64> checkpoints_;
    qint64 rows_ = 0;
};

}  // namespace terminal
