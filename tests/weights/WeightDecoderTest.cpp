// The decoder over a stream: the same readings, counts and arrival times
// whichever way the stream is cut into feeds; recognition, pinning, limits.
#include "weights/WeightDecoder.h"

#include "weights/FrameSplitter.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace weights;

namespace {

// Runs a table of byte streams through WeightDecoder and demands the same result however the bytes
// are divided between feeds. FeedAndCheck builds a fresh decoder for each division, gives feed k
// the time kStart + k ms, and compares frames, values, arrivals, counts and the final format.
// FrameOffsets finds where the frames begin, from which the expected arrivals follow. A separate
// test covers Reset in the middle of a frame.
const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);

struct StreamCase {
    const char* name;
    QByteArray stream;
    // Passed to the decoder's constructor; without a value the decoder has to recognise the format
    // itself.
    std::optional<FormatId> pinned;
    QList<QByteArray> frames;  // of the readings, in order
    QStringList values;        // their values as text, "" for status only
    DecoderCounts counts;      // but readings: frames.size()
    // What Format() must return after the last feed, with no value if nothing was recognised.
    std::optional<FormatId> format;
};

const QByteArray kComma1 = "ST,GS,+0012.34kg\r\n";
const QByteArray kComma2 = "US,NT,-0000.56kg\r\n";
// The last byte makes the sum of the whole frame a multiple of 128: the bytes up to CR add up to
// 0x2DD, and '#' (0x23) brings that to 0x300. With '$', as in kSwBad, the sum is 0x301 and the
// checksum fails.
const QByteArray kSwChk1 = "\x02" "40 001234000000\r#";
const QByteArray kSwChk2 = "\x02" "4; 001234000250\r\x11";
const QByteArray kSwBad = "\x02" "40 001234000000\r$";
const QByteArray kSw1 = "\x02" "40 001234000000\r";
const QByteArray kSw2 = "\x02" "4; 001234000250\r";
const QByteArray kSwShort = "\x02" "40 001234\r";

// Up to its CR exactly the longest frame read; its LF comes on top.
const QByteArray kLimitLine = "ST,GS," + QByteArray(kMaxFrameBytes - 13, ' ') + "+1.5kg\r\n";

// One comma, status-word or balance frame is enough for recognition, but plain lines need three in
// a row; the third then yields all three readings. Two plain lines at the end of a stream give
// neither readings nor counts, while two that another format's frame follows count as
// unrecognised. In the stream that changes format, 1.00 to 1.02 count as bad structure under the
// comma format, after which 1.03 to 1.05 are recognised as plain. A pinned decoder keeps its
// format through four bad lines.
const StreamCase kStreams[] = {
    {"CommaLinesWithGarbageAndABadLineBetween",
     kComma1 + "\x7F\xFE#\r\n" + kComma2 + "ST,GS,+00x2.34kg\r\n" + kComma1,
     std::nullopt, {kComma1, kComma2, kComma1}, {"12.34", "-0.56", "12.34"},
     {.badStructure = 2}, FormatId::CommaStatus},
    {"StatusWordsWithChecksumsOneBadAndGarbageBetween",
     kSwChk1 + kSwBad + "zz" + kSwChk2 + kSwChk1,
     std::nullopt, {kSwChk1, kSwChk2, kSwChk1}, {"12.34", "-12.34", "12.34"},
     {.badChecksum = 1, .badStructure = 1}, FormatId::StatusWord},
    {"StatusWordsWithoutChecksumsTheLastWaitingForNothing",
     kSw1 + kSw2 + kSwShort + kSw1,
     std::nullopt, {kSw1, kSw2, kSwShort, kSw1}, {"12.34", "-12.34", "12.34", "12.34"},
     {}, FormatId::StatusWord},
    {"BalanceRepliesAndStatusOnlyAnswers",
     "S S     100.00 g\r\nS I\r\nS D     129.07 g\r\nS +\r\nES\r\n",
     std::nullopt, {"S S     100.00 g\r\n", "S I\r\n", "S D     129.07 g\r\n", "S +\r\n"},
     {"100.00", "", "129.07", ""}, {.badStructure = 1}, FormatId::BalanceReply},
    {"PlainLinesEndingInABareCr",
     "  12.34 kg\r  12.36 kg\r  -0.02 kg\r",
     std::nullopt, {"  12.34 kg\r", "  12.36 kg\r", "  -0.02 kg\r"}, {"12.34", "12.36", "-0.02"},
     {}, FormatId::PlainNumber},
    {"PlainLinesInStxEtx",
     "\x02  1250 g\x03\x02  1260 g\x03\x02  1270 g\x03",
     std::nullopt, {"\x02  1250 g\x03", "\x02  1260 g\x03", "\x02  1270 g\x03"}, {"1250", "1260", "1270"},
     {}, FormatId::PlainNumber},
    {"TwoPlainLinesAreNotYetAFormat",
     "  12.34 kg\r\n  12.36 kg\r\n",
     std::nullopt, {}, {}, {}, std::nullopt},
    {"ALineBrokenOffAtTheStartDoesNotMakeACommaStreamPlain",
     "2.34kg\r\n" + kComma1 + kComma2,
     std::nullopt, {kComma1, kComma2}, {"12.34", "-0.56"}, {.unrecognised = 1}, FormatId::CommaStatus},
    {"PlainLinesBetweenOtherFormatsFramesStartAgain",
     "  1.00 kg\r\n  1.00 kg\r\n" + kSwChk1 + "  1.00 kg\r\n",
     std::nullopt, {kSwChk1}, {"12.34"}, {.badStructure = 1, .unrecognised = 2}, FormatId::StatusWord},
    {"AnOverlongRunIsDroppedOnceAndTheStreamGoesOn",
     QByteArray(200, 'A') + "\r\n" + kComma1 + QByteArray(65, '7') + kComma2,
     std::nullopt, {kComma1}, {"12.34"}, {.overlong = 2}, FormatId::CommaStatus},
    {"NoiseWithoutAnyEndIsOneOverlongRun",
     QByteArray(300, '\xAA') + "\x02" + QByteArray(200, '5'),
     std::nullopt, {}, {}, {.overlong = 2}, std::nullopt},
    {"AFrameUpToItsEndOfExactlyTheLimitIsReadOneMoreIsNot",
     kLimitLine + kLimitLine.sliced(0, 6) + " " + kLimitLine.sliced(6) + kComma1,
     std::nullopt, {kLimitLine, kComma1}, {"1.5", "12.34"}, {.overlong = 1}, FormatId::CommaStatus},
    {"AStreamThatChangesFormatIsRecognisedAnew",
     kComma1 + "  1.00 kg\r\n  1.01 kg\r\n  1.02 kg\r\n  1.03 kg\r\n  1.04 kg\r\n  1.05 kg\r\n",
     std::nullopt, {kComma1, "  1.03 kg\r\n", "  1.04 kg\r\n", "  1.05 kg\r\n"}, {"12.34", "1.03", "1.04", "1.05"},
     {.badStructure = 3}, FormatId::PlainNumber},
    {"PinnedPlainReadsTheFirstLineAndNeverGivesUp",
     "  1.00 kg\r\n" + kComma1 + kComma1 + kComma1 + kComma1 + "  2.00 kg\r\n",
     FormatId::PlainNumber, {"  1.00 kg\r\n", "  2.00 kg\r\n"}, {"1.00", "2.00"},
     {.badStructure = 4}, FormatId::PlainNumber},
    {"PinnedCommaCountsWhatIsNot",
     "S S     100.00 g\r\n" + kComma1,
     FormatId::CommaStatus, {kComma1}, {"12.34"}, {.badStructure = 1}, FormatId::CommaStatus},
};

// Where each reading's frame starts in the stream, in order.
QList<qsizetype> FrameOffsets(const StreamCase& c)
{
    QList<qsizetype> offsets;
    qsizetype from = 0;
    for (const QByteArray& frame : c.frames) {
        const qsizetype at = c.stream.indexOf(frame, from);
        offsets << at;
        // Searching on from the end of the last match keeps equal frames apart. In the first
        // stream kComma1 occurs twice, and the offsets come out as 0, 23 and 59.
        from = at + frame.size();
    }
    return offsets;
}

// Feeds the stream cut at `cuts`; feed k arrives at kStart + k ms.
void FeedAndCheck(const StreamCase& c, const QList<qsizetype>& cuts, const std::string& how)
{
    SCOPED_TRACE(how);
    WeightDecoder decoder(c.pinned);
    std::vector<Reading> out;
    // With both ends added, neighbouring bounds enclose one feed: no cuts give one feed of the
    // whole stream, and one cut gives two.
    QList<qsizetype> bounds = cuts;
    bounds.prepend(0);
    bounds.append(c.stream.size());
    for (qsizetype k = 0; k + 1 < bounds.size(); ++k)
        decoder.Feed(QByteArrayView(c.stream).sliced(bounds[k], bounds[k + 1] - bounds[k]), kStart.addMSecs(k), out);

    // Fatal on a mismatch, because the loop below indexes the expected lists by the position in
    // out.
    ASSERT_EQ(out.size(), std::size_t(c.frames.size()));
    const QList<qsizetype> offsets = FrameOffsets(c);
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].frame, c.frames[qsizetype(i)]) << i;
        // A status-only reading has no value; its null QString compares equal to the table's "".
        EXPECT_EQ(out[i].value ? out[i].value->Text() : QString(), c.values[qsizetype(i)]) << i;
        // The feed that brought the frame's first byte.
        const auto feed = std::upper_bound(bounds.begin(), bounds.end(), offsets[qsizetype(i)]) - bounds.begin() - 1;
        // upper_bound finds the first bound beyond the frame's start, and the one before it opens
        // the feed. With bounds 0, 23 and 77 and a frame at 23, it finds index 2, so the arrival
        // is that of feed 1: a frame starting exactly at a cut belongs to the later feed.
        EXPECT_EQ(out[i].arrival, kStart.addMSecs(feed)) << i;
    }
    DecoderCounts expected = c.counts;
    // Filled in here so that the table need not repeat the number of frames.
    expected.readings = quint64(c.frames.size());
    EXPECT_EQ(decoder.Counts(), expected);
    EXPECT_EQ(decoder.Format(), c.format);
    if (!out.empty()) {
        // The format may change within a stream, so only the last reading is sure to match the
        // decoder's final format.
        EXPECT_EQ(out.back().format, c.format);
    }
}

void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

class Streams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Streams, DecodeAlikeWholeSplitAnywhereAndByteByByte)
{
    const StreamCase& c = GetParam();
    FeedAndCheck(c, {}, "whole");
    // Cuts run from 1 to size - 1, so no feed is empty. The 77-byte first stream is decoded 78
    // times: whole, with 76 single cuts, and byte by byte.
    for (qsizetype cut = 1; cut < c.stream.size(); ++cut)
        FeedAndCheck(c, {cut}, "cut at " + std::to_string(cut));
    QList<qsizetype> everyByte;
    for (qsizetype cut = 1; cut < c.stream.size(); ++cut)
        everyByte << cut;
    FeedAndCheck(c, everyByte, "byte by byte");
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, Streams, ::testing::ValuesIn(kStreams),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WeightDecoder, ResetForgetsTheFrameTheFormatAndTheCountsButNotThePin)
{
    for (const std::optional<FormatId> pinned : {std::optional<FormatId>(), std::optional(FormatId::CommaStatus)}) {
        WeightDecoder decoder(pinned);
        std::vector<Reading> out;
        // Leaves something of each kind to forget: a recognised format, one reading, one bad line
        // and the start of a frame.
        decoder.Feed(kComma1 + "garbage\r\nST,GS,+00", kStart, out);
        ASSERT_EQ(out.size(), 1u);
        ASSERT_EQ(decoder.Counts().badStructure, 1u);
        decoder.Reset();
        EXPECT_EQ(decoder.Counts(), DecoderCounts{});
        // Without a pin this is no format again; with one it is still CommaStatus.
        EXPECT_EQ(decoder.Format(), pinned);
        out.clear();
        // Had "ST,GS,+00" survived the reset, it would run together with this line and spoil it.
        decoder.Feed(kComma2, kStart, out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].frame, kComma2) << "nothing of the frame before the reset";
    }
}

}  // namespace
