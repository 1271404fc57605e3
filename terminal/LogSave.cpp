// "Save Log…": the lines as shown, or the bytes received, to a file.
#include "terminal/DisplayText.h"
#include "terminal/LogMemo.h"
#include "ui/Services.h"

#include <QDir>
#include <QFileDialog>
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
    // Written beside the target and renamed over it at the end, so a failure
    // half-way leaves whatever file was there untouched.
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    for (qsizetype line = 0; ok && line < store_.Count(); ++line) {
        if (receivedBytes) {
            const QByteArrayView bytes = store_.Bytes(line);
            if (store_.IsReceived(line))
                ok = file.write(bytes.data(), bytes.size()) == bytes.size();
        } else {
            const QByteArray text = BytesToDisplay(Shown(line).Text()).toUtf8() + '\n';
            ok = file.write(text) == text.size();
        }
    }
    ok = ok && file.commit();
    if (!ok)
        ui::Current().ShowError(
            QStringLiteral("Cannot save the log to %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return ok;
}

}  // namespace terminal
