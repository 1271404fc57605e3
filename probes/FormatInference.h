#pragma once
// What bytes read at 8 data bits without parity tell of the character format
// they were sent in. A seven-bit sender's eighth bit is its parity bit (or its
// first stop bit) and shows in the top bit of what is read; an eight-bit
// sender's parity bit falls where the reader expects its stop bit, so its data
// reads unchanged and only a check with parity tells 8N1 from 8E1 or 8O1.
#include "probes/CharacterFormat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <span>
#include <vector>

namespace probes {

// Fewer bytes than this say nothing about the format.
inline constexpr qsizetype kFormatEvidenceBytes = 8;

// `allowed`, the formats the bytes point to first (in the order of
// `allowed`), then the others: a reading is tried where it is likely, and
// every format still gets its turn when the evidence misleads.
std::vector<CharacterFormat> LikelyFormats(QByteArrayView readAt8N1, std::span<const CharacterFormat> allowed);

// The bytes as a seven-bit reader would see them: the top bit dropped.
QByteArray SevenBitView(QByteArrayView readAt8N1);

}  // namespace probes
