#include "probes/PortListener.h"

#include "probes/FormatInference.h"
#include "probes/ListenEvidence.h"
#include "serial/PortNames.h"
#include "weights/WeightDecoder.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace probes {

using serial::backend::Device;
using serial::backend::LineErrorCounters;
using serial::backend::LineSettings;
using serial::backend::Parity;
using serial::backend::StopBits;
using serial::backend::WaitResult;

namespace {

// A setting at which no byte at all comes for this long has nothing on it.
constexpr qint64 kQuietMs = 700;
// Line errors at 8N1, over the frames read in step, that point to an
// eight-bit sender with parity.
constexpr quint64 kFramingEvidence = 3;
// Bytes kept for inferring the character format.
constexpr qsizetype kSampleBytes = 512;
// Readings at a format, without a failed frame or a line error, that confirm
// it. A receiver set anew inside a stream without pauses may take a while
// to fall into step with its characters, so a confirmation gets two windows.
constexpr std::size_t kReadingsToConfirm = 2;
// Steps through a character time between draws: the golden ratio's, so
// that draws start the receiver at points spread over the whole character.
constexpr double kDrawStep = 0.6180339887498949;

// Long enough for three frames of a usual length at `baud`, and never shorter
// than a second so that a scale sending ten frames a second shows two.
qint64 WindowMs(int baud) { return std::max<qint64>(1000, 3LL * 24 * 10 * 1000 / std::max(baud, 1)); }

// What a draw in step needs to read a frame: the end of one cut short and a
// whole one of a usual length.
qint64 DrawMs(int baud) { return 2LL * 24 * 10 * 1000 / std::max(baud, 1); }

std::chrono::nanoseconds CharacterTime(int baud, const CharacterFormat& format)
{
    const int bits = 1 + format.dataBits + (format.parity != Parity::None ? 1 : 0) +
                     (format.stopBits == StopBits::Two ? 2 : 1);
    return std::chrono::nanoseconds(bits * 1000000000LL / std::max(baud, 1));
}

enum class Verdict { More, Found, Wrong };

// Hands what arrives to `take` until it decides, the window ends (`take`
// may lengthen it), the line stays quiet, the device goes or `stop` is
// requested.
template <typename Take>
Verdict Listen(Device& device, const qint64& windowMs, const std::stop_token& stop, Take take)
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

quint64 FailedFrames(const weights::WeightDecoder& decoder)
{
    const weights::DecoderCounts& counts = decoder.Counts();
    return counts.badChecksum + counts.badStructure + counts.overlong + counts.unrecognised;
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

// What listening at 8N1 showed.
struct Heard {
    bool sevenBit = false;  // frames read only with the top bit dropped
    weights::FormatId frames = weights::FormatId::PlainNumber;
    QByteArray sample;
    quint64 lineErrors = 0;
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
        carried_.reset();
        const CharacterFormat eightN1;
        if (!Tune(baud, eightN1))
            return std::nullopt;
        weights::WeightDecoder asRead;
        weights::WeightDecoder sevenBit;
        std::vector<weights::Reading> readings;
        Heard heard;
        GarbageEvidence garbage(baud);
        SlowerSenderEvidence slower;
        // Line errors from the first frame's end in step on; in a stream
        // without pauses, over the frame read.
        std::optional<quint64> errorsAtBoundary;
        // A draw begun late in the window still gets the time to read a
        // frame, within two windows.
        qint64 window = WindowMs(baud);
        QElapsedTimer clock;
        clock.start();
        const Verdict verdict = Listen(device_, window, stop_, [&](QByteArrayView bytes) {
            const QDateTime now = QDateTime::currentDateTime();
            heard.sample.append(bytes.first(std::min(bytes.size(), kSampleBytes - heard.sample.size())));
            asRead.Feed(bytes, now, readings);
            if (!readings.empty()) {
                heard.frames = readings.front().format;
                carried_ = Carried{std::move(asRead), readings.front()};
                return Verdict::Found;
            }
            sevenBit.Feed(SevenBitView(bytes), now, readings);
            if (!readings.empty()) {
                heard.sevenBit = true;
                heard.frames = readings.front().format;
                return Verdict::Found;
            }
            const quint64 failed = std::min(FailedFrames(asRead), FailedFrames(sevenBit));
            const bool wrong = garbage.Take(bytes, failed) || slower.Take(bytes);
            const LineErrorCounters errors = Errors();
            draw_.Take(bytes, errors);
            if (!garbage.InStep() && draw_.OutOfStep(failed, errors)) {
                Redraw(baud, eightN1);
                garbage.Rearmed();
                window = std::min(2 * WindowMs(baud), std::max(window, clock.elapsed() + DrawMs(baud)));
                asRead = weights::WeightDecoder();
                sevenBit = weights::WeightDecoder();
                heard.sample.clear();
            }
            if (garbage.Boundary() && !errorsAtBoundary)
                errorsAtBoundary = LineErrorTotal(errors);
            return wrong ? Verdict::Wrong : Verdict::More;
        });
        const LineErrorCounters errors = Errors();
        const std::optional<quint64> lineErrors =
            errorsAtBoundary ? LineErrorTotal(errors) - *errorsAtBoundary : draw_.ErrorsSinceBoundary(errors);
        heard.lineErrors = lineErrors.value_or(0);
        if (verdict != Verdict::Found || heard.lineErrors != 0) {
            carried_.reset();
            return verdict == Verdict::Found ? std::optional(heard) : std::nullopt;
        }
        if (carried_) {
            carried_->errors = LineErrorTotal(errors);
            carried_->wholeFrameClean = !garbage.InStep() && lineErrors.has_value();
        }
        return heard;
    }

    // The first reading at `format` once enough readings came clean.
    std::optional<weights::Reading> Confirm(int baud, const CharacterFormat& format, weights::FormatId frames)
    {
        weights::WeightDecoder decoder(frames);
        std::vector<weights::Reading> readings;
        // Listening may begin inside a character or a frame of a stream
        // without pauses: only failures after a good frame count against the
        // format.
        std::optional<quint64> errorsSinceGood;
        // Frames read clean at 8N1 go on being read as they were.
        if (carried_ && format == CharacterFormat()) {
            Report(baud, format);
            if (carried_->wholeFrameClean) {
                const weights::Reading reading = std::move(carried_->reading);
                carried_.reset();
                return reading;
            }
            decoder = std::move(carried_->decoder);
            readings.push_back(std::move(carried_->reading));
            errorsSinceGood = carried_->errors;
        } else if (!Tune(baud, format)) {
            return std::nullopt;
        }
        carried_.reset();
        GarbageEvidence garbage(baud);
        const qint64 window = 2 * WindowMs(baud);
        const Verdict verdict = Listen(device_, window, stop_, [&](QByteArrayView bytes) {
            const bool hadGood = !readings.empty();
            const weights::DecoderCounts before = decoder.Counts();
            decoder.Feed(bytes, QDateTime::currentDateTime(), readings);
            const weights::DecoderCounts& after = decoder.Counts();
            const bool failedFrame = after.badChecksum != before.badChecksum ||
                                     after.badStructure != before.badStructure || after.overlong != before.overlong;
            const LineErrorCounters errors = Errors();
            if (hadGood && (failedFrame || LineErrorTotal(errors) != *errorsSinceGood))
                return Verdict::Wrong;
            if (!hadGood && !readings.empty()) {
                errorsSinceGood = LineErrorTotal(errors);
                // In a stream without pauses a second frame is long in
                // coming: a whole one read clean confirms the format.
                if (!garbage.InStep() && draw_.ErrorsSinceBoundary(errors) == 0u)
                    return Verdict::Found;
            }
            if (readings.size() >= kReadingsToConfirm)
                return Verdict::Found;
            if (!readings.empty())
                return Verdict::More;
            if (draw_.WrongParity(errors))
                return Verdict::Wrong;
            // A character the port flags reads as NUL: a wrong parity or
            // size leaves no frame's end either.
            const bool wrong = garbage.Take(bytes, FailedFrames(decoder));
            draw_.Take(bytes, errors);
            if (!garbage.InStep() && draw_.OutOfStep(FailedFrames(decoder), errors)) {
                Redraw(baud, format);
                garbage.Rearmed();
                decoder = weights::WeightDecoder(frames);
            }
            return wrong ? Verdict::Wrong : Verdict::More;
        });
        if (verdict != Verdict::Found)
            return std::nullopt;
        return readings.front();
    }

private:
    // A reading heard clean at 8N1, and the decoder that read it.
    struct Carried {
        weights::WeightDecoder decoder;
        weights::Reading reading;
        quint64 errors = 0;
        // A whole frame read without a line error in a stream without
        // pauses, as a confirmation at 8N1 would read it.
        bool wholeFrameClean = false;
    };

    void Report(int baud, const CharacterFormat& format)
    {
        if (progress_)
            progress_(port_, baud, format);
    }

    bool Tune(int baud, const CharacterFormat& format)
    {
        Report(baud, format);
        return Rearm(baud, format);
    }

    // Sets the receiver anew inside a stream without pauses. Set right after
    // a read, it would hunt for a start bit where the character just read
    // ended, and so fall back into the same step. A stream without pauses
    // keeps time with the clock, a character a character time; so each draw
    // is set at its own point of the character time, counted from a fixed
    // moment, and a few draws cover the whole character.
    bool Redraw(int baud, const CharacterFormat& format)
    {
        ++draws_;
        const double share = draws_ * kDrawStep - std::floor(draws_ * kDrawStep);
        const std::chrono::nanoseconds character = CharacterTime(baud, format);
        const auto into = (std::chrono::steady_clock::now() - origin_) % character;
        auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(character * share) - into;
        if (wait.count() < 0)
            wait += character;
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait_for(lock, stop_, wait, [] { return false; });
        return Rearm(baud, format);
    }

    // Sets the line (anew): the receiver hunts for a start bit from here.
    bool Rearm(int baud, const CharacterFormat& format)
    {
        if (device_.Configure(SettingsFor(baud, format)))
            return false;
        device_.Discard(serial::backend::Queue::Input);
        draw_.Arm(Errors());
        return true;
    }

    LineErrorCounters Errors() { return device_.ReadLineErrorCounters().value_or(LineErrorCounters{}); }

    const QString& port_;
    Device& device_;
    const ListenProgress& progress_;
    const std::stop_token& stop_;
    DrawEvidence draw_;
    unsigned draws_ = 0;
    const std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
    std::optional<Carried> carried_;
};

// The formats to confirm, most likely first, every one of `formats` in the
// end. A seven-bit sender reads at 8N1 without framing errors (its parity
// bit or second stop bit lands in the reader's eighth data bit), as does an
// eight-bit one without parity. An eight-bit sender's parity bit lands where
// the reader expects its stop bit: where it is 0 the reader sees a framing
// error and may start its next character inside this one. So framing errors
// with frames read as they are put the eight-bit formats with parity first;
// otherwise the formats of the decoder that read frames (as read, or with the
// top bit dropped) lead.
std::vector<CharacterFormat> Candidates(const Heard& heard, std::span<const CharacterFormat> formats)
{
    std::vector<CharacterFormat> candidates = LikelyFormats(heard.sample, formats);
    std::stable_partition(candidates.begin(), candidates.end(),
                          [&](const CharacterFormat& format) { return (format.dataBits == 7) == heard.sevenBit; });
    if (!heard.sevenBit && heard.lineErrors >= kFramingEvidence)
        std::stable_partition(candidates.begin(), candidates.end(), [](const CharacterFormat& format) {
            return format.dataBits == 8 && format.parity != Parity::None;
        });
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
