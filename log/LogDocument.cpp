/*
 * Turns appended data, option changes and character offsets into what a viewer of the log needs.
 * Data goes into the store first; Follow then tells it as one stored line or, with split in force,
 * as the frames it added or made longer. A split asked for waits in wanted_ while timed steps find
 * the frames, and the old display stays in force until Apply switches over.
 */
#include "log/LogDocument.h"

#include <algorithm>

namespace logdoc {
namespace {

constexpr int kSplitStepMs = 8;

}  // namespace

LogDocument::LogDocument(QObject* parent)
    : QObject(parent)
{
    splitting_.setSingleShot(true);
    splitting_.setInterval(0);
    connect(&splitting_, &QTimer::timeout, this, [this] { StepSplitting(kSplitStepMs); });
}

void LogDocument::AppendWritten(const QByteArray& text, qint64 writtenMs)
{
    store_.AppendWritten(text, writtenMs);
    Follow();
}

void LogDocument::AppendReceived(const QByteArray& bytes, qint64 arrivalMs)
{
    store_.AppendReceived(bytes, arrivalMs);
    Follow();
}

void LogDocument::Follow()
{
    // While a split is still on its way, new data is told as stored lines; the pending steps take
    // it into the frames.
    if (!options_.split)
        return emit Appended(store_.Count() - 1);
    const LogFrames::Change change = frames_.Follow();
    if (change.grew) {
        // The frame that grew has index before - 1. Its end is dropped only if it was counted, and
        // TextLength counts again from there.
        if (textEnds_.size() >= change.before)
            textEnds_.resize(change.before - 1);  // its end moved
        emit Grew(change.before - 1);
    }
    for (qsizetype line = change.before; line < frames_.Count(); ++line)
        emit Appended(line);
}

void LogDocument::Clear()
{
    emit AboutToChange();
    store_.Clear();
    frames_.Reset();
    textEnds_ = QList<qint64>();  // assigning frees the block; clear() would keep it
    emit Cleared();
}

void LogDocument::SetOptions(LogOptions options)
{
    const bool begin = options.split && !options_.split && !wanted_.split;
    wanted_ = options;
    // Turning split off has to come before the Reset below, since Count() reads frames_ for as
    // long as options_.split is set.
    Apply({options.hex, options.timestamps, options.split && options_.split});
    if (!options.split) {
        splitting_.stop();
        frames_.Reset();
    } else if (begin) {
        StepSplitting(kSplitStepMs);
    }
}

void LogDocument::FinishOptions()
{
    if (wanted_.split && !options_.split)
        StepSplitting(-1);
}

void LogDocument::StepSplitting(qint64 budgetMs)
{
    // The single-shot timer of zero interval brings the next step, so the event loop turns in
    // between.
    if (!frames_.Catch(budgetMs))
        return splitting_.start();
    frames_.Follow();  // what comes from now on is told as it comes
    Apply(wanted_);
}

void LogDocument::Apply(LogOptions options)
{
    if (options == options_)
        return;
    emit AboutToChange();
    options_ = options;
    textEnds_ = QList<qint64>();
    emit OptionsChanged();
}

qint64 LogDocument::MemoryBytes() const
{
    return store_.MemoryBytes() + frames_.MemoryBytes() + qint64(textEnds_.capacity()) * qint64(sizeof(qint64));
}

qint64 LogDocument::TextLength() const
{
    // An entry is the offset of a line's end, before its line feed: lines "ab", "" and "cde" give
    // 2, 3 and 7. Lines already counted are not read again.
    for (qsizetype line = textEnds_.size(); line < Count(); ++line)
        textEnds_ << (line == 0 ? 0 : textEnds_.last() + 1) + Shown(line).Length();
    return textEnds_.isEmpty() ? 0 : textEnds_.last();
}

qint64 LogDocument::OffsetOf(LogPlace place) const
{
    TextLength();
    if (place.line >= Count())
        return TextLength();
    const qint64 begin = place.line == 0 ? 0 : textEnds_[place.line - 1] + 1;
    return begin + Shown(place.line).OffsetOf(place.position);
}

LogPlace LogDocument::PlaceAtOffset(qint64 offset) const
{
    if (offset >= TextLength())
        return End();
    const qsizetype line =
        std::lower_bound(textEnds_.begin(), textEnds_.end(), qMax<qint64>(0, offset)) - textEnds_.begin();
    const qint64 begin = line == 0 ? 0 : textEnds_[line - 1] + 1;
    return {line, Shown(line).PositionAt(offset - begin)};
}

QByteArray LogDocument::TextBetween(qint64 from, qint64 to) const
{
    if (to <= from)
        return {};
    const LogPlace start = PlaceAtOffset(from);
    const LogPlace end = PlaceAtOffset(to);
    QByteArray text;
    for (qsizetype line = start.line; line <= end.line && line < Count(); ++line) {
        if (line > start.line)
            text += '\n';
        const ShownLine shown = Shown(line);
        text += shown.Text(line == start.line ? start.position : 0, line == end.line ? end.position : shown.End());
    }
    return text;
}

LogPlace LogDocument::End() const
{
    return Count() == 0 ? LogPlace() : LogPlace{Count() - 1, Shown(Count() - 1).End()};
}

}  // namespace logdoc
