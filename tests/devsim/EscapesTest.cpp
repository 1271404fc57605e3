/*
 * Checks DecodeEscapes against a table that pairs each escaped text with its expected bytes, or
 * with nullopt where the text must be refused.
 */
#include "tools/devsim/Escapes.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* text;
    std::optional<QByteArray> bytes;
};

TEST(DecodeEscapes, TurnsEscapesIntoBytesAndRefusesMalformedOnes)
{
    // \x takes exactly two hex digits, so \x0F0 gives byte 0F and then the character 0; \x+1 is
    // refused.
    const Case cases[] = {
        {"plain", QByteArray("plain")},
        {"", QByteArray()},
        {"a\\r\\nb", QByteArray("a\r\nb")},
        {"\\t\\\\", QByteArray("\t\\")},
        {"\\0x", QByteArray("\0x", 2)},
        {"\\xC3\\x04\\xff", QByteArray::fromHex("C304FF")},
        {"\\x0F0", QByteArray("\x0F" "0")},
        {"\xC5\x81\\r", QByteArray("\xC5\x81\r")},  // UTF-8 text stays UTF-8
        {"\\", std::nullopt},
        {"\\q", std::nullopt},
        {"\\x", std::nullopt},
        {"\\x4", std::nullopt},
        {"\\xG1", std::nullopt},
        {"\\x+1", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(devsim::DecodeEscapes(QString::fromUtf8(c.text)), c.bytes) << c.text;
}

}  // namespace
