// What bytes read at 8N1 tell of the format a scale sends in, and format names.
#include "probes/FormatInference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

namespace {

using probes::CharacterFormat;
using serial::backend::Parity;
using serial::backend::StopBits;

// What a reader at 8N1 and the sender's rate gets from each character: a
// seven-bit sender's eighth bit on the line is its parity bit, or, without
// parity, its first stop bit (always 1); an eight-bit sender's parity bit
// falls into the reader's stop bit and the data reads unchanged.
QByteArray ReadAt8N1(const QByteArray& text, const CharacterFormat& sent)
{
    QByteArray read;
    for (const char c : text) {
        const auto data = static_cast<unsigned char>(c);
        if (sent.dataBits == 8) {
            read.append(char(data));
            continue;
        }
        const auto low = static_cast<unsigned char>(data & 0x7F);
        const bool oddOnes = std::popcount(low) % 2 == 1;
        bool eighth = true;
        if (sent.parity == Parity::Even)
            eighth = oddOnes;
        else if (sent.parity == Parity::Odd)
            eighth = !oddOnes;
        read.append(char(low | (eighth ? 0x80 : 0)));
    }
    return read;
}

const QByteArray kStream = QByteArray("ST,GS,+0012.34kg\r\nUS,NT,-0000.50kg\r\n").repeated(3);

struct InferenceCase {
    const char* sent;
    const char* firstTried;
};

class Inference : public ::testing::TestWithParam<InferenceCase> {};

TEST_P(Inference, TriesTheSendersFormatFirstAndEveryFormatOnce)
{
    const auto allowed = probes::CommonCharacterFormats();
    const auto sent = *CharacterFormat::Parse(QString::fromLatin1(GetParam().sent));
    const auto likely = probes::LikelyFormats(ReadAt8N1(kStream, sent), allowed);

    ASSERT_FALSE(likely.empty());
    EXPECT_EQ(likely.front().Name(), QString::fromLatin1(GetParam().firstTried));
    ASSERT_EQ(likely.size(), allowed.size());
    for (const auto& format : allowed)
        EXPECT_EQ(std::count(likely.begin(), likely.end(), format), 1) << format.Name().toStdString();
}

// An eight-bit sender with parity reads unchanged at 8N1, so 8N1 comes first;
// the parity check that follows the inference tells them apart.
INSTANTIATE_TEST_SUITE_P(Senders, Inference,
                         ::testing::Values(InferenceCase{"8N1", "8N1"}, InferenceCase{"7E1", "7E1"},
                                           InferenceCase{"7O1", "7O1"}, InferenceCase{"7N2", "7N2"},
                                           InferenceCase{"8E1", "8N1"}, InferenceCase{"8O1", "8N1"}),
                         [](const auto& info) { return std::string(info.param.sent); });

TEST(Inference, EightBitFormatsComeBeforeSevenBitOnesAfterTheEightBitSendersStream)
{
    const auto likely = probes::LikelyFormats(ReadAt8N1(kStream, {8, Parity::Even, StopBits::One}),
                                              probes::CommonCharacterFormats());
    ASSERT_GE(likely.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(likely[i].dataBits, 8) << likely[i].Name().toStdString();
}

TEST(Inference, TooFewBytesLeaveTheOrderAsGiven)
{
    const auto allowed = probes::CommonCharacterFormats();
    const QByteArray few = ReadAt8N1("+12kg\r\n", {7, Parity::Odd, StopBits::One});
    ASSERT_LT(few.size(), probes::kFormatEvidenceBytes);
    EXPECT_EQ(probes::LikelyFormats(few, allowed), allowed);
}

TEST(Inference, BytesWithoutAPatternPointToEightBitData)
{
    QByteArray noise(256, Qt::Uninitialized);
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char(i);  // every top bit and parity, evenly
    const auto likely = probes::LikelyFormats(noise, probes::CommonCharacterFormats());
    EXPECT_EQ(likely.front().dataBits, 8);
}

TEST(SevenBitView, DropsOnlyTheTopBit)
{
    EXPECT_EQ(probes::SevenBitView(ReadAt8N1(kStream, {7, Parity::Even, StopBits::One})), kStream);
    EXPECT_EQ(probes::SevenBitView(QByteArray("\xFF\x80\x7F\x00", 4)), QByteArray("\x7F\x00\x7F\x00", 4));
}

TEST(CharacterFormatName, ReadsAndWritesEveryCommonFormat)
{
    for (const auto& format : probes::CommonCharacterFormats())
        EXPECT_EQ(CharacterFormat::Parse(format.Name()), format) << format.Name().toStdString();
    EXPECT_EQ(CharacterFormat::Parse(u"7s2"), (CharacterFormat{7, Parity::Space, StopBits::Two}));
    EXPECT_EQ(CharacterFormat::Parse(u"5N1.5"), (CharacterFormat{5, Parity::None, StopBits::OneAndHalf}));
    EXPECT_EQ((CharacterFormat{5, Parity::None, StopBits::OneAndHalf}).Name(), QStringLiteral("5N1.5"));
    EXPECT_EQ((CharacterFormat{8, Parity::Mark, StopBits::One}).Name(), QStringLiteral("8M1"));
}

TEST(CharacterFormatName, RefusesWhatIsNoFormat)
{
    for (const char* name : {"", "8N", "8N12", "8N1.", "8N1.6", "9N1", "4N1", "8X1", "8N3", "N81", "８N1"})
        EXPECT_FALSE(CharacterFormat::Parse(QString::fromUtf8(name)).has_value()) << name;
}

}  // namespace
