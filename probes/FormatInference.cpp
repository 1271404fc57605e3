#include "probes/FormatInference.h"

#include <algorithm>
#include <bit>

namespace probes {

using serial::backend::Parity;
using serial::backend::StopBits;

namespace {

// Line noise and a first character cut by the start of listening may break
// the pattern now and then; a sender's own format keeps it in nearly every byte.
constexpr int kAgreementPercent = 90;

struct TopBitCounts {
    qsizetype bytes = 0;
    qsizetype set = 0;
    qsizetype evenParity = 0;  // the top bit makes the count of ones even
};

TopBitCounts CountTopBits(QByteArrayView bytes)
{
    TopBitCounts counts;
    counts.bytes = bytes.size();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        counts.set += byte >> 7;
        counts.evenParity += std::popcount(byte) % 2 == 0;
    }
    return counts;
}

bool MostOf(qsizetype part, qsizetype whole) { return part * 100 >= whole * kAgreementPercent; }

// Whether bytes with these top bits can have come from `format`.
bool Fits(const CharacterFormat& format, const TopBitCounts& counts)
{
    const bool topClear = MostOf(counts.bytes - counts.set, counts.bytes);
    if (format.dataBits == 8) {
        // Unless a seven-bit sender's pattern explains the top bits.
        const bool sevenBitPattern = MostOf(counts.evenParity, counts.bytes) ||
                                     MostOf(counts.bytes - counts.evenParity, counts.bytes) ||
                                     MostOf(counts.set, counts.bytes);
        return topClear || !sevenBitPattern;
    }
    if (format.dataBits != 7)
        return false;
    switch (format.parity) {
    case Parity::Even:
        return MostOf(counts.evenParity, counts.bytes);
    case Parity::Odd:
        return MostOf(counts.bytes - counts.evenParity, counts.bytes);
    case Parity::Space:
        return topClear;
    case Parity::Mark:
    case Parity::None:  // the first stop bit reads as a set top bit
        return MostOf(counts.set, counts.bytes);
    }
    return false;
}

}  // namespace

std::vector<CharacterFormat> LikelyFormats(QByteArrayView readAt8N1, std::span<const CharacterFormat> allowed)
{
    std::vector<CharacterFormat> ordered(allowed.begin(), allowed.end());
    if (readAt8N1.size() < kFormatEvidenceBytes)
        return ordered;
    const TopBitCounts counts = CountTopBits(readAt8N1);
    std::stable_partition(ordered.begin(), ordered.end(),
                          [&](const CharacterFormat& format) { return Fits(format, counts); });
    return ordered;
}

QByteArray SevenBitView(QByteArrayView readAt8N1)
{
    QByteArray seven(readAt8N1.size(), Qt::Uninitialized);
    std::transform(readAt8N1.begin(), readAt8N1.end(), seven.begin(), [](char c) { return char(c & 0x7F); });
    return seven;
}

}  // namespace probes
