#include "PosCodec.h"

#include <algorithm>
#include <cstdint>

namespace probes {
namespace {

constexpr char kMarker = '\xC3';

std::uint8_t XorOf(QByteArrayView bytes)
{
    std::uint8_t x = 0;
    for (const char byte : bytes)
        x ^= static_cast<std::uint8_t>(byte);
    return x;
}

}  // namespace

QByteArray PosBuildFrame(const QByteArray& data)
{
    const char check = static_cast<char>(XorOf(data));
    QByteArray frame;
    frame.reserve(data.size() + 6);
    frame.append(kMarker).append('\x04').append(data).append(check);
    // Only the check byte is escaped; data bytes go out as they are.
    if (check == kMarker)
        frame.append(kMarker);
    frame.append(kMarker).append('\x02');
    return frame;
}

bool PosCheckReply(const QByteArray& reply)
{
    const qsizetype length = reply.size();
    if (length < 2)
        return false;
    const QByteArrayView view(reply);
    const QByteArrayView payload = length > 6 ? view.sliced(2, length - 6) : QByteArrayView();
    // Short replies borrow the first bytes as their check pair.
    const qsizetype pair = std::max<qsizetype>(length - 4, 0);
    // The sum is not reduced to a byte: a pair above 255 never matches.
    const int sum = static_cast<std::uint8_t>(reply[pair]) + static_cast<std::uint8_t>(reply[pair + 1]);
    return sum == XorOf(payload);
}

}  // namespace probes
