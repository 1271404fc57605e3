// Any bytes as a data block for the frame builder and as a reply for the
// check: the frame must hold the data unchanged between its markers with a
// check byte that XORs it to zero, and a reply built around the bytes must
// pass the check exactly when its pair adds up to their XOR.
#include "probes/PosCodec.h"
#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>

namespace {

std::uint8_t XorOf(QByteArrayView bytes)
{
    std::uint8_t x = 0;
    for (const char b : bytes)
        x ^= static_cast<std::uint8_t>(b);
    return x;
}

void CheckFrame(const QByteArray& data)
{
    const QByteArray frame = probes::PosBuildFrame(data);
    const qsizetype n = data.size();
    fuzz::Require(frame.startsWith("\xC3\x04") && frame.endsWith("\xC3\x02"), "frame has its markers");
    fuzz::Require(frame.size() == n + 5 || frame.size() == n + 6, "frame is n + 5 or n + 6 bytes");
    fuzz::Require(QByteArrayView(frame).sliced(2, n) == data, "data go out unchanged");

    const QByteArrayView check = QByteArrayView(frame).sliced(2 + n, frame.size() - n - 4);
    const auto x = static_cast<std::uint8_t>(check[0]);
    fuzz::Require((XorOf(data) ^ x) == 0, "check byte is the data's XOR");
    fuzz::Require(check.size() == (x == 0xC3 ? 2 : 1), "only a C3 check byte is doubled");
    fuzz::Require(check.size() == 1 || check[1] == check[0], "a doubled check byte is written twice");
}

QByteArray Reply(const QByteArray& payload, int k1, int k2)
{
    return QByteArray("\xC3\x04") + payload + char(k1) + char(k2) + QByteArray("\xC3\x02");
}

void CheckReplies(const QByteArray& payload)
{
    const int x = XorOf(payload);
    // The pair split as the first byte says: only the sum counts.
    const int k1 = payload.isEmpty() ? 0 : static_cast<std::uint8_t>(payload[0]) % (x + 1);
    fuzz::Require(probes::PosCheckReply(Reply(payload, k1, x - k1)), "a pair adding up to the XOR passes");
    if (x < 255)
        fuzz::Require(!probes::PosCheckReply(Reply(payload, k1, x - k1 + 1)), "a pair off by one fails");
    // 255 + (x + 1) is x + 256: equal to x only if the sum were cut to a byte.
    if (x < 255)
        fuzz::Require(!probes::PosCheckReply(Reply(payload, 255, x + 1)), "a pair above 255 never passes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Whatever a device sends, the check answers; the answer itself is free.
    (void)probes::PosCheckReply(bytes);
    CheckFrame(bytes);
    CheckReplies(bytes);
    return 0;
}
