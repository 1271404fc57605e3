/*
 * Maps lines to rows and back over blocks of 4096 lines, each standing at an estimate or at an
 * exact count with running ends per line. starts_ holds the sums of the rows before each block, so
 * a changed row total must be carried to the starts after it. Reset puts the blocks at estimates,
 * and Count, which LineAt, FirstRowOf and CountLast go through, makes one exact. Append and Regrow
 * change the last block, whose rows no start includes.
 */
#include "terminal/LogRows.h"

#include <algorithm>

namespace terminal {

LogRows::LogRows(const logdoc::LogDocument& log, const LogLayout& layout)
    : log_(log), layout_(layout)
{
}

void LogRows::Clear()
{
    // Assigning empty containers frees their blocks; clear() would keep them.
    blocks_ = QList<Block>();
    starts_ = QList<qint64>();
    endsBytes_ = 0;
}

void LogRows::Reset()
{
    const qsizetype lines = log_.Count();
    qint64 sampled = 0;
    const int samples = int(qMin<qsizetype>(lines, kSampleLines));
    for (int i = 0; i < samples; ++i)
        sampled += layout_.RowCount(log_.Shown(qsizetype(double(i) * double(lines) / samples)));
    rowsPerLine_ = samples > 0 ? double(sampled) / samples : 1;
    // Split at line ends or not, the lines are others: blocks anew.
    blocks_ = QList<Block>((lines + kBlockLines - 1) / kBlockLines);
    for (qsizetype b = 0; b < blocks_.size(); ++b) {
        Block& block = blocks_[b];
        block.lines = qMin(kBlockLines, lines - b * kBlockLines);
        block.counted = false;
        block.rows = Estimate(block.lines);
    }
    endsBytes_ = 0;
    UpdateStarts(0);
}

void LogRows::Append(qsizetype line)
{
    if (blocks_.isEmpty() || blocks_.last().lines == kBlockLines) {
        // Taken before the new block joins: Total() pairs the last start with the last block, and
        // here both are still the old one's.
        starts_ << Total();
        // A new block is counted from its default, as it has no lines yet; one that Reset left at
        // an estimate stays so as it fills.
        blocks_.append(Block());
    }
    Block& block = blocks_.last();
    ++block.lines;
    if (!block.counted) {
        block.rows = Estimate(block.lines);
        return;
    }
    block.rows += layout_.RowCount(log_.Shown(line));
    const qsizetype capacity = block.ends.capacity();
    block.ends << quint32(block.rows);
    endsBytes_ += EndsBytes(block.ends.capacity() - capacity);
}

void LogRows::Regrow(qsizetype line)
{
    Block& block = blocks_.last();
    if (!block.counted)
        return;  // the estimate stands
    // The end of the line before the last: with ends 3, 5, 9 the last line starts at 5, and grown
    // to 6 rows it ends at 11.
    const qint64 before = block.ends.size() > 1 ? block.ends[block.ends.size() - 2] : 0;
    block.rows = before + layout_.RowCount(log_.Shown(line));
    block.ends.last() = quint32(block.rows);
}

qint64 LogRows::Total() const { return blocks_.isEmpty() ? 0 : starts_.last() + blocks_.last().rows; }

void LogRows::UpdateStarts(qsizetype from)
{
    starts_.resize(blocks_.size());
    for (qsizetype b = from; b < blocks_.size(); ++b)
        starts_[b] = b == 0 ? 0 : starts_[b - 1] + blocks_[b - 1].rows;
}

qint64 LogRows::Count(qsizetype line)
{
    const qsizetype b = line / kBlockLines;
    Block& block = blocks_[b];
    if (block.counted)
        return 0;
    const qint64 estimate = block.rows;
    QList<quint32> ends;
    ends.reserve(block.lines);
    qint64 rows = 0;
    for (qsizetype i = 0, first = b * kBlockLines; i < block.lines; ++i)
        ends << quint32(rows += layout_.RowCount(log_.Shown(first + i)));
    block.ends = ends;
    endsBytes_ += EndsBytes(ends.capacity());
    block.rows = rows;
    block.counted = true;
    // The block's own start depends on the blocks before it and stands; the later ones shift by
    // the difference returned below.
    UpdateStarts(b + 1);
    return rows - estimate;
}

void LogRows::CountLast(qint64 rows)
{
    for (qsizetype b = blocks_.size() - 1; b >= 0; --b) {
        Count(b * kBlockLines);
        // The blocks from b on are counted by now, so this difference is exact even while earlier
        // blocks are estimates.
        if (Total() - starts_[b] >= rows)
            break;
    }
}

qsizetype LogRows::BlockAt(qint64 row) const
{
    // The block before the first start greater than the row: with starts 0, 5000, 9000, row 5000
    // gives block 1. A negative row gives block 0.
    return qMax<qsizetype>(0, std::upper_bound(starts_.begin(), starts_.end(), row) - starts_.begin() - 1);
}

qsizetype LogRows::LineAt(qint64 row)
{
    if (blocks_.isEmpty())
        return 0;
    if (row >= Total())
        return log_.Count() - 1;
    // Counting a block moves the blocks after it: look again until the row
    // falls in a counted one.
    for (qsizetype b = BlockAt(row); !blocks_[b].counted; b = BlockAt(qMin(row, Total() - 1)))
        Count(b * kBlockLines);
    // Counting may have left fewer rows than `row`; LineNear limits it the same way as the loop,
    // so it lands in the counted block.
    return LineNear(row);
}

qsizetype LogRows::LineNear(qint64 row) const
{
    if (blocks_.isEmpty())
        return 0;
    const qsizetype b = BlockAt(qMin(row, Total() - 1));
    const Block& block = blocks_[b];
    const qint64 inBlock = qMin(row - starts_[b], block.rows - 1);
    if (!block.counted)
        return b * kBlockLines + qMin<qsizetype>(block.lines - 1, qsizetype(inBlock * block.lines / qMax<qint64>(1, block.rows)));
    return b * kBlockLines + (std::upper_bound(block.ends.begin(), block.ends.end(), quint32(inBlock)) - block.ends.begin());
}

qint64 LogRows::FirstRowOf(qsizetype line)
{
    Count(line);
    const qsizetype b = line / kBlockLines;
    const qsizetype i = line % kBlockLines;
    return starts_[b] + (i == 0 ? 0 : blocks_[b].ends[i - 1]);
}

qint64 LogRows::MemoryBytes() const
{
    return qint64(blocks_.capacity()) * qint64(sizeof(Block)) + qint64(starts_.capacity()) * qint64(sizeof(qint64)) +
           endsBytes_;
}

}  // namespace terminal
