#pragma once
// The frames a streaming scale sends, written from the indicator and balance
// manuals' descriptions on their own: the simulator is the decoders'
// independent check, so nothing here is shared with them.
#include <QByteArray>

namespace devsim {

enum class FrameFormat {
    StatusWord,       // STX, 3 status bytes, 6 weight digits, 6 tare digits, CR [checksum]
    StatusWordShort,  // the same without the tare digits
    CommaStatus,      // ST,GS,+0012.34kg CR LF
    BalanceReply,     // S S     100.00 g CR LF
    PlainNumber,      // -12.34 kg CR LF
};

enum class WeightRange { Normal, Over, Under };

// One weight as the scale shows it, in counts of its last digit.
struct Weighing {
    long long counts = 0;  // 1234 with 2 decimals is 12.34
    long long tare = 0;    // in counts; net whenever it is not 0
    int decimals = 2;      // 0..5
    QByteArray unit = "kg";  // kg, g, lb, oz, t, pcs
    bool stable = true;
    WeightRange range = WeightRange::Normal;
};

struct FrameOptions {
    bool checksum = false;     // status-word frames: the checksum byte after CR
    bool badChecksum = false;  // that byte one off
};

QByteArray EncodeFrame(FrameFormat format, const Weighing& weighing, const FrameOptions& options = {});

// The status-word frame's checksum: the two's complement of the sum of the
// low seven bits of every byte given, itself seven bits.
char StatusWordChecksum(QByteArrayView bytes);

}  // namespace devsim
