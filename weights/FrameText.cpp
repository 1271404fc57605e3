/*
 * Takes the framing off a line, separates a number from its unit and turns unit words into
 * strings. The pieces returned are views into the caller's frame and live no longer than its
 * bytes.
 */
#include "weights/FrameText.h"

#include "weights/FrameSplitter.h"

namespace weights {

namespace {

bool IsUnitCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '%';
}

}  // namespace

std::optional<QByteArrayView> LineBody(QByteArrayView frame)
{
    // Takes off a whole run of end bytes, so CR LF goes as one.
    qsizetype end = frame.size();
    while (end > 0 && (frame[end - 1] == kCr || frame[end - 1] == kLf || frame[end - 1] == kEtx))
        --end;
    if (end == frame.size())
        return std::nullopt;
    const qsizetype begin = end > 0 && frame.front() == kStx ? 1 : 0;
    return frame.sliced(begin, end - begin);
}

NumberAndUnit SplitUnit(QByteArrayView field)
{
    field = field.trimmed();
    qsizetype unitStart = field.size();
    // Scans from the right: in "+0012.34kg" it stops at index 8, behind the "4". Without a unit,
    // the second part is empty.
    while (unitStart > 0 && IsUnitCharacter(field[unitStart - 1]))
        --unitStart;
    return {field.first(unitStart).trimmed(), field.sliced(unitStart)};
}

bool IsUnitWord(QByteArrayView word)
{
    if (word.isEmpty() || word.size() > 6)
        return false;
    for (const char c : word)
        if (!IsUnitCharacter(c))
            return false;
    return true;
}

QString UnitNames::Name(QByteArrayView word)
{
    if (word.isEmpty())
        return {};
    for (const Entry& entry : entries_)
        if (entry.word == word)
            return entry.name;
    // The slots are filled in a ring, so a ninth different word replaces the oldest. The word is
    // copied because the view does not outlast the frame.
    Entry& entry = entries_[next_];
    next_ = (next_ + 1) % entries_.size();
    entry.word = word.toByteArray();
    entry.name = QString::fromLatin1(word);
    return entry.name;
}

}  // namespace weights
