// The log's limit as the window shows and sets it.
#include "terminal/LogLimitBar.h"
#include "terminal/LogMemo.h"

#include <QAction>
#include <QInputDialog>
#include <algorithm>
#include <climits>

namespace terminal {

qint64 TLogMemo::MemoryBytes() const
{
    return log_->MemoryBytes() + rows_.MemoryBytes();
}

void TLogMemo::SetLimitBytes(qint64 bytes)
{
    limit_.SetBytes(bytes);
    // Reads the limit back from limit_, so the caption shows what is in force, in whole MiB
    // rounded down.
    limitAction_->setText(QStringLiteral(u"Log Limit (%1 MiB)\u2026").arg(limit_.Bytes() >> 20));
    ShowLimit();
}

QWidget* TLogMemo::LimitBar() const { return limitBar_; }

void TLogMemo::ShowLimit()
{
    // No bar is made until the limit is first reached; from then on Show must run on each call, as
    // it also hides the bar after a clear.
    if (!limitBar_) {
        if (!limit_.Reached())
            return;
        limitBar_ = new LogLimitBar(this);
        Dock(limitBar_, 0);
    }
    limitBar_->Show(limit_);
    PlaceBars();
}

void TLogMemo::AskLimit()
{
    bool ok = false;
    const int mebibytes = QInputDialog::getInt(
        this, QStringLiteral("Log Limit"),
        QStringLiteral("Received data the log keeps at most, in MiB.\n"
                       "Once full, it takes no more until \"Kasuj\" clears it."),
        int(std::min<qint64>(limit_.Bytes() >> 20, INT_MAX)), int(LogLimit::kLeastBytes >> 20), INT_MAX, 64, &ok);
    // Widened before the shift: 4096 MiB is 4294967296 bytes, more than an int holds.
    if (ok)
        SetLimitBytes(qint64(mebibytes) << 20);
}

}  // namespace terminal
