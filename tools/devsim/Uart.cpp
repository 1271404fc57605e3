#include "tools/devsim/Uart.h"

#include <bit>

namespace devsim::uart {

namespace {

bool HasParity(const Line& line) { return line.parity != 'N'; }

// The parity bit that goes with `data` (odd/even count the data's ones).
bool ParityBit(const Line& line, unsigned data)
{
    const bool odd = std::popcount(data) % 2 == 1;
    switch (line.parity) {
    case 'E': return odd;
    case 'O': return !odd;
    case 'M': return true;
    default: return false;  // S
    }
}

// Start, data, parity and the first stop bit: a receiver looks at no more.
int SamplesPerCharacter(const Line& line) { return 1 + line.dataBits + (HasParity(line) ? 1 : 0) + 1; }

}  // namespace

void AppendCharacter(Bits& bits, const Line& sender, unsigned char byte)
{
    const unsigned data = byte & ((1u << sender.dataBits) - 1);
    bits.push_back(false);
    for (int i = 0; i < sender.dataBits; ++i)
        bits.push_back(((data >> i) & 1u) != 0);
    if (HasParity(sender))
        bits.push_back(ParityBit(sender, data));
    for (int i = 0; i < sender.stopBits; ++i)
        bits.push_back(true);
}

void AppendIdle(Bits& bits, long long cells)
{
    bits.insert(bits.end(), static_cast<std::size_t>(cells), true);
}

Reception Receive(const Bits& bits, int senderBaud, const Line& receiver, std::int64_t from)
{
    const std::int64_t cell = 2LL * receiver.baud;  // a sender's bit cell
    const std::int64_t bit = 2LL * senderBaud;      // a receiver's bit
    const std::int64_t half = senderBaud;
    const auto size = static_cast<std::int64_t>(bits.size());
    const std::int64_t end = size * cell;
    const auto level = [&](std::int64_t tick) { return bits[static_cast<std::size_t>(tick / cell)]; };
    const std::int64_t lastSample = (SamplesPerCharacter(receiver) - 1) * bit + half;

    Reception out;
    std::int64_t pos = from;
    for (;;) {
        // Hunt: the first tick from pos on where the line is at space.
        std::int64_t i = pos / cell;
        if (i < size && bits[static_cast<std::size_t>(i)])
            while (++i < size && bits[static_cast<std::size_t>(i)]) {}
        if (i >= size) {
            out.resume = std::max(pos, end);
            break;
        }
        const std::int64_t start = std::max(pos, i * cell);
        if (start + lastSample >= end) {
            out.resume = start;
            break;
        }
        if (level(start + half)) {
            pos = start + half;  // a glitch
            continue;
        }
        Received c;
        unsigned value = 0;
        for (int k = 0; k < receiver.dataBits; ++k)
            if (level(start + (1 + k) * bit + half))
                value |= 1u << k;
        c.value = static_cast<unsigned char>(value);
        if (HasParity(receiver))
            c.parityError = level(start + (1 + receiver.dataBits) * bit + half) != ParityBit(receiver, value);
        c.framingError = !level(start + lastSample);
        out.characters.push_back(c);
        pos = start + lastSample;
    }
    return out;
}

std::vector<Received> ReadAs(QByteArrayView bytes, const Line& sender, const Line& receiver)
{
    Bits bits;
    for (const char b : bytes)
        AppendCharacter(bits, sender, static_cast<unsigned char>(b));
    // Enough idle for the receiver's last character to end whatever the rates.
    const long long longest = 1 + 8 + 1 + 2;
    AppendIdle(bits, longest * sender.baud / receiver.baud + longest);
    return Receive(bits, sender.baud, receiver, 0).characters;
}

}  // namespace devsim::uart
