#include "terminal/LogAnnouncer.h"

#include "terminal/LogMemo.h"

#include <QAccessible>
#include <climits>

namespace terminal {
namespace {

constexpr int kTellEveryMs = 300;  // about as often as a listener takes in a line
// Characters one event carries at most: a burst of megabytes would otherwise
// reach the screen reader as one message larger than its bus takes.
constexpr qint64 kMostPerEvent = qint64(1) << 20;

// Assistive technologies count offsets in ints; text past that is not told.
qint64 Reachable(qint64 offset) { return qMin<qint64>(offset, INT_MAX); }

}  // namespace

LogAnnouncer::LogAnnouncer(TLogMemo* memo)
    : memo_(memo)
{
    timer_.setSingleShot(true);
    timer_.setInterval(kTellEveryMs);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Tell(); });
}

void LogAnnouncer::Appended(qsizetype line)
{
    if (timer_.isActive() || !QAccessible::isActive())
        return;
    first_ = line;
    timer_.start();
}

// Where the text of the waiting lines begins: at the line feed before the
// first of them, unless it is the log's first line.
qint64 LogAnnouncer::WaitingFrom() const
{
    return Reachable(first_ == 0 ? 0 : memo_->OffsetOf({first_, 0}) - 1);
}

void LogAnnouncer::Tell()
{
    if (!QAccessible::isActive())
        return;
    const qint64 end = Reachable(memo_->TextLength());
    for (qint64 at = WaitingFrom(); at < end; at += kMostPerEvent) {
        QAccessibleTextInsertEvent event(memo_, int(at), memo_->TextBetween(at, qMin(end, at + kMostPerEvent)));
        QAccessible::updateAccessibility(&event);
    }
}

qint64 LogAnnouncer::Forget()
{
    const bool waiting = timer_.isActive();
    timer_.stop();
    if (!QAccessible::isActive())
        return 0;
    return waiting ? WaitingFrom() : Reachable(memo_->TextLength());
}

void LogAnnouncer::Removed(qint64 length)
{
    // Blanks stand for the text, as in Qt's own text controls: what counts
    // is how much went, and the text is not made again only to be dropped.
    const QString blanks(int(qMin(length, kMostPerEvent)), u' ');
    for (qint64 left = length; left > 0; left -= blanks.size()) {
        QAccessibleTextRemoveEvent event(memo_, 0, blanks.left(qMin<qint64>(left, blanks.size())));
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace terminal
