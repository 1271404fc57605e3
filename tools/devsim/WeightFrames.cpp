#include "tools/devsim/WeightFrames.h"

#include <cstdlib>

namespace devsim {

namespace {

// "12.34" for 1234 with 2 decimals, no sign; at least one digit before the point.
QByteArray Magnitude(long long counts, int decimals)
{
    QByteArray digits = QByteArray::number(std::llabs(counts));
    if (decimals == 0)
        return digits;
    if (digits.size() <= decimals)
        digits.prepend(QByteArray(decimals + 1 - digits.size(), '0'));
    digits.insert(digits.size() - decimals, '.');
    return digits;
}

// Six digits without point or sign, the lowest six when longer.
QByteArray SixDigits(long long counts)
{
    return QByteArray::number(std::llabs(counts) % 1000000).rightJustified(6, '0');
}

// Status word A: decimal point position (code 2 is no decimals), increment x1.
char StatusA(int decimals) { return char(0x20 | 0x08 | (2 + decimals)); }

char StatusB(const Weighing& w)
{
    int b = 0x20;
    if (w.tare != 0)
        b |= 0x01;
    if (w.counts < 0)
        b |= 0x02;
    if (w.range != WeightRange::Normal)
        b |= 0x04;
    if (!w.stable)
        b |= 0x08;
    if (w.unit != "lb")
        b |= 0x10;  // kg, and every unit word C names
    return char(b);
}

// Status word C: the unit where word B's lb/kg is not enough.
char StatusC(const Weighing& w)
{
    int unit = 0;
    if (w.unit == "g")
        unit = 1;
    else if (w.unit == "t")
        unit = 2;
    else if (w.unit == "oz")
        unit = 3;
    return char(0x20 | unit);
}

QByteArray StatusWordFrame(const Weighing& w, bool withTare, const FrameOptions& options)
{
    QByteArray frame;
    frame += '\x02';
    frame += StatusA(w.decimals);
    frame += StatusB(w);
    frame += StatusC(w);
    frame += SixDigits(w.counts);
    if (withTare)
        frame += SixDigits(w.tare);
    frame += '\r';
    if (options.checksum)
        frame += char((StatusWordChecksum(frame) + (options.badChecksum ? 1 : 0)) & 0x7F);
    return frame;
}

QByteArray CommaStatusLine(const Weighing& w)
{
    const QByteArray state = w.range != WeightRange::Normal ? "OL" : w.stable ? "ST" : "US";
    const QByteArray basis = w.tare != 0 ? "NT" : "GS";
    const QByteArray number = Magnitude(w.counts, w.decimals).rightJustified(7, '0');
    return state + ',' + basis + ',' + (w.counts < 0 ? '-' : '+') + number + w.unit + "\r\n";
}

QByteArray BalanceReply(const Weighing& w)
{
    if (w.range == WeightRange::Over)
        return "S +\r\n";
    if (w.range == WeightRange::Under)
        return "S -\r\n";
    const QByteArray number = (w.counts < 0 ? "-" : "") + Magnitude(w.counts, w.decimals);
    return QByteArray("S ") + (w.stable ? 'S' : 'D') + ' ' + number.rightJustified(10, ' ') + ' ' + w.unit + "\r\n";
}

QByteArray PlainNumberLine(const Weighing& w)
{
    return (w.counts < 0 ? "-" : "") + Magnitude(w.counts, w.decimals) + ' ' + w.unit + "\r\n";
}

}  // namespace

char StatusWordChecksum(QByteArrayView bytes)
{
    int sum = 0;
    for (const char b : bytes)
        sum += b & 0x7F;
    return char(-sum & 0x7F);
}

QByteArray EncodeFrame(FrameFormat format, const Weighing& weighing, const FrameOptions& options)
{
    switch (format) {
    case FrameFormat::StatusWord: return StatusWordFrame(weighing, true, options);
    case FrameFormat::StatusWordShort: return StatusWordFrame(weighing, false, options);
    case FrameFormat::CommaStatus: return CommaStatusLine(weighing);
    case FrameFormat::BalanceReply: return BalanceReply(weighing);
    case FrameFormat::PlainNumber: return PlainNumberLine(weighing);
    }
    return {};
}

}  // namespace devsim
