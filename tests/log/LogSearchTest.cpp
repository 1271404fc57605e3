// Finding text as shown finds, forwards and backwards, every place where
// the line's text holds the needle, as a plain search over each line's
// text does: hex pairs read as bytes, needles that start inside a pair or
// in the time prefix, or run from the prefix into the pairs; and where
// lines are ruled out from their bytes, none that holds a match is.
#include "log/LogDocument.h"
#include "log/LogSearch.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <vector>

namespace {

using logdoc::LogDocument;
using logdoc::LogOptions;
using logdoc::LogPlace;

// 12:34:56.789 local time: the prefix "12:34:56.789 ".
const qint64 kArrivalMs = QDateTime(QDate(2026, 12, 16), QTime(12, 34, 56, 789)).toMSecsSinceEpoch();

struct Needle {
    const char* name;
    QString text;
    LogOptions options;
};

void PrintTo(const Needle& c, std::ostream* os) { *os << c.name; }

// Every match as (line, offset in the line's text), by comparing at each place.
std::vector<std::pair<qsizetype, qint64>> EveryMatch(const LogDocument& log, const QByteArray& needle)
{
    std::vector<std::pair<qsizetype, qint64>> matches;
    for (qsizetype line = 0; line < log.Count(); ++line) {
        const QByteArray text = log.Shown(line).Text().toLower();
        for (qint64 at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + 1))
            matches.emplace_back(line, at);
    }
    return matches;
}

// The matches a search finds going one way from the log's start, each from
// the one before, until it comes round to the first again.
std::vector<std::pair<qsizetype, qint64>> Found(const LogDocument& log, const QByteArray& needle, bool backwards)
{
    std::vector<std::pair<qsizetype, qint64>> found;
    LogPlace from = backwards ? log.End() : LogPlace();
    for (int i = 0; i < 100; ++i) {
        logdoc::LogSearch search(log, needle, false, backwards, from);
        search.Step(-1);
        if (!search.Match())
            break;
        const auto at = std::make_pair(search.Match()->from.line, log.Shown(search.Match()->from.line).OffsetOf(search.Match()->from.position));
        if (!found.empty() && at == found.front())
            break;
        found.push_back(at);
        from = backwards ? search.Match()->from : search.Match()->to;
    }
    return found;
}

// Shown with the needle's options, the search finds every match a plain
// search of each line's text finds, forwards and backwards.
void ExpectFoundAsByAPlainSearch(LogDocument& log, const Needle& c)
{
    log.SetOptions(c.options);
    const QByteArray needle = *logdoc::LogSearch::Needle(c.text, false);
    auto expected = EveryMatch(log, needle);
    ASSERT_FALSE(expected.empty()) << "a needle the log does not hold tests little";
    EXPECT_EQ(Found(log, needle, false), expected);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(Found(log, needle, true), expected);
}

class LogSearchFinds : public ::testing::TestWithParam<Needle> {};

TEST_P(LogSearchFinds, WhatAPlainSearchOfEachLineFinds)
{
    const Needle& c = GetParam();
    LogDocument log;
    log.AppendReceived("\x02" "12.5 kg\r\n", kArrivalMs);
    log.AppendWritten("DC1==>0D 0A", kArrivalMs);
    log.AppendReceived("\x89\x02\x30\x30\x0d\x0a\x0d\x0a", kArrivalMs);
    log.AppendReceived("", kArrivalMs);
    log.AppendReceived("\x34\x12\x34", kArrivalMs);
    ExpectFoundAsByAPlainSearch(log, c);
}

const LogOptions kHex{true, false};
const LogOptions kHexTime{true, true};

INSTANTIATE_TEST_SUITE_P(
    Needles, LogSearchFinds,
    ::testing::Values(Needle{"Pairs", "0D 0A", kHex}, Needle{"PairsWithTime", "0d 0a", kHexTime},
                      Needle{"OnePair", "30", kHex}, Needle{"StartsInAPair", "D 0A", kHex},
                      Needle{"EndsInAPair", "0D 0", kHexTime}, Needle{"BlankFirst", " 0D", kHex},
                      Needle{"PairInThePrefix", "34", kHexTime}, Needle{"FromThePrefixIntoThePairs", "89 02", kHexTime},
                      Needle{"FromThePrefixIntoTheBytes", "89 89", kHexTime}, Needle{"PairsInWrittenText", "0d 0a", kHex},
                      Needle{"Spelled", "<cr><lf>", LogOptions{}}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines whose bytes do not hold the needle as they are, though their text
// does: across a NUL (shown as nothing), inside a chip, in another case,
// from the time prefix into the bytes; and bytes of two lines that the
// store keeps one after the other, which together hold it.
class LogSearchRulesOutNoLineThatHolds : public ::testing::TestWithParam<Needle> {};

TEST_P(LogSearchRulesOutNoLineThatHolds, WhatAPlainSearchOfEachLineFinds)
{
    const Needle& c = GetParam();
    LogDocument log;
    log.AppendReceived("12.5 KG", kArrivalMs);
    log.AppendReceived(QByteArray("ab\0Cd", 5), kArrivalMs);
    log.AppendWritten("Port OPENED", kArrivalMs);
    log.AppendReceived("\x89\x0d\x0a", kArrivalMs);
    log.AppendReceived("kg 5", kArrivalMs);
    log.AppendReceived("nothing here", kArrivalMs);
    log.AppendReceived(QByteArray("12\0 34", 6), kArrivalMs);
    log.AppendReceived("x1", kArrivalMs);
    log.AppendReceived("2y", kArrivalMs);
    ExpectFoundAsByAPlainSearch(log, c);
}

const LogOptions kTime{false, true};

INSTANTIATE_TEST_SUITE_P(
    Needles, LogSearchRulesOutNoLineThatHolds,
    ::testing::Values(Needle{"AcrossANul", "bcd", LogOptions{}}, Needle{"InsideAChip", "#137", LogOptions{}},
                      Needle{"AChipsName", "cr", LogOptions{}}, Needle{"AcrossChips", "<cr><lf>", LogOptions{}},
                      Needle{"LettersInEitherCase", "5 kg", LogOptions{}},
                      Needle{"WrittenInEitherCase", "t ope", kHex},
                      Needle{"FromThePrefixIntoTheText", "789 kg", kTime},
                      Needle{"FromThePrefixIntoThePairs", "89 6B", kHexTime},
                      Needle{"PairsOfBytes", "0d 0a", kHexTime}, Needle{"AcrossANulWithoutLetters", "2 3", LogOptions{}},
                      Needle{"OnlyAcrossTwoLinesBytes", "12", LogOptions{}}),
    [](const auto& info) { return std::string(info.param.name); });

// Hex pairs as bytes find what each line holds, whatever it shows.
TEST(LogSearchBytes, FindsEveryLineHoldingTheBytesAndNoOther)
{
    LogDocument log;
    for (int i = 0; i < 50; ++i)
        log.AppendReceived(i % 7 == 3 ? QByteArray("x\r\ny") : QByteArray("x\ry\n"), kArrivalMs);
    log.AppendWritten("\r\n", kArrivalMs);
    log.SetOptions(kHexTime);
    const QByteArray needle = *logdoc::LogSearch::Needle("0D 0A", true);
    std::vector<qsizetype> found;
    LogPlace from;
    for (int i = 0; i < 100; ++i) {
        logdoc::LogSearch search(log, needle, true, false, from);
        search.Step(-1);
        ASSERT_TRUE(search.Match());
        if (!found.empty() && search.Match()->from.line == found.front())
            break;
        found.push_back(search.Match()->from.line);
        from = search.Match()->to;
    }
    std::vector<qsizetype> expected;
    for (qsizetype line = 0; line < 50; ++line)
        if (line % 7 == 3)
            expected.push_back(line);
    expected.push_back(50);
    EXPECT_EQ(found, expected);
}

}  // namespace
