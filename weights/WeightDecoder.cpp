/*
 * Turns a byte stream into readings and finds out the format by itself unless one is pinned. Feed
 * runs the splitter, which calls back into State for each frame; State decodes it in the known
 * format or, while there is none, tries to recognise one. Repeated structure failures drop a
 * recognised format and start the search again. Splitter, unit names, counts and waiting readings
 * live in State and carry over from one Feed to the next.
 */
#include "weights/WeightDecoder.h"

#include "weights/FrameSplitter.h"
#include "weights/Formats.h"

namespace weights {

namespace {

// The formats with a structure of their own, tried in this order: one frame
// that fits decides. A plain number line is what is left, and takes this
// many frames in a row, so that the broken first line of another format's
// stream does not decide.
constexpr FormatId kDistinctFormats[] = {FormatId::StatusWord, FormatId::CommaStatus, FormatId::BalanceReply};
constexpr std::size_t kPlainAgreement = 3;
// Structure failures in a row after which a recognised format is given up
// and recognised anew (the scale was set to another output).
constexpr int kGiveUpAfter = 3;

}  // namespace

QString FormatName(FormatId format)
{
    switch (format) {
    case FormatId::StatusWord: return QStringLiteral("Status-word frame");
    case FormatId::CommaStatus: return QStringLiteral("Comma status line");
    case FormatId::BalanceReply: return QStringLiteral("Balance reply");
    case FormatId::PlainNumber: return QStringLiteral("Plain number line");
    }
    return {};
}

struct WeightDecoder::State final : FrameSink {
    explicit State(std::optional<FormatId> pinnedFormat) : pinned(pinnedFormat), format(pinnedFormat) {}

    // A pinned format is set from construction and is not given up, so Recognise runs only for
    // decoders without a pin.
    void Frame(QByteArrayView frame, const QDateTime& firstByte) override
    {
        if (format)
            Decode(*format, frame, firstByte);
        else
            Recognise(frame, firstByte);
    }

    void Overlong() override { ++counts.overlong; }

    void Decode(FormatId known, QByteArrayView frame, const QDateTime& firstByte)
    {
        // The reading is built in place in the caller's vector. A failed parse may leave it half
        // filled, so it is taken out again below.
        Reading& reading = out->emplace_back();
        const ParseResult result = ParseFrame(known, frame, reading, units);
        if (result == ParseResult::Ok) {
            Complete(reading, known, frame, firstByte);
            ++counts.readings;
            failuresInRow = 0;
            return;
        }
        out->pop_back();
        // A frame with a wrong checksum still has the structure of its format, so it neither adds
        // to the run of failures nor ends it.
        if (result == ParseResult::BadChecksum) {
            ++counts.badChecksum;
            return;
        }
        ++counts.badStructure;
        // The third failure in a row clears the format. That frame is counted as a bad structure
        // and not tried again; recognition starts with the next one.
        if (!pinned && ++failuresInRow >= kGiveUpAfter) {
            format.reset();
            failuresInRow = 0;
        }
    }

    void Recognise(QByteArrayView frame, const QDateTime& firstByte)
    {
        for (const FormatId candidate : kDistinctFormats) {
            Reading probe;
            // A bad checksum also counts as a match, since the structure fitted. The probe is
            // thrown away and Decode parses the frame again, so that counting and output happen in
            // one place.
            if (ParseFrame(candidate, frame, probe, units) != ParseResult::BadStructure) {
                // Plain lines that were waiting turn out to belong to no recognised run, so they
                // are counted and dropped, not delivered.
                counts.unrecognised += plainWaiting.size();
                plainWaiting.clear();
                format = candidate;
                Decode(candidate, frame, firstByte);
                return;
            }
        }
        Reading reading;
        if (ParsePlainNumber(frame, reading, units) != ParseResult::Ok) {
            // The 1 is this frame, which also breaks the run: two waiting lines and a misfit add
            // 3.
            counts.unrecognised += plainWaiting.size() + 1;
            plainWaiting.clear();
            return;
        }
        // Completed before it waits, because the frame view ends with this call while the reading
        // may wait over several feeds.
        Complete(reading, FormatId::PlainNumber, frame, firstByte);
        plainWaiting.push_back(std::move(reading));
        if (plainWaiting.size() < kPlainAgreement)
            return;
        format = FormatId::PlainNumber;
        counts.readings += plainWaiting.size();
        // The waiting readings come out together, in order and each with its own arrival time, in
        // the Feed that brought the third.
        std::move(plainWaiting.begin(), plainWaiting.end(), std::back_inserter(*out));
        plainWaiting.clear();
    }

    static void Complete(Reading& reading, FormatId known, QByteArrayView frame, const QDateTime& firstByte)
    {
        reading.format = known;
        reading.frame = frame.toByteArray();
        reading.arrival = firstByte;
    }

    std::optional<FormatId> pinned;
    std::optional<FormatId> format;
    DecoderCounts counts;
    FrameSplitter splitter;
    UnitNames units;
    std::vector<Reading> plainWaiting;  // fewer than kPlainAgreement
    int failuresInRow = 0;
    // Decode and Recognise write through this pointer, so frames may only reach State while Split
    // runs inside Feed.
    std::vector<Reading>* out = nullptr;  // during a Feed
};

WeightDecoder::WeightDecoder(std::optional<FormatId> pinned) : state_(std::make_unique<State>(pinned)) {}
// Defaulted below State because destroying it needs the complete type.
WeightDecoder::~WeightDecoder() = default;
WeightDecoder::WeightDecoder(WeightDecoder&&) noexcept = default;
WeightDecoder& WeightDecoder::operator=(WeightDecoder&&) noexcept = default;

void WeightDecoder::Feed(QByteArrayView bytes, const QDateTime& arrival, std::vector<Reading>& out)
{
    state_->out = &out;
    state_->splitter.Split(bytes, arrival, *state_);
    state_->out = nullptr;
}

// Empty until a format is recognised, and again after one is given up.
std::optional<FormatId> WeightDecoder::Format() const
{
    return state_->format;
}

// Refers to the live counts, which later feeds change.
const DecoderCounts& WeightDecoder::Counts() const
{
    return state_->counts;
}

// Keeps only the pin. Counts, waiting readings, a half-received frame and what was learnt of the
// line ends all start afresh.
void WeightDecoder::Reset()
{
    *state_ = State(state_->pinned);
}

}  // namespace weights
