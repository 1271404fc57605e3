#pragma once
// The log as a document, with no widgets: what came and what the program
// wrote (LogStore.h), how it is shown (LogOptions.h), each line's text and
// the text of the whole log by character offsets. It tells whoever shows
// it of each line added, of the log emptied and of the options changed.
// Finding (LogSearch.h) and saving (LogSave.h) read it.
#include "log/LogOptions.h"
#include "log/LogPlace.h"
#include "log/LogStore.h"
#include "log/ShownLine.h"

#include <QByteArray>
#include <QList>
#include <QObject>

namespace logdoc {

class LogDocument : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Times in milliseconds since the epoch. An empty line counts as a line.
    void AppendWritten(const QByteArray& text, qint64 writtenMs);
    void AppendReceived(const QByteArray& bytes, qint64 arrivalMs);
    // Removes every line and gives their memory back.
    void Clear();

    const LogStore& Store() const { return store_; }
    qsizetype Count() const { return store_.Count(); }
    ShownLine Shown(qsizetype line) const { return ShownLine(store_, line, options_); }

    LogOptions Options() const { return options_; }
    void SetOptions(LogOptions options);

    // The shown text as one string: character offsets across the whole
    // log, a line feed between lines. Offsets are counted once per change
    // of options, when first asked for.
    qint64 TextLength() const;
    QByteArray TextBetween(qint64 from, qint64 to) const;
    qint64 OffsetOf(LogPlace place) const;
    LogPlace PlaceAtOffset(qint64 offset) const;
    LogPlace End() const;

    // What the lines and their offsets hold in memory.
    qint64 MemoryBytes() const;

signals:
    // The lines are about to be removed or shown otherwise.
    void AboutToChange();
    // `line` was added as the last.
    void Appended(qsizetype line);
    void Cleared();
    void OptionsChanged();

private:
    LogStore store_;
    LogOptions options_;
    mutable QList<qint64> textEnds_;  // shown characters up to each line's end, when asked for
};

}  // namespace logdoc
