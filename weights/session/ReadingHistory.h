#pragma once
// Every reading of a session in little memory, for the plot and the saved
// file: a whole shift (8 hours at 10 readings a second) in under 32 bytes a
// reading. A reading keeps its time, its value as sent, its status and ids
// of its unit and frame, which are kept once each (ByteStringPool.h). Blocks
// of readings, and parts of 16 within them, carry their least and greatest
// value, so the plot asks for one minimum and maximum per pixel column
// without reading every value.
#include "weights/session/ByteStringPool.h"
#include "weights/session/ReadingStatus.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace weights {

// One reading as the history gives it back.
struct KeptReading {
    qint64 epochMs = 0;
    std::optional<Decimal> value;
    QString unit;
    ReadingStatus status;
    QByteArray frame;  // empty once the frames kept reached their bound
};

// The least and greatest value of the readings in one pixel column.
struct ColumnRange {
    bool any = false;
    double min = 0;
    double max = 0;
};

class ReadingHistory {
public:
    ReadingHistory();

    // A clock set back does not reorder the history: such a reading is kept
    // at the time of the one before it.
    void Append(const Reading& reading, const ReadingStatus& status);
    void Clear();

    qsizetype Count() const { return count_; }
    KeptReading At(qsizetype index) const;
    // The time of the first and last reading (0 when there is none).
    qint64 FirstMs() const;
    qint64 LastMs() const;

    // The value range of the readings in each of `columns` equal spans of
    // [fromMs, toMs).
    std::vector<ColumnRange> Columns(qint64 fromMs, qint64 toMs, int columns) const;
    // The reading with a value nearest in time to `ms` within [fromMs, toMs).
    std::optional<qsizetype> Nearest(qint64 ms, qint64 fromMs, qint64 toMs) const;

    qint64 MemoryBytes() const;

private:
    struct Entry {
        quint64 magnitude;
        quint32 offsetMs;  // after the block's first reading
        quint32 frame;     // ids in frames_ and units_
        quint32 unit;
        quint16 status;    // ReadingStatus::Packed
        quint8 decimals;
        quint8 flags;      // kHasValue, kNegative
    };
    static_assert(sizeof(Entry) <= 24);
    static constexpr quint8 kHasValue = 1;
    static constexpr quint8 kNegative = 2;
    static constexpr qsizetype kBlockSize = 256;
    static constexpr qsizetype kPartSize = 16;

    struct Block {
        qsizetype first;  // index of its first reading
        qint64 baseMs;
        ColumnRange range;
        std::array<ColumnRange, kBlockSize / kPartSize> parts;
        std::vector<Entry> entries;
    };

    static double ValueOf(const Entry& entry);
    qint64 TimeOf(const Block& block, const Entry& entry) const { return block.baseMs + entry.offsetMs; }
    // The first block whose readings reach `ms` or later.
    std::size_t BlockFrom(qint64 ms) const;
    std::pair<std::size_t, std::size_t> Locate(qsizetype index) const;

    std::vector<Block> blocks_;
    qsizetype count_ = 0;
    ByteStringPool frames_;
    ByteStringPool units_;
};

}  // namespace weights
