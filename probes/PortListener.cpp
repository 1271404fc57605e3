#include "probes/PortListener.h"

#include "probes/FormatInference.h"
#include "serial/PortNames.h"
#include "weights/WeightDecoder.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace probes {

using serial::backend::Device;
using serial::backend::LineErrorCounters;
using serial::backend::LineSettings;
using serial::backend::Parity;
using serial::backend::WaitResult;

namespace {

// A setting at which no byte at all comes for this long has nothing on it.
constexpr qint64 kQuietMs = 700;
// What a scale sends in this many bytes holds a frame at the right setting;
// garbage of another rate or format holds none.
constexpr qsizetype kGarbageBytes = 200;
// Bytes kept for inferring the character format.
constexpr qsizetype kSampleBytes = 512;
// Readings at a format, without a failed frame or a line error, that confirm
// it. A receiver set anew inside a stream without pauses may take a while
// to fall into step with its characters, so a confirmation gets two windows.
constexpr std::size_t kReadingsToConfirm = 2;

// Long enough for three frames of a usual length at `baud`, and never shorter
// than a second so that a scale sending ten frames a second shows two.
qint64 WindowMs(int baud) { return std::max<qint64>(1000, 3LL * 24 * 10 * 1000 / std::max(baud, 1)); }

enum class Verdict { More, Found, Wrong };

// Hands what arrives to `take` until it decides, the window ends, the line
// stays quiet, the device goes or `stop` is requested.
template <typename Take>
Verdict Listen(Device& device, qint64 windowMs, const std::stop_token& stop, Take take)
{
    QElapsedTimer clock;
    clock.start();
    qint64 lastBytesMs = 0;
    std::array<char, 4096> buffer;
    while (!stop.stop_requested()) {
        const qint64 now = clock.elapsed();
        const qint64 left = std::min(windowMs - now, kQuietMs - (now - lastBytesMs));
        if (left <= 0)
            return Verdict::Wrong;
        const WaitResult waited = device.WaitReadable(int(left));
        if (waited == WaitResult::Gone)
            return Verdict::Wrong;
        if (waited != WaitResult::Readable)
            continue;
        std::size_t count = 0;
        if (device.Read(buffer.data(), buffer.size(), &count))
            return Verdict::Wrong;
        if (count == 0)
            continue;
        lastBytesMs = clock.elapsed();
        const Verdict verdict = take(QByteArrayView(buffer.data(), qsizetype(count)));
        if (verdict != Verdict::More)
            return verdict;
    }
    return Verdict::Wrong;
}

LineSettings SettingsFor(int baud, const CharacterFormat& format)
{
    LineSettings settings;
    settings.baud = baud;
    settings.dataBits = format.dataBits;
    settings.parity = format.parity;
    settings.parityCheck = format.parity != Parity::None;
    settings.stopBits = format.stopBits;
    return settings;
}

quint64 LineErrors(Device& device)
{
    const auto counters = device.ReadLineErrorCounters();
    return counters ? counters->frame + counters->parity + counters->overrun : 0;
}

// What listening at 8N1 showed.
struct Heard {
    bool sevenBit = false;  // frames read only with the top bit dropped
    weights::FormatId frames = weights::FormatId::PlainNumber;
    QByteArray sample;
    bool lineErrors = false;
};

class Listener {
public:
    Listener(const QString& port, Device& device, const ListenProgress& progress, const std::stop_token& stop)
        : port_(port), device_(device), progress_(progress), stop_(stop)
    {
    }

    // Whether frames come at `baud`, read at 8N1 as they are and with the
    // top bit dropped.
    std::optional<Heard> HearFrames(int baud)
    {
        const CharacterFormat eightN1;
        if (!Tune(baud, eightN1))
            return std::nullopt;
        weights::WeightDecoder asRead;
        weights::WeightDecoder sevenBit;
        std::vector<weights::Reading> readings;
        Heard heard;
        qsizetype total = 0;
        const quint64 errorsBefore = LineErrors(device_);
        const Verdict verdict = Listen(device_, WindowMs(baud), stop_, [&](QByteArrayView bytes) {
            const QDateTime now = QDateTime::currentDateTime();
            total += bytes.size();
            heard.sample.append(bytes.first(std::min(bytes.size(), kSampleBytes - heard.sample.size())));
            asRead.Feed(bytes, now, readings);
            if (!readings.empty()) {
                heard.frames = readings.front().format;
                return Verdict::Found;
            }
            sevenBit.Feed(SevenBitView(bytes), now, readings);
            if (!readings.empty()) {
                heard.sevenBit = true;
                heard.frames = readings.front().format;
                return Verdict::Found;
            }
            return total >= kGarbageBytes ? Verdict::Wrong : Verdict::More;
        });
        heard.lineErrors = LineErrors(device_) != errorsBefore;
        if (verdict != Verdict::Found)
            return std::nullopt;
        return heard;
    }

    // The first reading at `format` once enough readings came clean.
    std::optional<weights::Reading> Confirm(int baud, const CharacterFormat& format, weights::FormatId frames)
    {
        if (!Tune(baud, format))
            return std::nullopt;
        weights::WeightDecoder decoder(frames);
        std::vector<weights::Reading> readings;
        qsizetype total = 0;
        // Listening may begin inside a character or a frame of a stream
        // without pauses: only failures after a good frame count against the
        // format.
        std::optional<quint64> errorsSinceGood;
        const Verdict verdict = Listen(device_, 2 * WindowMs(baud), stop_, [&](QByteArrayView bytes) {
            total += bytes.size();
            const bool hadGood = !readings.empty();
            const weights::DecoderCounts before = decoder.Counts();
            decoder.Feed(bytes, QDateTime::currentDateTime(), readings);
            const weights::DecoderCounts& after = decoder.Counts();
            const bool failedFrame = after.badChecksum != before.badChecksum ||
                                     after.badStructure != before.badStructure || after.overlong != before.overlong;
            if (hadGood && (failedFrame || LineErrors(device_) != *errorsSinceGood))
                return Verdict::Wrong;
            if (!hadGood && !readings.empty())
                errorsSinceGood = LineErrors(device_);
            if (readings.size() >= kReadingsToConfirm)
                return Verdict::Found;
            return readings.empty() && total >= kGarbageBytes ? Verdict::Wrong : Verdict::More;
        });
        if (verdict != Verdict::Found)
            return std::nullopt;
        return readings.front();
    }

private:
    bool Tune(int baud, const CharacterFormat& format)
    {
        if (progress_)
            progress_(port_, baud, format);
        if (device_.Configure(SettingsFor(baud, format)))
            return false;
        device_.Discard(serial::backend::Queue::Input);
        return true;
    }

    const QString& port_;
    Device& device_;
    const ListenProgress& progress_;
    const std::stop_token& stop_;
};

// The formats to confirm, most likely first. An eight-bit sender's parity
// reads unchanged at 8N1 and shows only as framing errors where its parity
// bit is 0, so with such errors the formats with parity go first.
std::vector<CharacterFormat> Candidates(const Heard& heard, std::span<const CharacterFormat> formats)
{
    std::vector<CharacterFormat> candidates;
    for (const CharacterFormat& format : LikelyFormats(heard.sample, formats))
        if ((format.dataBits == 7) == heard.sevenBit)
            candidates.push_back(format);
    if (!heard.sevenBit && heard.lineErrors)
        std::stable_partition(candidates.begin(), candidates.end(),
                              [](const CharacterFormat& format) { return format.parity != Parity::None; });
    return candidates;
}

}  // namespace

PortListenResult ListenOnPort(const QString& port, std::span<const int> rates,
                              std::span<const CharacterFormat> formats, const ListenProgress& progress,
                              std::stop_token stop)
{
    serial::backend::Error error;
    const std::unique_ptr<Device> device = serial::OpenNamedDevice(port, &error);
    if (!device)
        return {error.Is(serial::backend::ErrorKind::Busy) ? PortListened::Busy : PortListened::Absent, {}};
    const std::stop_callback wake(stop, [&device] { device->Wake(); });
    PortListenResult result{PortListened::Listened, {}};
    Listener listener(port, *device, progress, stop);
    for (const int baud : rates) {
        if (stop.stop_requested())
            break;
        const auto heard = listener.HearFrames(baud);
        if (!heard)
            continue;
        for (const CharacterFormat& format : Candidates(*heard, formats)) {
            if (stop.stop_requested())
                break;
            if (auto reading = listener.Confirm(baud, format, heard->frames)) {
                result.found = StreamFound{port, baud, format, std::move(*reading)};
                break;
            }
        }
        if (result.found)
            break;
    }
    device->Close(false);
    return result;
}

}  // namespace probes
