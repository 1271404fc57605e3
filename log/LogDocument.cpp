#include "log/LogDocument.h"

#include <algorithm>

namespace logdoc {

void LogDocument::AppendWritten(const QByteArray& text, qint64 writtenMs)
{
    store_.AppendWritten(text, writtenMs);
    emit Appended(store_.Count() - 1);
}

void LogDocument::AppendReceived(const QByteArray& bytes, qint64 arrivalMs)
{
    store_.AppendReceived(bytes, arrivalMs);
    emit Appended(store_.Count() - 1);
}

void LogDocument::Clear()
{
    emit AboutToChange();
    store_.Clear();
    textEnds_ = QList<qint64>();  // assigning frees the block; clear() would keep it
    emit Cleared();
}

void LogDocument::SetOptions(LogOptions options)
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
    return store_.MemoryBytes() + qint64(textEnds_.capacity()) * qint64(sizeof(qint64));
}

qint64 LogDocument::TextLength() const
{
    for (qsizetype line = textEnds_.size(); line < store_.Count(); ++line)
        textEnds_ << (line == 0 ? 0 : textEnds_.last() + 1) + Shown(line).Length();
    return textEnds_.isEmpty() ? 0 : textEnds_.last();
}

qint64 LogDocument::OffsetOf(LogPlace place) const
{
    TextLength();
    if (place.line >= store_.Count())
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
    for (qsizetype line = start.line; line <= end.line && line < store_.Count(); ++line) {
        if (line > start.line)
            text += '\n';
        const ShownLine shown = Shown(line);
        text += shown.Text(line == start.line ? start.position : 0, line == end.line ? end.position : shown.End());
    }
    return text;
}

LogPlace LogDocument::End() const
{
    return store_.Count() == 0 ? LogPlace() : LogPlace{store_.Count() - 1, Shown(store_.Count() - 1).End()};
}

}  // namespace logdoc
