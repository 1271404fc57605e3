/*
 * Checks how RenderControlChars turns raw bytes into readable text, one byte range per test and
 * then mixed strings from a table. Bytes 1 to 31 become names, 32 to 128 are copied, 129 to 255
 * become numbers, and zeros vanish.
 */
#include "log/RenderControlChars.h"

#include <gtest/gtest.h>

namespace {

using logdoc::RenderControlChars;

TEST(RenderControlChars, NamesEachControlByte)
{
    // Slot 0 has no name because a zero byte yields no text, so the loop starts at 1.
    const char* names[32] = {nullptr, "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "TAB", "LF",
                             "VT",    "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                             "SYN",   "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    for (int b = 1; b < 32; ++b)
        EXPECT_EQ(RenderControlChars(QByteArray(1, char(b))), QByteArray("<") + names[b] + ">") << "byte " << b;
}

TEST(RenderControlChars, SpellsBytesAbove128ByNumber)
{
    // char(b) may be negative where char is signed; the expected text uses the unsigned value, so
    // byte 129 must give <#129> and not <#-127>.
    for (int b = 129; b <= 255; ++b)
        EXPECT_EQ(RenderControlChars(QByteArray(1, char(b))), "<#" + QByteArray::number(b) + ">") << "byte " << b;
}

TEST(RenderControlChars, CopiesPrintableBytesAnd127And128)
{
    QByteArray printable;
    for (int b = 32; b <= 128; ++b)
        printable += char(b);
    EXPECT_EQ(RenderControlChars(printable), printable);
}

struct Case {
    const char* what;
    QByteArray bytes;
    QByteArray text;
};

class RenderControlCharsCases : public ::testing::TestWithParam<Case> {};

TEST_P(RenderControlCharsCases, GivesTheText)
{
    EXPECT_EQ(RenderControlChars(GetParam().bytes), GetParam().text);
}

// Inputs holding a zero byte need the explicit length, since a plain literal would end at the
// zero. "\x02" stands apart from "A" because \x02A would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Examples, RenderControlCharsCases,
    ::testing::Values(Case{"weight line", "12.5 kg\r\n", "12.5 kg<CR><LF>"},
                      Case{"framed text", "\x02" "A\x03", "<STX>A<ETX>"},
                      Case{"tab is a name, not a stop", "a\tb", "a<TAB>b"},
                      Case{"edges of the copied range", QByteArray("\x1f\x20\x7f\x80\x81", 5), "<US> \x7f\x80<#129>"},
                      Case{"zero is dropped", QByteArray("A\0B", 3), "AB"},
                      Case{"only zeros", QByteArray(3, '\0'), ""},
                      Case{"empty", "", ""},
                      Case{"Polish letter above 128", "\xb3", "<#179>"}),
    [](const auto& info) {
        // gtest accepts letters, digits and underscores in a case name, so the descriptions must
        // still differ after this replacement.
        std::string name = info.param.what;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

}  // namespace
