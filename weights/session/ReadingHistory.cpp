/*
 * Stores readings in time order as fixed-size entries grouped into blocks, with frames and units
 * swapped for pool ids. Append keeps the times from ever falling and widens the ranges of the
 * block and part as it goes. The queries rest on both: Locate and BlockFrom search the blocks by
 * halves, Columns takes whole ranges where it can, and Nearest stops as soon as further blocks
 * cannot be closer.
 */
#include "weights/session/ReadingHistory.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace weights {
namespace {

// Distinct frames and units kept at most; a shift of a settling scale needs
// a small part of it.
constexpr qsizetype kFrameBudget = 16 << 20;
constexpr qsizetype kUnitBudget = 64 << 10;

// The first value replaces the zeros an empty range starts with; otherwise 0 would count as a
// reading.
void Widen(ColumnRange& range, double min, double max)
{
    range.min = range.any ? std::min(range.min, min) : min;
    range.max = range.any ? std::max(range.max, max) : max;
    range.any = true;
}

}  // namespace

ReadingHistory::ReadingHistory() : frames_(kFrameBudget), units_(kUnitBudget) {}

double ReadingHistory::ValueOf(const Entry& entry)
{
    // One power for each value a quint8 can hold, so decimals needs no bounds check; built once,
    // on the first call.
    static const auto powers = [] {
        std::array<double, 256> table{};
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = std::pow(10.0, double(i));
        return table;
    }();
    const double magnitude = double(entry.magnitude) / powers[entry.decimals];
    return entry.flags & kNegative ? -magnitude : magnitude;
}

void ReadingHistory::Append(const Reading& reading, const ReadingStatus& status)
{
    // Held at the last kept time or later, which the searches over blocks_ need and which keeps
    // the unsigned offset from going below zero.
    const qint64 ms = std::max(reading.arrival.toMSecsSinceEpoch(), count_ ? LastMs() : qint64(0));
    // A gap of more than 2^32 - 1 ms (about 49.7 days) also opens a block, as the offset would not
    // fit its 32 bits. A block can therefore hold fewer than kBlockSize entries.
    if (blocks_.empty() || qsizetype(blocks_.back().entries.size()) == kBlockSize ||
        ms - blocks_.back().baseMs > std::numeric_limits<quint32>::max()) {
        // The entry follows in this same call, so the other methods may take back() of any block's
        // entries.
        blocks_.push_back({count_, ms, {}, {}, {}});
        blocks_.back().entries.reserve(kBlockSize);
    }
    Block& block = blocks_.back();
    Entry entry{};
    entry.offsetMs = quint32(ms - block.baseMs);
    entry.frame = frames_.Add(reading.frame);
    entry.unit = units_.Add(reading.unit.toUtf8());
    entry.status = status.Packed();
    if (reading.value) {
        entry.magnitude = reading.value->magnitude;
        entry.decimals = quint8(reading.value->decimals);
        entry.flags = kHasValue | (reading.value->negative ? kNegative : 0);
        // ValueOf reads the magnitude, decimals and flags, so all three are set before it.
        const double value = ValueOf(entry);
        Widen(block.range, value, value);
        // The size before the push is the new entry's index: entry 37 widens part 37 / 16 = 2.
        Widen(block.parts[block.entries.size() / kPartSize], value, value);
    }
    block.entries.push_back(entry);
    ++count_;
}

void ReadingHistory::Clear()
{
    blocks_ = std::vector<Block>();
    count_ = 0;
    frames_.Clear();
    units_.Clear();
}

std::pair<std::size_t, std::size_t> ReadingHistory::Locate(qsizetype index) const
{
    // Searched, not divided, because blocks can be short. With blocks starting at 0, 256 and 512,
    // index 300 finds the third, steps back to the second and gives entry 44. The index must lie
    // in [0, Count()).
    const auto block = std::upper_bound(blocks_.begin(), blocks_.end(), index,
                                        [](qsizetype i, const Block& b) { return i < b.first; }) - 1;
    return {std::size_t(block - blocks_.begin()), std::size_t(index - block->first)};
}

KeptReading ReadingHistory::At(qsizetype index) const
{
    const auto [b, e] = Locate(index);
    const Block& block = blocks_[b];
    const Entry& entry = block.entries[e];
    KeptReading kept;
    kept.epochMs = TimeOf(block, entry);
    if (entry.flags & kHasValue)
        kept.value = Decimal{bool(entry.flags & kNegative), entry.magnitude, entry.decimals};
    kept.unit = QString::fromUtf8(units_.At(entry.unit));
    kept.status = ReadingStatus::Unpacked(entry.status);
    kept.frame = frames_.At(entry.frame).toByteArray();
    return kept;
}

qint64 ReadingHistory::FirstMs() const { return blocks_.empty() ? 0 : blocks_.front().baseMs; }

qint64 ReadingHistory::LastMs() const
{
    return blocks_.empty() ? 0 : TimeOf(blocks_.back(), blocks_.back().entries.back());
}

std::size_t ReadingHistory::BlockFrom(qint64 ms) const
{
    // The block before the first one starting after `ms` may still reach it.
    const auto after = std::upper_bound(blocks_.begin(), blocks_.end(), ms,
                                        [](qint64 t, const Block& b) { return t < b.baseMs; });
    return after == blocks_.begin() ? 0 : std::size_t(after - blocks_.begin() - 1);
}

std::vector<ColumnRange> ReadingHistory::Columns(qint64 fromMs, qint64 toMs, int columns) const
{
    std::vector<ColumnRange> result(std::size_t(std::max(columns, 0)));
    if (columns <= 0 || toMs <= fromMs)
        return result;
    const double perMs = double(columns) / double(toMs - fromMs);
    // The product may round up to `columns` just before toMs, hence the cap. For 100 columns over
    // 1000 ms, a reading 255 ms in gives 25.5 and falls in column 25.
    const auto columnOf = [&](qint64 ms) { return std::min(columns - 1, int(double(ms - fromMs) * perMs)); };
    for (std::size_t b = BlockFrom(fromMs); b < blocks_.size() && blocks_[b].baseMs < toMs; ++b) {
        const Block& block = blocks_[b];
        const qint64 last = TimeOf(block, block.entries.back());
        if (!block.range.any || last < fromMs)
            continue;
        // A block, or a part of it, within one column gives its range at
        // once; only parts across a column's edge are read value by value.
        const auto within = [&](qint64 first, qint64 end) {
            // Times do not fall within a block, so when the first and last share a column, so does
            // everything between. The bounds are tested first, so columnOf sees only times inside
            // the span.
            return first >= fromMs && end < toMs && columnOf(first) == columnOf(end);
        };
        if (within(block.baseMs, last)) {
            Widen(result[std::size_t(columnOf(last))], block.range.min, block.range.max);
            continue;
        }
        for (std::size_t begin = 0; begin < block.entries.size(); begin += std::size_t(kPartSize)) {
            const std::size_t end = std::min(begin + std::size_t(kPartSize), block.entries.size());
            const ColumnRange& part = block.parts[begin / kPartSize];
            const qint64 partLast = TimeOf(block, block.entries[end - 1]);
            if (!part.any)
                continue;
            if (within(TimeOf(block, block.entries[begin]), partLast)) {
                Widen(result[std::size_t(columnOf(partLast))], part.min, part.max);
                continue;
            }
            for (std::size_t e = begin; e < end; ++e) {
                const qint64 ms = TimeOf(block, block.entries[e]);
                // The span is half open: a reading exactly at toMs is left out, one at fromMs is
                // counted.
                if (ms >= fromMs && ms < toMs && (block.entries[e].flags & kHasValue)) {
                    const double value = ValueOf(block.entries[e]);
                    Widen(result[std::size_t(columnOf(ms))], value, value);
                }
            }
        }
    }
    return result;
}

std::optional<qsizetype> ReadingHistory::Nearest(qint64 ms, qint64 fromMs, qint64 toMs) const
{
    std::optional<qsizetype> best;
    qint64 bestDistance = 0;
    const auto consider = [&](const Block& block) {
        for (std::size_t e = 0; e < block.entries.size(); ++e) {
            const qint64 t = TimeOf(block, block.entries[e]);
            const qint64 distance = std::abs(t - ms);
            // Strictly nearer wins, so a tie keeps the one met first: in one block, readings at
            // 900 and 1100 are equally far from 1000 and the one at 900 stays.
            if (t >= fromMs && t < toMs && (block.entries[e].flags & kHasValue) && (!best || distance < bestDistance)) {
                best = block.first + qsizetype(e);
                bestDistance = distance;
            }
        }
    };
    // Outwards from the block holding `ms`, until a block lies further away
    // than the nearest found.
    const std::size_t at = BlockFrom(ms);
    for (std::size_t b = at; b < blocks_.size() && blocks_[b].baseMs < toMs; ++b) {
        // Nothing in a block is earlier than its baseMs, and later blocks start no sooner, so the
        // search this way can end.
        if (best && blocks_[b].baseMs - ms > bestDistance)
            break;
        consider(blocks_[b]);
    }
    // Tests before it decrements, so it runs from at - 1 down to 0 without the unsigned index
    // wrapping inside the loop.
    for (std::size_t b = at; b-- > 0;) {
        const qint64 last = TimeOf(blocks_[b], blocks_[b].entries.back());
        // Earlier blocks end no later than this one, so they are out of reach as well.
        if (last < fromMs || (best && ms - last > bestDistance))
            break;
        consider(blocks_[b]);
    }
    return best;
}

qint64 ReadingHistory::MemoryBytes() const
{
    // Counts capacity rather than size: the reserved but unfilled entries of the last block take
    // memory too.
    qint64 bytes = qint64(blocks_.capacity() * sizeof(Block));
    for (const Block& block : blocks_)
        bytes += qint64(block.entries.capacity() * sizeof(Entry));
    return bytes + frames_.MemoryBytes() + units_.MemoryBytes();
}

}  // namespace weights
