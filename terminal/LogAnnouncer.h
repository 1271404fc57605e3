#pragma once
// What assistive technologies hear of the log changing: the text new lines
// add and the text "Kasuj" removes, at offsets into the log's accessible
// text, as Qt's own text controls tell them. Lines that come faster than
// anyone can listen are told together, at most once every few hundred
// milliseconds; nothing is built while no assistive technology listens.
#include <QTimer>
#include <QtGlobal>

namespace terminal {

class TLogMemo;

class LogAnnouncer {
public:
    explicit LogAnnouncer(TLogMemo* memo);

    // After `line` was added as the last, or the last line grew.
    void Appended(qsizetype line);
    // Before the log empties: drops the lines not told yet and gives how
    // many characters of the log were told (0 while no one listens).
    qint64 Forget();
    // After the log emptied: tells that its first `length` characters went.
    void Removed(qint64 length);

private:
    void Tell();
    qint64 WaitingFrom() const;

    TLogMemo* memo_;
    QTimer timer_;         // runs only while lines wait to be told
    qsizetype first_ = 0;  // the first of them
};

}  // namespace terminal
