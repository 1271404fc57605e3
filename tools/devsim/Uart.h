#pragma once
// What a UART receiver makes of a sender's characters when the two are set
// alike or not: the sender's bit stream is sampled at the receiver's rate,
// bit by bit, so a wrong rate, data size or parity gives the bytes, framing
// errors and parity errors a real receiver would.
#include "tools/devsim/Line.h"

#include <QByteArrayView>
#include <cstdint>
#include <vector>

namespace devsim::uart {

// The line's level in each bit cell at the sender's rate: true is mark (the
// idle level, a 1), false is space.
using Bits = std::vector<bool>;

// Appends one character: a start bit, the data bits of `byte` least
// significant first (the bits above the data size are not sent), the parity
// bit if any, and the stop bits.
void AppendCharacter(Bits& bits, const Line& sender, unsigned char byte);
// Appends `cells` bit cells of idle line.
void AppendIdle(Bits& bits, long long cells);

struct Received {
    unsigned char value = 0;   // the data bits sampled; bits above the data size are 0
    bool framingError = false; // the (first) stop bit sampled as space
    bool parityError = false;  // only where the receiver has a parity bit
    bool operator==(const Received&) const = default;
};

// Time on the line in ticks of 1 / (2 * senderBaud * receiverBaud) s: a
// sender's bit cell is 2 * receiverBaud ticks, a receiver's bit
// 2 * senderBaud, so every sample falls on a whole tick.
struct Reception {
    std::vector<Received> characters;
    // Where the receiver stopped: the start of a character whose last sample
    // lies beyond the bits given, or the end of the bits when it found none.
    std::int64_t resume = 0;
};

// Reads `bits` (sent at `senderBaud`) with a receiver set to `receiver`
// that hunts for a start bit from tick `from`. The receiver starts a
// character wherever it finds the line at space, checks the start bit in
// its middle (a mark there is a glitch, not a start), samples each later
// bit in its middle and, after the first stop bit's sample, hunts again
// from there; a sample on the edge between two cells reads the later one.
Reception Receive(const Bits& bits, int senderBaud, const Line& receiver, std::int64_t from);

// What `receiver` reads of `bytes` sent back to back by `sender`, the line
// idle before and after.
std::vector<Received> ReadAs(QByteArrayView bytes, const Line& sender, const Line& receiver);

}  // namespace devsim::uart
