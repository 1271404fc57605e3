// "Save Log…": the lines as shown, or the bytes received, to a file. The
// save goes in steps between turns of the event loop, with its progress
// shown once it takes a while and a way to give it up.
#include "log/LogSave.h"
#include "terminal/LogMemo.h"
#include "ui/Services.h"

#include <QDir>
#include <QFileDialog>
#include <QProgressDialog>
#include <QTimer>

namespace terminal {
namespace {

const QString kTextFilter = QStringLiteral("Text as shown (*.txt)");
const QString kBytesFilter = QStringLiteral("Received bytes (*.bin)");
constexpr int kProgressSteps = 1000;
constexpr int kProgressAfterMs = 500;  // a save shorter than that shows none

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
    if (path.isEmpty())
        return;
    FinishSaving();  // one save at a time
    save_ = std::make_unique<logdoc::LogSave>(*log_, path, filter == kBytesFilter);
    savePath_ = path;
    StepSaving();
}

bool TLogMemo::SaveTo(const QString& path, bool receivedBytes)
{
    logdoc::LogSave save(*log_, path, receivedBytes);
    save.Step(-1);
    return ShowSaved(save, path);
}

bool TLogMemo::Saving() const { return bool(save_); }

bool TLogMemo::ShowSaved(const logdoc::LogSave& save, const QString& path)
{
    if (save.Saved())
        return true;
    ui::Current().ShowError(
        QStringLiteral("Cannot save the log to %1: %2").arg(QDir::toNativeSeparators(path), save.Failure()));
    return false;
}

void TLogMemo::StepSaving()
{
    if (!save_->Step(kStepMs)) {
        if (!saveProgress_) {
            saveProgress_ = new QProgressDialog(QStringLiteral(u"Saving the log\u2026"), QStringLiteral("Cancel"), 0,
                                                kProgressSteps, this);
            saveProgress_->setWindowModality(Qt::WindowModal);
            saveProgress_->setMinimumDuration(kProgressAfterMs);
            saveProgress_->setAutoReset(false);
            // Given up, the save leaves any file there as it was.
            connect(saveProgress_, &QProgressDialog::canceled, this, [this] { EndSaving(); });
        }
        saveProgress_->setValue(int(save_->Progress() * kProgressSteps));
        return steps_->start();
    }
    const std::unique_ptr<logdoc::LogSave> save = std::move(save_);
    EndSaving();
    ShowSaved(*save, savePath_);
}

void TLogMemo::EndSaving()
{
    save_.reset();
    if (saveProgress_)
        saveProgress_->deleteLater();
    saveProgress_ = nullptr;
}

void TLogMemo::FinishSaving()
{
    if (!save_)
        return;
    save_->Step(-1);
    StepSaving();
}

void TLogMemo::StopSteps()
{
    // A search is in the log as it was: it goes. A save writes it out first.
    StopFinding();
    FinishSaving();
}

}  // namespace terminal
