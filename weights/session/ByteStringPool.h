#pragma once
// Byte strings kept once each: equal strings share one id. A scale sends the
// same few frames over and over (a load at rest), so a shift's frames cost
// little more than the distinct ones. Bounded: once `budgetBytes` are held,
// a new string is not kept.
#include <QByteArray>
#include <QByteArrayView>
#include <vector>

namespace weights {

class ByteStringPool {
public:
    static constexpr quint32 kNone = 0xFFFFFFFF;  // not kept: the budget was spent

    explicit ByteStringPool(qsizetype budgetBytes);

    // The id of a string equal to `bytes`, kept now if it was not yet.
    quint32 Add(QByteArrayView bytes);
    QByteArrayView At(quint32 id) const;
    qsizetype Count() const { return qsizetype(ends_.size()); }
    qint64 MemoryBytes() const;
    void Clear();

private:
    void Rehash(std::size_t slotCount);
    std::size_t SlotOf(QByteArrayView bytes) const;

    qsizetype budget_;
    QByteArray bytes_;            // every string, one after the other
    std::vector<quint32> ends_;   // where each one ends in bytes_
    std::vector<quint32> slots_;  // open addressing: id + 1, or 0 when free
};

}  // namespace weights
