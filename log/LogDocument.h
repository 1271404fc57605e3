#pragma once
// The log as a document, with no widgets: what came and what the program
// wrote (LogStore.h), how it is shown (LogOptions.h), each line's text and
// the text of the whole log by character offsets. It tells whoever shows
// it of each line added, of the log emptied and of the options changed.
// Finding (LogSearch.h) and saving (LogSave.h) read it.
#include "log/LogFrames.h"
#include "log/LogOptions.h"
#include "log/LogPlace.h"
#include "log/LogStore.h"
#include "log/ShownLine.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>

namespace logdoc {

class LogDocument : public QObject {
    Q_OBJECT
public:
    explicit LogDocument(QObject* parent = nullptr);

    // Times in milliseconds since the epoch. An empty line counts as a line.
    void AppendWritten(const QByteArray& text, qint64 writtenMs);
    void AppendReceived(const QByteArray& bytes, qint64 arrivalMs);
    // Removes every line and gives their memory back.
    void Clear();

    const LogStore& Store() const { return store_; }
    // The lines as shown: one per read and written line, or, split at line
    // ends, one per frame and written line.
    qsizetype Count() const { return options_.split ? frames_.Count() : store_.Count(); }
    ShownLine Shown(qsizetype line) const { return ShownAs(line, options_.hex, options_.timestamps); }
    // The same line with hex pairs and timestamps as given.
    ShownLine ShownAs(qsizetype line, bool hex, bool timestamps) const
    {
        const LogOptions options{hex, timestamps, options_.split};
        return options_.split ? frames_.Shown(line, options) : ShownLine(store_, line, options);
    }

    // The options in force, and the ones last asked for. Splitting at line
    // ends takes effect once the frames are found, in steps of bounded time
    // while the event loop turns (at once for a log found in one step); the
    // other options take effect at once.
    LogOptions Options() const { return options_; }
    LogOptions Wanted() const { return wanted_; }
    void SetOptions(LogOptions options);
    // Finds the frames still to find at once.
    void FinishOptions();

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
    // The last line, `line`, took more bytes: a frame under way went on in
    // the next read.
    void Grew(qsizetype line);
    void Cleared();
    void OptionsChanged();

private:
    void Apply(LogOptions options);
    void StepSplitting(qint64 budgetMs);
    // The lines a store's new last line added or changed.
    void Follow();

    LogStore store_;
    LogFrames frames_{store_};  // while split at line ends is in force or on its way
    QTimer splitting_;
    LogOptions options_;
    LogOptions wanted_;
    mutable QList<qint64> textEnds_;  // shown characters up to each line's end, when asked for
};

}  // namespace logdoc
