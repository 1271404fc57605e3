// The mapping from log text back to bytes that the fault tests and the
// benchmarks judge the log by.
#include "log/RenderControlChars.h"
#include "tests/support/RenderedText.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace {

using testsupport::UnrenderControlChars;

TEST(UnrenderControlChars, GivesBackEveryByteButZero)
{
    QByteArray all;
    // Zero is left out because it renders to nothing and cannot be recovered. The int counter can
    // reach 256 and so end the loop.
    for (int b = 1; b < 256; ++b)
        all += char(b);
    EXPECT_EQ(UnrenderControlChars(logdoc::RenderControlChars(all)), all);
    // The zero between the two runs leaves no trace in the text: 511 bytes go in, 510 come back.
    EXPECT_EQ(UnrenderControlChars(logdoc::RenderControlChars(all + '\0' + all)), all + all);
}

struct Text {
    const char* name;
    QByteArray text;
    // nullopt when the text holds a raw byte that rendering would have replaced; an empty array is
    // still a valid answer.
    std::optional<QByteArray> bytes;
};

void PrintTo(const Text& text, std::ostream* os) { *os << text.name; }

class UnrenderTexts : public ::testing::TestWithParam<Text> {};

TEST_P(UnrenderTexts, ReadsTheText)
{
    EXPECT_EQ(UnrenderControlChars(GetParam().text), GetParam().bytes);
}

// <#12> and <#256> stay literal because only 129..255 are written as numbers. Byte 128 may stand
// raw, while a raw 129 (\x81) is refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, UnrenderTexts,
    ::testing::Values(Text{"Empty", "", QByteArray()},
                      Text{"WeightLine", "12.5 kg<CR><LF>", "12.5 kg\r\n"},
                      Text{"LessThanWithoutToken", "a<b <CRX> <#12> <#256>", "a<b <CRX> <#12> <#256>"},
                      Text{"TokenAfterLessThan", "<<STX>", "<\x02"},
                      Text{"UnclosedToken", "<CR", "<CR"},
                      Text{"HighByteByNumber", "<#129><#255>", "\x81\xff"},
                      Text{"CopiedEdges", " \x7f\x80", " \x7f\x80"},
                      Text{"RawControlByte", "a\rb", std::nullopt},
                      Text{"RawByteAbove128", "a\x81", std::nullopt},
                      Text{"RawTab", "\t", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
