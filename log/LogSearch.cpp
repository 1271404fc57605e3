#include "log/LogSearch.h"

#include "log/DisplayText.h"

#include <QElapsedTimer>

namespace logdoc {
namespace {

// A piece is read at once: small enough to keep a step short, large
// enough that the clock is seldom read.
constexpr qint64 kPieceUnits = 1 << 16;
constexpr qint64 kWorkBetweenClocks = 1 << 16;  // bytes of text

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
    : log_(log), matcher_(std::move(needle)), hexBytes_(hexBytes), backwards_(backwards), start_(start),
      count_(log.Count())
{
    done_ = count_ == 0 || matcher_.Size() == 0;
    if (!done_)
        BeginLine();
}

qint64 LogSearch::LineLength() const
{
    const ShownLine shown = log_.Shown(line_);
    return hexBytes_ ? shown.Size() : shown.Length();
}

void LogSearch::BeginLine()
{
    line_ = backwards_ ? (start_.line - k_ % count_ + count_) % count_ : (start_.line + k_) % count_;
    units_ = log_.Shown(line_).Size() + (hexBytes_ ? 0 : 1);
    at_ = offset_ = 0;
    found_.reset();
    matcher_.Restart();
    if (k_ == 0) {
        const ShownLine shown = log_.Shown(line_);
        const qint64 position = start_.position;
        const qint64 unit = qBound<qint64>(1, (position >> 4) + ((position & 15) ? 1 : 0), shown.Units());
        from_ = hexBytes_ ? unit - 1 : shown.OffsetOf(position);
    } else {
        from_ = backwards_ ? LineLength() + 1 : 0;
    }
}

bool LogSearch::ReadPiece()
{
    QByteArrayView text;
    const qint64 to = qMin(units_, at_ + kPieceUnits);
    if (hexBytes_) {
        text = log_.Shown(line_).Slice(at_, to, piece_);
    } else {
        log_.Shown(line_).WriteText(piece_, true, at_, to);
        text = piece_;
    }
    at_ = to;
    const qint64 size = matcher_.Size();
    const bool more = matcher_.Feed(text, [&](qsizetype end) {
        const qint64 begin = offset_ + end - size;
        // Matches come in order: the first at or after the start ends a
        // search forwards, the first at or after it ends one backwards.
        if (backwards_ != (begin >= from_))
            found_ = begin;
        return backwards_ ? begin < from_ : !found_;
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
            const ShownLine shown = log_.Shown(line_);
            match_ = LogMatch{{line_, shown.PositionAt(begin)}, {line_, shown.PositionAt(end)}};
        }
        done_ = true;
    } else if (++k_ > count_) {
        done_ = true;
    } else {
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
