// Wrapping log lines into rows: whatever the line and the width, the rows
// cover the line once, in order, each as long as fits and no longer.
#include "terminal/LogLayout.h"
#include "terminal/LogMemo.h"
#include "log/LogStore.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <vector>

namespace {

using terminal::LogLayout;
using logdoc::LogOptions;
using logdoc::ShownLine;

struct Character {
    qint64 position;
    unsigned char c;
};

std::vector<Character> Characters(const ShownLine& line)
{
    std::vector<Character> all;
    line.ForEach(0, line.End(), [&](qint64 at, unsigned char c) {
        all.push_back({at, c});
        return true;
    });
    return all;
}

struct Wrapped {
    const char* name;
    bool received;
    QByteArray bytes;
    LogOptions options;
};

void PrintTo(const Wrapped& c, std::ostream* os) { *os << c.name; }

class LogWraps : public ::testing::TestWithParam<Wrapped> {};

// The oracle: a row holds characters while each non-blank one ends within
// the width (the first always), and breaks after its last blank, or before
// the first character that does not fit when it holds no blank.
TEST_P(LogWraps, EachRowHoldsWhatFitsAndBreaksAfterItsLastBlank)
{
    const Wrapped& c = GetParam();
    logdoc::LogStore store;
    const qint64 epochMs = 1'766'000'000'123;
    if (c.received)
        store.AppendReceived(c.bytes, epochMs);
    else
        store.AppendWritten(c.bytes, epochMs);
    const ShownLine line(store, 0, c.options);
    const std::vector<Character> chars = Characters(line);

    LogLayout layout;
    layout.SetFont(terminal::TLogMemo().font());  // as the view wraps
    constexpr qreal kSlack = 1e-6;  // sums taken in another order
    for (const qreal width : {1.0, 9.5, 23.0, 40.25, 77.0, 130.0, 301.5, 2000.0}) {
        layout.SetWidth(width);
        SCOPED_TRACE(testing::Message() << "width " << width);
        size_t first = 0;  // index into chars of the row's first character
        qint64 rows = 0;
        for (qint64 at = 0; at < line.End(); ++rows) {
            const qint64 next = layout.NextRowStart(line, at);
            ASSERT_GT(next, at) << "row " << rows << " is empty";
            size_t end = first;
            while (end < chars.size() && chars[end].position < next)
                ++end;
            ASSERT_LT(first, end) << "row " << rows << " holds no character";
            ASSERT_GE(chars[first].position, at);

            qreal x = 0;
            bool blank = false;
            for (size_t i = first; i < end; ++i) {
                x += layout.Advance(chars[i].c);
                if (chars[i].c != ' ' && i > first) {
                    EXPECT_LE(x, width + kSlack) << "row " << rows << " runs past the width at " << i;
                }
                blank = blank || (chars[i].c == ' ' && i + 1 < end);
            }
            if (end < chars.size()) {
                if (chars[end - 1].c == ' ') {
                    // The next word would not have fitted.
                    for (size_t i = end; i < chars.size() && chars[i].c != ' '; ++i)
                        x += layout.Advance(chars[i].c);
                    EXPECT_GT(x, width - kSlack) << "row " << rows << " breaks before a word that fits";
                } else {
                    EXPECT_FALSE(blank) << "row " << rows << " breaks inside a word although it holds a blank";
                    EXPECT_GT(x + layout.Advance(chars[end].c), width - kSlack)
                        << "row " << rows << " breaks before a character that fits";
                }
            } else {
                EXPECT_EQ(next, line.End());
            }
            at = next;
            first = end;
        }
        EXPECT_EQ(first, chars.size());
        EXPECT_EQ(layout.RowCount(line), qMax<qint64>(rows, 1));
    }
}

const QByteArray kReading = "ST,GS,+   12.34kg  #00000001234\r\n";
const QByteArray kAllBytes = [] {
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        all += char(b);
    return all;
}();

INSTANTIATE_TEST_SUITE_P(
    Lines, LogWraps,
    ::testing::Values(Wrapped{"Reading", true, kReading, {}},
                      Wrapped{"ReadingInHexWithTimes", true, kReading, {true, true}},
                      Wrapped{"ReadingWithTimes", true, kReading, {false, true}},
                      Wrapped{"EveryByteSpelledOut", true, kAllBytes, {}},
                      Wrapped{"EveryByteInHex", true, kAllBytes, {true, false}},
                      Wrapped{"BlanksInARow", true, "a  b   c    " + QByteArray(40, 'w') + "  ", {}},
                      Wrapped{"OneLongWord", true, QByteArray(300, 'M'), {}},
                      Wrapped{"ControlBytesOnly", true, QByteArray(60, '\x02'), {}},
                      Wrapped{"WrittenLineWithTime", false, "Znaleziono wage na porcie COM3 [9600]", {true, true}}));

}  // namespace
