#pragma once
// Saving the log to a file: the lines as shown (UTF-8, a line feed after
// each; one per frame while split at line ends) or the bytes of the
// received chunks, exactly as they came whatever the log shows. Written beside the target and
// renamed over it at the end, so a failure, or a save given up, leaves any
// file there as it was. It goes in steps of bounded time, as a search does
// (LogSearch.h), and writes the lines there were when it began.
#include "log/LogDocument.h"

#include <QSaveFile>
#include <QString>
#include <memory>

namespace logdoc {

class LogSave {
public:
    LogSave(const LogDocument& log, const QString& path, bool receivedBytes);

    // Writes on for about `budgetMs` (to the end when negative); true once
    // the save is over.
    bool Step(qint64 budgetMs);
    bool Done() const { return done_; }
    // Once done: whether the file was saved, and why not.
    bool Saved() const { return saved_; }
    const QString& Failure() const { return failure_; }
    double Progress() const { return done_ || count_ == 0 ? 1 : double(line_) / double(count_); }

private:
    bool Flush();
    void Finish(bool saved, const QString& failure);

    const LogDocument& log_;
    const bool receivedBytes_;
    const qsizetype count_;
    std::unique_ptr<QSaveFile> file_;
    QByteArray piece_;
    qsizetype line_ = 0;
    QString failure_;
    bool saved_ = false;
    bool done_ = false;
};

}  // namespace logdoc
