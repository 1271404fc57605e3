// "Save Log…": the lines as shown, or the bytes received, to a file.
#include "terminal/DisplayText.h"
#include "terminal/LogMemo.h"
#include "ui/Services.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

namespace terminal {
namespace {

const QString kTextFilter = QStringLiteral("Text as shown (*.txt)");
const QString kBytesFilter = QStringLiteral("Received bytes (*.bin)");

TLogMemo::SaveDialog& Dialog()
{
    static TLogMemo::SaveDialog dialog;
    return dialog;
}

QString AskForFile(QWidget* parent, const QStringList& filters, QString* filter)
{
    if (Dialog())
        return Dialog()(parent, filters, filter);
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Save Log"), QString(), filters.join(QStringLiteral(";;")),
                                        filter);
}

}  // namespace

void TLogMemo::SetSaveDialog(SaveDialog dialog) { Dialog() = std::move(dialog); }

void TLogMemo::SaveLog()
{
    QString filter = kTextFilter;
    const QString path = AskForFile(this, {kTextFilter, kBytesFilter}, &filter);
    if (!path.isEmpty())
        SaveTo(path, filter == kBytesFilter);
}

bool TLogMemo::SaveTo(const QString& path, bool receivedBytes)
{
    auto fail = [&path](const QString& reason) {
        ui::Current().ShowError(
            QStringLiteral("Cannot save the log to %1: %2").arg(QDir::toNativeSeparators(path), reason));
        return false;
    };
    // A save replaces a file; a FIFO, a device or a directory is no file
    // to replace (a link to a file is followed).
    const QFileInfo target(path);
    if (target.exists() && !target.isFile())
        return fail(QStringLiteral("it is not a regular file"));

    // Written beside the target and renamed over it at the end, so a failure
    // half-way leaves whatever file was there untouched. Written in large
    // pieces without Qt's buffer, so a failed write says why (a full disk).
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    constexpr qsizetype kPieceBytes = 1 << 20;
    QByteArray piece;
    auto flush = [&] {
        // A short write is followed by another, which tells why it fails.
        for (qsizetype at = 0; at < piece.size();) {
            const qint64 written = file.write(piece.constData() + at, piece.size() - at);
            if (written <= 0)
                return false;
            at += written;
        }
        piece.resize(0);
        return true;
    };
    bool ok = true;
    for (qsizetype line = 0; ok && line < store_.Count(); ++line) {
        if (receivedBytes) {
            if (store_.IsReceived(line))
                piece.append(store_.Bytes(line));
        } else {
            piece += BytesToDisplay(Shown(line).Text()).toUtf8() + '\n';
        }
        if (piece.size() >= kPieceBytes)
            ok = flush();
    }
    ok = ok && flush() && file.commit();
    return ok || fail(file.errorString());
}

}  // namespace terminal
