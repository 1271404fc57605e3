// Finding a needle in text that comes in pieces: every match, wherever the
// pieces are cut, as a plain search over the whole text finds them.
#include "log/StreamMatcher.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct Case {
    const char* name;
    QByteArray needle;
    QByteArray text;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Where each match ends, found by comparing the needle at every place.
std::vector<qsizetype> EveryMatchEnd(const QByteArray& needle, const QByteArray& text)
{
    std::vector<qsizetype> ends;
    // Stepping by one byte, not by the needle's length, keeps overlapping matches: "ana" in
    // "bananana" ends at 4, 6 and 8. A needle longer than the text fails this condition at once
    // and gives no ends.
    for (qsizetype at = 0; at + needle.size() <= text.size(); ++at) {
        if (text.mid(at, needle.size()) == needle)
            ends.push_back(at + needle.size());
    }
    return ends;
}

class StreamMatcherFinds : public ::testing::TestWithParam<Case> {};

TEST_P(StreamMatcherFinds, EveryMatchWhereverThePiecesAreCut)
{
    const Case& c = GetParam();
    const std::vector<qsizetype> expected = EveryMatchEnd(c.needle, c.text);
    // The last size feeds the whole text in one call; at size 1 a longer needle's match is spread
    // over several calls, so the matcher has to carry its progress between them.
    for (qsizetype size = 1; size <= c.text.size(); ++size) {
        logdoc::StreamMatcher matcher(c.needle);
        std::vector<qsizetype> ends;
        for (qsizetype at = 0; at < c.text.size(); at += size) {
            matcher.Feed(QByteArrayView(c.text).sliced(at, qMin(size, c.text.size() - at)), [&](qsizetype end) {
                // The end is counted from the start of the piece just fed, so the piece's own
                // place is added.
                ends.push_back(at + end);
                return true;
            });
        }
        EXPECT_EQ(ends, expected) << "in pieces of " << size;
    }
}

TEST(StreamMatcher, StopsWhereItIsToldAndStartsAgainOnRestart)
{
    logdoc::StreamMatcher matcher("aba");
    std::vector<qsizetype> ends;
    // The needle ends at 4, 6 and 8 here; false at the second match stops the feed, so 8 is not
    // told.
    EXPECT_FALSE(matcher.Feed("xabababa", [&](qsizetype end) {
        ends.push_back(end);
        return ends.size() < 2;
    }));
    EXPECT_EQ(ends, (std::vector<qsizetype>{4, 6}));
    // Leaves "ab" matched, so the "a" fed below would complete the needle if Restart did not drop
    // it.
    matcher.Feed("ab", [](qsizetype) { return true; });
    matcher.Restart();
    bool found = false;
    matcher.Feed("a", [&](qsizetype) { return found = true; });
    EXPECT_FALSE(found) << "the text before the restart still counted";
}

// The NUL cases pass their lengths because a QByteArray made from a bare literal ends at its first
// NUL.
INSTANTIATE_TEST_SUITE_P(
    Texts, StreamMatcherFinds,
    ::testing::Values(Case{"Absent", "xyz", "abcabcabc"}, Case{"OneByte", "a", "banana"},
                      Case{"Overlapping", "ana", "bananana"}, Case{"RepetitiveNeedle", "aaaa", QByteArray(23, 'a')},
                      Case{"LongBorder", "aabaaab", "aabaabaaabaaabaaab"},
                      Case{"PrefixRepeats", "abcabd", "abcabcabdabcabcabd"},
                      Case{"NeedleIsTheText", "hello", "hello"}, Case{"LongerThanTheText", "abcdef", "abc"},
                      Case{"NulBytes", QByteArray("\0a\0", 3), QByteArray("a\0a\0a\0", 6)},
                      Case{"AllByteValues", QByteArray("\xff\x80\x01", 3), QByteArray("\x01\xff\x80\x01\xff\x80\x01", 7)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
