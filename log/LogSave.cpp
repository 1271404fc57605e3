#include "log/LogSave.h"

#include "log/DisplayText.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace logdoc {
namespace {

constexpr qsizetype kPieceBytes = 1 << 20;

}  // namespace

LogSave::LogSave(const LogDocument& log, const QString& path, bool receivedBytes)
    : log_(log), receivedBytes_(receivedBytes), count_(receivedBytes ? log.Store().Count() : log.Count()), file_(std::make_unique<QSaveFile>(path))
{
    // A save replaces a file; a FIFO, a device or a directory is no file
    // to replace (a link to a file is followed).
    const QFileInfo target(path);
    if (target.exists() && !target.isFile())
        Finish(false, QStringLiteral("it is not a regular file"));
    // Written in large pieces without Qt's buffer, so a failed write says
    // why (a full disk).
    else if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        Finish(false, file_->errorString());
}

bool LogSave::Flush()
{
    // A short write is followed by another, which tells why it fails.
    for (qsizetype at = 0; at < piece_.size();) {
        const qint64 written = file_->write(piece_.constData() + at, piece_.size() - at);
        if (written <= 0)
            return false;
        at += written;
    }
    piece_.resize(0);
    return true;
}

void LogSave::Finish(bool saved, const QString& failure)
{
    saved_ = saved;
    failure_ = failure;
    done_ = true;
    piece_ = QByteArray();
    file_.reset();  // uncommitted, the partial file goes and the target stays as it was
}

bool LogSave::Step(qint64 budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done_) {
        if (line_ < count_) {
            if (receivedBytes_) {
                if (log_.Store().IsReceived(line_))
                    piece_.append(log_.Store().Bytes(line_));
            } else {
                piece_ += BytesToDisplay(log_.Shown(line_).Text()).toUtf8() + '\n';
            }
            ++line_;
        }
        if (piece_.size() >= kPieceBytes || line_ == count_) {
            if (!Flush()) {
                Finish(false, file_->errorString());
            } else if (line_ == count_) {
                const bool committed = file_->commit();
                Finish(committed, committed ? QString() : file_->errorString());
            } else if (budgetMs >= 0 && clock.elapsed() >= budgetMs) {
                break;
            }
        }
    }
    return done_;
}

}  // namespace logdoc
