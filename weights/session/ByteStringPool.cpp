/*
 * Keeps distinct byte strings end to end in one buffer and numbers them from 0 in order of first
 * arrival. Add looks the bytes up through SlotOf and appends only what is new; At cuts a string
 * out again by the end offsets, from which Rehash rebuilds the slot table.
 */
#include "weights/session/ByteStringPool.h"

#include <QHashFunctions>

namespace weights {

ByteStringPool::ByteStringPool(qsizetype budgetBytes) : budget_(budgetBytes) { Rehash(64); }

QByteArrayView ByteStringPool::At(quint32 id) const
{
    // kNone lands here too, so a string that was not kept reads back as empty.
    if (id >= ends_.size())
        return {};
    const quint32 begin = id == 0 ? 0 : ends_[id - 1];
    return QByteArrayView(bytes_).sliced(begin, ends_[id] - begin);
}

std::size_t ByteStringPool::SlotOf(QByteArrayView bytes) const
{
    // The mask works only while the table's size is a power of two: 64, then doubled.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = qHash(bytes) & mask;; slot = (slot + 1) & mask) {
        const quint32 entry = slots_[slot];
        if (entry == 0 || At(entry - 1) == bytes)
            return slot;
    }
}

quint32 ByteStringPool::Add(QByteArrayView bytes)
{
    const std::size_t slot = SlotOf(bytes);
    if (slots_[slot] != 0)
        return slots_[slot] - 1;
    // Checked after the lookup, so a string already held still gets its id once the budget is
    // spent.
    if (bytes_.size() + bytes.size() > budget_)
        return kNone;
    bytes_.append(bytes);
    ends_.push_back(quint32(bytes_.size()));
    const quint32 id = quint32(ends_.size() - 1);
    slots_[slot] = id + 1;
    if (ends_.size() * 2 > slots_.size())  // at most half full, so probes stay short
        Rehash(slots_.size() * 2);
    return id;
}

void ByteStringPool::Rehash(std::size_t slotCount)
{
    slots_ = std::vector<quint32>(slotCount, 0);  // a smaller table gives the memory back
    for (quint32 id = 0; id < ends_.size(); ++id)
        slots_[SlotOf(At(id))] = id + 1;
}

qint64 ByteStringPool::MemoryBytes() const
{
    return bytes_.capacity() + qint64(ends_.capacity() * sizeof(quint32)) + qint64(slots_.capacity() * sizeof(quint32));
}

void ByteStringPool::Clear()
{
    bytes_ = QByteArray();
    ends_ = std::vector<quint32>();
    Rehash(64);
}

}  // namespace weights
