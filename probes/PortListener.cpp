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
// Bytes no frame holds (below), as read or with the top bit dropped: a
// frame has at most one, its checksum, in a dozen bytes or more; garbage of
// another rate has one in five or more. This many of them, at more than one
// byte in six, tell a wrong rate long before kGarbageBytes.
constexpr qsizetype kForeignEvidence = 12;
constexpr qsizetype kForeignShare = 6;
// Frames in step that fail to read both as read and with the top bit
// dropped, and so tell a wrong rate: a format is recognised in fewer.
constexpr quint64 kMisreadFrames = 3;
// Frames failed, or bytes read without a reading (a first frame cut short
// and two whole ones), in a stream without pauses after which the receiver
// is set anew: out of step, it may stay so for as long as the stream lasts,
// and where a new start falls in a character is a new draw.
constexpr quint64 kOutOfStepFrames = 2;
constexpr qsizetype kOutOfStepBytes = 80;
// Silence on the line that lets a receiver fall into step: three
// characters, and at least this long, for a reader woken late.
constexpr qint64 kPauseMs = 20;
// The longest frame, in characters: a frame that begins after a pause ends
// within this many character times.
constexpr qint64 kLongestFrame = 65;
// Line errors at 8N1, after the first frame's end, that point to an
// eight-bit sender with parity.
constexpr quint64 kFramingEvidence = 3;
// Bytes kept for inferring the character format.
constexpr qsizetype kSampleBytes = 512;
// Readings at a format, without a failed frame or a line error, that confirm
// it. A receiver set anew inside a stream without pauses may take a while
// to fall into step with its characters, so a confirmation gets two windows.
constexpr std::size_t kReadingsToConfirm = 2;

// Long enough for three frames of a usual length at `baud`, and never shorter
// than a second so that a scale sending ten frames a second shows two.
qint64 WindowMs(int baud) { return std::max<qint64>(1000, 3LL * 24 * 10 * 1000 / std::max(baud, 1)); }

// How long after a pause a frame's end must have come: the longest frame
// at `baud`, and a margin for a reader that is late.
qint64 FrameEndWaitMs(int baud) { return kLongestFrame * 10 * 1000 / std::max(baud, 1) + 100; }

enum class Verdict { More, Found, Wrong };

// Whether `byte`, as read or with the top bit dropped, can end or open a frame.
bool FrameBoundary(char byte)
{
    const auto low = static_cast<unsigned char>(byte) & 0x7F;
    return low == 0x02 || low == 0x03 || low == '\n' || low == '\r';
}

// Whether no frame of a streaming scale holds `byte` but for a checksum: its
// low seven bits are not printable and not STX, ETX, TAB, LF or CR.
bool ForeignToFrames(char byte)
{
    const auto low = static_cast<unsigned char>(byte) & 0x7F;
    return (low < 0x20 || low == 0x7F) && low != 0x02 && low != 0x03 && low != '\t' && low != '\n' && low != '\r';
}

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

// What the bytes read at a setting tell against frames coming at it, once
// the line has paused (a receiver set anew inside a stream is out of step
// with its characters until then, whatever the setting): bytes no frame
// holds, too many of them; frames that fit no format, read either way; or no
// frame's end a frame's time after the pause (a slower setting reads a byte
// or two of each frame). A stream without pauses is judged by its size alone.
class GarbageEvidence {
public:
    explicit GarbageEvidence(int baud)
        : frameEndWaitMs_(FrameEndWaitMs(baud)), pauseMs_(std::max<qint64>(kPauseMs, 3 * 10 * 1000 / std::max(baud, 1)))
    {
        sinceBytes_.start();
    }

    // Takes the next bytes read and how many frames failed so far; true
    // once they cannot be frames.
    bool Take(QByteArrayView bytes, quint64 failedFrames)
    {
        total_ += bytes.size();
        if (!inStep_ && sinceBytes_.elapsed() >= pauseMs_) {
            inStep_ = true;
            sinceStep_.start();
            failedBefore_ = failedFrames;
        }
        sinceBytes_.restart();
        if (inStep_) {
            stepTotal_ += bytes.size();
            foreign_ += std::count_if(bytes.begin(), bytes.end(), ForeignToFrames);
            boundary_ = boundary_ || std::any_of(bytes.begin(), bytes.end(), FrameBoundary);
        }
        if (total_ >= kGarbageBytes)
            return true;
        return inStep_ && ((foreign_ >= kForeignEvidence && foreign_ * kForeignShare > stepTotal_) ||
                           failedFrames - failedBefore_ >= kMisreadFrames ||
                           (!boundary_ && sinceStep_.elapsed() >= frameEndWaitMs_));
    }
    // A frame's end or start came in step.
    bool Boundary() const { return boundary_; }
    // The line paused since listening began.
    bool InStep() const { return inStep_; }

private:
    const qint64 frameEndWaitMs_;
    const qint64 pauseMs_;
    QElapsedTimer sinceBytes_;
    QElapsedTimer sinceStep_;
    bool inStep_ = false;
    quint64 failedBefore_ = 0;
    qsizetype total_ = 0;
    qsizetype stepTotal_ = 0;
    qsizetype foreign_ = 0;
    bool boundary_ = false;
};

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
        const CharacterFormat eightN1;
        if (!Tune(baud, eightN1))
            return std::nullopt;
        weights::WeightDecoder asRead;
        weights::WeightDecoder sevenBit;
        std::vector<weights::Reading> readings;
        Heard heard;
        GarbageEvidence garbage(baud);
        qsizetype sinceArm = 0;
        // Line errors from the first frame's end in step on.
        std::optional<quint64> errorsAtBoundary;
        const Verdict verdict = Listen(device_, WindowMs(baud), stop_, [&](QByteArrayView bytes) {
            const QDateTime now = QDateTime::currentDateTime();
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
            const quint64 failed = std::min(FailedFrames(asRead), FailedFrames(sevenBit));
            const bool wrong = garbage.Take(bytes, failed);
            sinceArm += bytes.size();
            if (!garbage.InStep() && (failed >= kOutOfStepFrames || sinceArm >= kOutOfStepBytes)) {
                Rearm(baud, eightN1);
                asRead = weights::WeightDecoder();
                sevenBit = weights::WeightDecoder();
                sinceArm = 0;
            }
            if (garbage.Boundary() && !errorsAtBoundary)
                errorsAtBoundary = LineErrors(device_);
            return wrong ? Verdict::Wrong : Verdict::More;
        });
        heard.lineErrors = errorsAtBoundary ? LineErrors(device_) - *errorsAtBoundary : 0;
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
        GarbageEvidence garbage(baud);
        qsizetype sinceArm = 0;
        // Listening may begin inside a character or a frame of a stream
        // without pauses: only failures after a good frame count against the
        // format.
        std::optional<quint64> errorsSinceGood;
        const Verdict verdict = Listen(device_, 2 * WindowMs(baud), stop_, [&](QByteArrayView bytes) {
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
            // A character the port flags reads as NUL: a wrong parity or
            // size leaves no frame's end either.
            const bool wrong = garbage.Take(bytes, FailedFrames(decoder)) && readings.empty();
            sinceArm += bytes.size();
            if (readings.empty() && !garbage.InStep() &&
                (FailedFrames(decoder) >= kOutOfStepFrames || sinceArm >= kOutOfStepBytes)) {
                Rearm(baud, format);
                decoder = weights::WeightDecoder(frames);
                sinceArm = 0;
            }
            return wrong ? Verdict::Wrong : Verdict::More;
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
        return Rearm(baud, format);
    }

    // Sets the line (anew): the receiver hunts for a start bit from here.
    bool Rearm(int baud, const CharacterFormat& format)
    {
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

// The formats to confirm, most likely first, every one of `formats` in the
// end. A seven-bit sender reads at 8N1 without framing errors (its parity
// bit or second stop bit lands in the reader's eighth data bit), as does an
// eight-bit one without parity. An eight-bit sender's parity bit lands where
// the reader expects its stop bit: where it is 0 the reader sees a framing
// error and may start its next character inside this one. So framing errors
// put the eight-bit formats with parity first; otherwise the formats of the
// decoder that read frames (as read, or with the top bit dropped) lead.
std::vector<CharacterFormat> Candidates(const Heard& heard, std::span<const CharacterFormat> formats)
{
    std::vector<CharacterFormat> candidates = LikelyFormats(heard.sample, formats);
    std::stable_partition(candidates.begin(), candidates.end(),
                          [&](const CharacterFormat& format) { return (format.dataBits == 7) == heard.sevenBit; });
    if (heard.lineErrors >= kFramingEvidence)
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
