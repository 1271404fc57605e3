#pragma once
// The rows the log's lines take at the view's width, as log viewers keep
// them: lines go in blocks of a few thousand, and a block's rows are
// counted line by line only once something in it is shown. After a change
// of width or options every block stands at an estimate (the rows of a
// sample of lines spread over the log, per line), so the change costs what
// the shown lines cost, not a pass over the log; the estimate is put right
// block by block as the user scrolls. Lines added to a counted block are
// counted as they come.
#include "log/LogDocument.h"
#include "terminal/LogLayout.h"

#include <QList>

namespace terminal {

class LogRows {
public:
    LogRows(const logdoc::LogDocument& log, const LogLayout& layout);

    // The width or the options changed (and with them, maybe, the lines):
    // every block stands at an estimate.
    void Reset();
    // The log emptied.
    void Clear();
    // `line` was added as the last.
    void Append(qsizetype line);
    // The last line, `line`, took more bytes.
    void Regrow(qsizetype line);

    // The lines the rows are of.
    qsizetype Lines() const { return blocks_.isEmpty() ? 0 : (blocks_.size() - 1) * kBlockLines + blocks_.last().lines; }
    // All rows, counted or estimated.
    qint64 Total() const;
    // The line that holds `row` (the last line past the end; 0 in an empty
    // log), and the first row of a line: both count the line's block first.
    qsizetype LineAt(qint64 row);
    // The same without counting: the line `row` falls in by the estimate
    // where its block is not counted. Reads nothing of the log, so it holds
    // while the lines are being shown otherwise.
    qsizetype LineNear(qint64 row) const;
    qint64 FirstRowOf(qsizetype line);
    // Counts the block of `line`; gives how many rows that added (less than
    // 0: taken) to the estimate.
    qint64 Count(qsizetype line);
    // Counts blocks from the end until they hold `rows` rows.
    void CountLast(qint64 rows);
    bool Counted(qsizetype line) const { return blocks_[line / kBlockLines].counted; }
    qint64 MemoryBytes() const;

private:
    static constexpr qsizetype kBlockLines = 4096;
    static constexpr int kSampleLines = 1024;

    struct Block {
        QList<quint32> ends;  // rows of the block's lines 0..i together, once counted
        qsizetype lines = 0;
        qint64 rows = 0;  // counted, or estimated
        bool counted = true;
    };

    qint64 Estimate(qsizetype lines) const { return qMax<qint64>(lines, qRound64(double(lines) * rowsPerLine_)); }
    static qint64 EndsBytes(qsizetype ends) { return qint64(ends) * qint64(sizeof(quint32)); }
    void UpdateStarts(qsizetype from);
    qsizetype BlockAt(qint64 row) const;

    const logdoc::LogDocument& log_;
    const LogLayout& layout_;
    QList<Block> blocks_;
    QList<qint64> starts_;  // the first row of each block
    double rowsPerLine_ = 1;  // in the sample taken at the last reset
    qint64 endsBytes_ = 0;    // what the counted blocks' ends hold
};

}  // namespace terminal
