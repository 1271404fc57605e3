// Finding text in the log: as shown (hex pairs and timestamps included when
// on), or bytes given as hex pairs in what each line holds.
#include "terminal/DisplayText.h"
#include "terminal/LogMemo.h"

#include <QByteArrayMatcher>
#include <optional>

namespace terminal {
namespace {

struct Match {
    qint64 from;
    qint64 to;
};

// The first match at or after `from` (the last one that starts before
// `from` when backwards) in `haystack`, whose offsets map to positions by
// `toPosition`.
template <class ToPosition>
std::optional<Match> FindIn(QByteArrayView haystack, const QByteArrayMatcher& matcher, qint64 from, bool backwards,
                            ToPosition toPosition)
{
    qsizetype at = -1;
    if (!backwards) {
        at = matcher.indexIn(haystack, from);
    } else {
        for (qsizetype next = matcher.indexIn(haystack, 0); next >= 0 && next < from;
             next = matcher.indexIn(haystack, next + 1))
            at = next;
    }
    if (at < 0)
        return std::nullopt;
    return Match{toPosition(at), toPosition(at + matcher.pattern().size())};
}

}  // namespace

bool TLogMemo::Find(const QString& text, bool hexBytes, bool backwards)
{
    const qsizetype count = store_.Count();
    if (text.isEmpty() || count == 0)
        return false;
    QByteArray needle;
    if (hexBytes) {
        const std::optional<QByteArray> bytes = ReadHexPairs(DisplayToBytes(text));
        if (!bytes)
            return false;
        needle = *bytes;
    } else {
        needle = DisplayToBytes(text);
        for (char& c : needle)  // ASCII letters in either case; the code page's others as they are
            c = FoldCase(c);
    }

    const TLogPlace start = backwards ? SelectionStart() : SelectionEnd();
    const QByteArrayMatcher matcher(needle);
    QByteArray haystack;  // one block for every line
    // The start line first from the start place, then every other line, then
    // the start line whole, for a match on the far side of the start.
    for (qsizetype k = 0; k <= count; ++k) {
        const qsizetype line = backwards ? (start.line - k % count + count) % count : (start.line + k) % count;
        const TShownLine shown = Shown(line);
        std::optional<Match> match;
        if (hexBytes) {
            const QByteArrayView bytes = store_.Bytes(line);
            const qint64 unit = qBound<qint64>(1, (start.position >> 4) + ((start.position & 15) ? 1 : 0), shown.Units());
            const qint64 from = k == 0 ? unit - 1 : (backwards ? bytes.size() + 1 : 0);
            match = FindIn(bytes, matcher, from, backwards, [](qint64 at) { return TShownLine::Position(at + 1, 0); });
        } else {
            shown.WriteText(haystack, true);
            const qint64 from = k == 0 ? shown.OffsetOf(start.position) : (backwards ? haystack.size() + 1 : 0);
            match = FindIn(haystack, matcher, from, backwards, [&](qint64 at) { return shown.PositionAt(at); });
        }
        if (match) {
            Select({line, match->from}, {line, match->to});
            ScrollTo({line, match->from});
            return true;
        }
    }
    return false;
}

}  // namespace terminal
