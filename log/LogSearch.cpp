#include "log/LogSearch.h"

#include "log/DisplayText.h"
#include "log/RenderControlChars.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstring>
#include <utility>

namespace logdoc {
namespace {

// A piece is read at once: small enough to keep a step short, large
// enough that the clock is seldom read.
constexpr qint64 kPieceUnits = 1 << 16;
constexpr qint64 kWorkBetweenClocks = 1 << 16;  // bytes of text

// Whether `needle` (case-folded) can be found in a received line's text
// only among bytes shown as themselves: it holds no chip's brackets, so it
// cannot cross a chip, and it is found inside no chip.
bool OnlyAmongPlainBytes(QByteArrayView needle)
{
    if (needle.contains('<') || needle.contains('>'))
        return false;
    for (int b = 1; b < 256; ++b) {
        QByteArray chip = RenderControlChars(QByteArray(1, char(b)));
        if (chip.size() <= 1)
            continue;  // shown as itself
        for (char& c : chip)
            c = FoldCase(c);
        if (chip.contains(needle))
            return false;
    }
    return true;
}

bool Holds(StreamMatcher& matcher, QByteArrayView bytes)
{
    matcher.Restart();
    return !matcher.Feed(bytes, [](qsizetype) { return false; });
}

}  // namespace

std::optional<QByteArray> LogSearch::Needle(const QString& text, bool hexBytes)
{
    if (text.isEmpty())
        return std::nullopt;
    if (hexBytes)
        return ReadHexPairs(DisplayToBytes(text));
    QByteArray needle = DisplayToBytes(text);
    for (char& c : needle)  // ASCII letters in either case; the code page's others as they are
        c = FoldCase(c);
    return needle;
}

LogSearch::LogSearch(const LogDocument& log, QByteArray needle, bool hexBytes, bool backwards, LogPlace start)
    : log_(log), matcher_(needle), hexBytes_(hexBytes), backwards_(backwards), start_(start),
      count_(log.Count())
{
    const std::optional<QByteArray> bytes = hexBytes ? std::nullopt : ReadHexPairs(needle);
    if (bytes) {
        QByteArray pairs = HexPairs(*bytes);
        for (char& c : pairs)
            c = FoldCase(c);
        if (pairs == needle)
            pairs_.emplace(*bytes);
    }
    done_ = count_ == 0 || matcher_.Size() == 0;
    if (!done_) {
        ChooseFilters();
        BeginLine();
    }
}

void LogSearch::ChooseFilters()
{
    const LogOptions options = log_.Options();
    if (options.split)
        return;  // a frame's bytes are not one stored line's
    if (hexBytes_) {
        receivedFilter_ = writtenFilter_ = LineFilter::Bytes;
        return;
    }
    // A time prefix holds digits, ':', '.' and a blank.
    prefixes_ = options.timestamps && QByteArrayView("0123456789:. ").contains(matcher_.Needle()[0]);
    foldBytes_ = std::any_of(matcher_.Needle().begin(), matcher_.Needle().end(),
                             [](char c) { return c >= 'a' && c <= 'z'; });
    writtenFilter_ = LineFilter::Text;
    if (options.hex)
        receivedFilter_ = pairs_ ? LineFilter::Pairs : LineFilter::None;
    else
        receivedFilter_ = OnlyAmongPlainBytes(matcher_.Needle()) ? LineFilter::Spelled : LineFilter::None;
}

bool LogSearch::ByRuns(LineFilter filter) const
{
    if (backwards_ || filter == LineFilter::None)
        return false;
    // One needle for the run: the pairs' bytes in received lines shown as
    // hex pairs, else the needle as it is, where case does not matter.
    if (filter == LineFilter::Text || filter == LineFilter::Spelled)
        return !foldBytes_ && receivedFilter_ != LineFilter::Pairs;
    return true;
}

bool LogSearch::ClearInRun(qsizetype line, QByteArrayView bytes)
{
    if (bytes.data() < clearFrom_ || bytes.data() + bytes.size() > clearTo_) {
        if (!runSearcher_) {
            const QByteArrayView needle = receivedFilter_ == LineFilter::Pairs ? pairs_->Needle() : matcher_.Needle();
            runSearcher_.emplace(needle.data(), needle.data() + needle.size());
        }
        // A match that begins at or after a line's first byte and ends in
        // it begins before the first match in the run: none does.
        const QByteArrayView run = log_.Store().Run(line);
        const char* end = std::search(run.data(), run.data() + run.size(), *runSearcher_);
        if (receivedFilter_ == LineFilter::Spelled)
            if (const void* nul = std::memchr(run.data(), 0, size_t(end - run.data())))
                end = static_cast<const char*>(nul);
        clearFrom_ = run.data();
        clearTo_ = end;
    }
    return bytes.data() >= clearFrom_ && bytes.data() + bytes.size() <= clearTo_;
}

bool LogSearch::MayHold(qsizetype line)
{
    const LogStore& store = log_.Store();
    const QByteArrayView bytes = store.Bytes(line);
    skipped_ += bytes.size() + 16;
    const LineFilter filter = store.IsReceived(line) ? receivedFilter_ : writtenFilter_;
    if (filter == LineFilter::None)
        return true;
    if (ByRuns(filter) ? !ClearInRun(line, bytes) : HoldsInBytes(filter, bytes))
        return true;
    return prefixes_ && BeginsInPrefix(line);
}

bool LogSearch::HoldsInBytes(LineFilter filter, QByteArrayView bytes)
{
    if (filter == LineFilter::Bytes)
        return Holds(matcher_, bytes);
    if (filter == LineFilter::Pairs)
        return Holds(*pairs_, bytes);
    QByteArrayView text = bytes;
    if (foldBytes_) {
        piece_.resize(bytes.size());
        std::transform(bytes.begin(), bytes.end(), piece_.begin(), FoldCase);
        text = piece_;
    }
    // A NUL byte shows as nothing: the bytes either side of it meet.
    return Holds(matcher_, text) || (filter == LineFilter::Spelled && bytes.contains('\0'));
}

bool LogSearch::BeginsInPrefix(qsizetype line) const
{
    // The needle begins with the end of the line's time prefix.
    char prefix[kTimePrefixLength];
    FormatTime(log_.Store().TimeMs(line), prefix);
    const QByteArrayView needle = matcher_.Needle();
    for (qsizetype p = 0; p < kTimePrefixLength; ++p) {
        const qsizetype n = qMin(kTimePrefixLength - p, needle.size());
        if (prefix[p] == needle[0] && std::memcmp(prefix + p, needle.data(), size_t(n)) == 0)
            return true;
    }
    return false;
}

qsizetype LogSearch::LineOf(qsizetype k) const
{
    return backwards_ ? (start_.line - k % count_ + count_) % count_ : (start_.line + k) % count_;
}

void LogSearch::SkipLines()
{
    // Every line but the first is searched whole (the start line, last, too).
    const qint64 before = skipped_;
    // The line of each k in turn, without a division a line.
    qsizetype line = k_ <= count_ ? LineOf(k_) : 0;
    while (k_ <= count_ && skipped_ - before < kWorkBetweenClocks && !MayHold(line)) {
        ++k_;
        line = backwards_ ? (line == 0 ? count_ - 1 : line - 1) : (line + 1 == count_ ? 0 : line + 1);
    }
}

qint64 LogSearch::LineLength() const
{
    return hexBytes_ ? shown_->Size() : shown_->Length();
}

void LogSearch::BeginLine()
{
    line_ = LineOf(k_);
    // Bytes as hex pairs need no time prefix.
    const LogOptions options = log_.Options();
    shown_.emplace(log_.ShownAs(line_, options.hex, options.timestamps && !hexBytes_));
    const ShownLine& shown = *shown_;
    byPairs_ = pairs_ && shown.Hex();
    prefix_ = shown.Prefix().size();
    units_ = shown.Size() + (hexBytes_ || byPairs_ ? 0 : 1);
    at_ = offset_ = 0;
    found_.reset();
    matcher_.Restart();
    if (pairs_)
        pairs_->Restart();
    if (k_ == 0) {
        const qint64 position = start_.position;
        const qint64 unit = qBound<qint64>(1, (position >> 4) + ((position & 15) ? 1 : 0), shown.Units());
        from_ = hexBytes_ ? unit - 1 : shown.OffsetOf(position);
    } else {
        from_ = backwards_ ? LineLength() + 1 : 0;
    }
    if (byPairs_ && prefix_ > 0 && shown.Prefix().contains(matcher_.Needle().first(2))) {
        // Matches that start in the time prefix, read as text; the others
        // are in the bytes.
        shown.WriteText(piece_, true, 0, qMin<qint64>(shown.Units(), 1 + pairs_->Size()));
        matcher_.Feed(piece_, [&](qsizetype end) {
            const qint64 begin = end - matcher_.Size();
            return begin >= prefix_ || Take(begin);
        });
        if (found_ && !backwards_)
            at_ = units_;
    }
}

bool LogSearch::Take(qint64 begin)
{
    // Matches come in order: the first at or after the start ends a search
    // forwards, the first at or after it ends one backwards.
    if (backwards_ != (begin >= from_))
        found_ = begin;
    return backwards_ ? begin < from_ : !found_;
}

bool LogSearch::ReadPiece()
{
    QByteArrayView text;
    const qint64 to = qMin(units_, at_ + kPieceUnits);
    const ShownLine& shown = *shown_;
    if (hexBytes_ || byPairs_) {
        text = shown.Slice(at_, to, piece_);
    } else {
        shown.WriteText(piece_, true, at_, to);
        text = piece_;
    }
    at_ = to;
    StreamMatcher& matcher = byPairs_ ? *pairs_ : matcher_;
    const qint64 size = matcher.Size();
    const bool more = matcher.Feed(text, [&](qsizetype end) {
        const qint64 begin = offset_ + end - size;
        return Take(byPairs_ ? prefix_ + 3 * begin : begin);
    });
    offset_ += text.size();
    return more && at_ < units_;
}

void LogSearch::EndLine()
{
    if (found_) {
        const qint64 begin = *found_;
        const qint64 end = begin + matcher_.Size();
        if (hexBytes_) {
            match_ = LogMatch{{line_, ShownLine::Position(begin + 1, 0)}, {line_, ShownLine::Position(end + 1, 0)}};
        } else {
            const ShownLine& shown = *shown_;
            match_ = LogMatch{{line_, shown.PositionAt(begin)}, {line_, shown.PositionAt(end)}};
        }
        done_ = true;
    } else {
        ++k_;
        SkipLines();
        if (k_ > count_)
            done_ = true;
        else
            BeginLine();
    }
}

bool LogSearch::Step(qint64 budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 work = 0;
    while (!done_) {
        const qint64 before = offset_;
        const bool more = ReadPiece();
        work += offset_ - before + 16;  // a line costs something even when empty
        if (!more)
            EndLine();
        work += std::exchange(skipped_, 0);
        if (work >= kWorkBetweenClocks) {
            work = 0;
            if (budgetMs >= 0 && clock.elapsed() >= budgetMs)
                break;
        }
    }
    return done_;
}

double LogSearch::Progress() const
{
    if (done_)
        return 1;
    const double inLine = units_ > 0 ? double(at_) / double(units_) : 0;
    return (double(k_) + inLine) / double(count_ + 1);
}

}  // namespace logdoc
