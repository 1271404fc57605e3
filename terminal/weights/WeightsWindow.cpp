/*
 * Turns the data received on the port into readings and shows them. Received passes each chunk
 * through the decoder into the session and refreshes the digits at once, while a single-shot timer
 * gathers the slower work on labels, statistics and plot. The subscription lasts from showEvent to
 * hideEvent, and its callback holds a bare pointer to the window, so it must end before the window
 * does. Choosing a format replaces the decoder but leaves the session and its history in place.
 */
#include "terminal/weights/WeightsWindow.h"

#include "terminal/weights/RequestSender.h"
#include "terminal/weights/ScaleFinder.h"
#include "terminal/weights/StatisticsView.h"
#include "terminal/weights/TrendPlot.h"
#include "terminal/weights/WeightReadout.h"
#include "ui/Services.h"
#include "weights/PortReadings.h"
#include "weights/session/ReadingsCsv.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace terminal {
namespace {

using weights::FormatId;

// In the order of the format list, where "Recognise" takes entry 0: entry n stands for kFormats[n
// - 1], which PinFormat relies on.
constexpr FormatId kFormats[] = {FormatId::StatusWord, FormatId::CommaStatus, FormatId::BalanceReply,
                                 FormatId::PlainNumber};

// One choice of plot span. The length is stored as the list entry's item data, so the handler does
// not depend on the entry's position.
struct Span {
    const char* caption;
    qint64 ms;
};
const Span kSpans[] = {{"Last minute", 60'000}, {"Last 5 minutes", 300'000}, {"Last 15 minutes", 900'000},
                       {"Last hour", 3'600'000}, {"Whole session", 0}};

}  // namespace

// session_ is declared before plot_, so it is already constructed when its history is handed to
// the plot.
WeightsWindow::WeightsWindow(serial::TComPort* port, QWidget* parent)
    : QWidget(parent, Qt::Window),
      port_(port),
      readout_(new WeightReadout(this)),
      format_(new QLabel(this)),
      failed_(new QLabel(this)),
      formatChoice_(new QComboBox(this)),
      hold_(new QSpinBox(this)),
      statistics_(new StatisticsView(this)),
      spanChoice_(new QComboBox(this)),
      copy_(new QPushButton(QStringLiteral("Copy"), this)),
      save_(new QPushButton(QStringLiteral(u"Save Readings\u2026"), this)),
      plot_(new TrendPlot(session_.History(), this)),
      sender_(new RequestSender(this)),
      finder_(new ScaleFinder(port, this)),
      rateClock_(new QTimer(this)),
      figuresDue_(new QTimer(this))
{
    setObjectName(QStringLiteral("Weights"));
    setWindowTitle(QStringLiteral("Weights - %1").arg(ui::ApplicationTitle()));

    formatChoice_->addItem(QStringLiteral("Recognise"));
    for (FormatId format : kFormats)
        formatChoice_->addItem(weights::FormatName(format));
    formatChoice_->setAccessibleName(QStringLiteral("Format"));
    hold_->setRange(100, 60000);
    hold_->setSingleStep(100);
    hold_->setSuffix(QStringLiteral(" ms"));
    // Set before valueChanged is connected, so showing the default does not call SetHoldMs.
    hold_->setValue(int(weights::StabilityJudge::kDefaultHoldMs));
    hold_->setAccessibleName(QStringLiteral("Judged stable after"));
    hold_->setToolTip(QStringLiteral("Where the scale does not say whether it is stable, a reading counts as stable "
                                     "once the readings stayed within one step of the last digit this long."));
    for (const Span& span : kSpans)
        spanChoice_->addItem(QLatin1String(span.caption), span.ms);
    // Entry 1 is "Last 5 minutes", 300000 ms; putting a span in front of it in kSpans would change
    // the initial choice.
    spanChoice_->setCurrentIndex(1);
    spanChoice_->setAccessibleName(QStringLiteral("Plot span"));

    auto* settings = new QGridLayout;
    settings->addWidget(new QLabel(QStringLiteral("Format:"), this), 0, 0);
    settings->addWidget(formatChoice_, 0, 1);
    settings->addWidget(format_, 0, 2);
    settings->addWidget(new QLabel(QStringLiteral("Judged stable after:"), this), 1, 0);
    settings->addWidget(hold_, 1, 1);
    settings->addWidget(failed_, 1, 2);
    settings->setColumnStretch(2, 1);

    auto* plotBar = new QHBoxLayout;
    plotBar->addWidget(new QLabel(QStringLiteral("Plot:"), this));
    plotBar->addWidget(spanChoice_);
    plotBar->addStretch(1);
    plotBar->addWidget(copy_);
    plotBar->addWidget(save_);

    auto* column = new QVBoxLayout(this);
    column->addWidget(readout_);
    column->addLayout(settings);
    column->addWidget(statistics_);
    column->addLayout(plotBar);
    column->addWidget(plot_, 1);
    column->addWidget(sender_);
    column->addWidget(finder_);

    connect(formatChoice_, &QComboBox::currentIndexChanged, this, &WeightsWindow::PinFormat);
    connect(hold_, &QSpinBox::valueChanged, this, [this](int ms) { session_.Judge().SetHoldMs(ms); });
    connect(statistics_->ResetButton(), &QPushButton::clicked, this, [this] {
        session_.ResetStatistics();
        statistics_->Show(session_.Statistics());
    });
    connect(spanChoice_, &QComboBox::currentIndexChanged, this,
            [this](int index) { plot_->SetSpanMs(spanChoice_->itemData(index).toLongLong()); });
    connect(copy_, &QPushButton::clicked, this, &WeightsWindow::CopyValue);
    connect(save_, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Readings"),
                                                          QStringLiteral("readings.csv"),
                                                          QStringLiteral("CSV files (*.csv);;All files (*)"));
        // The path is empty when the user cancels the dialog.
        if (!path.isEmpty())
            SaveTo(path);
    });
    connect(sender_, &RequestSender::Send, this, &WeightsWindow::SendRequest);
    rateClock_->setInterval(1000);  // the rate falls to none when the scale falls silent
    connect(rateClock_, &QTimer::timeout, this, &WeightsWindow::ShowRate);
    figuresDue_->setSingleShot(true);
    figuresDue_->setInterval(500);
    connect(figuresDue_, &QTimer::timeout, this, &WeightsWindow::ShowFigures);
    // Fills the labels and leaves Copy and Save disabled until there is a reading to act on.
    ShowState();
    resize(720, 760);
}

// Destroying a window that is still shown does not reach this class's hideEvent, so the callback
// is removed here.
WeightsWindow::~WeightsWindow() { Unsubscribe(); }

void WeightsWindow::showEvent(QShowEvent* event)
{
    // Show events can also come from the window system, as when a minimised window is restored.
    // The check keeps a single subscription; a second one would feed every chunk to the decoder
    // twice.
    if (port_ && subscription_ == 0)
        subscription_ = port_->SubscribeReceived([this](const serial::ReceivedChunk& chunk) { Received(chunk); });
    rateClock_->start();
    QWidget::showEvent(event);
}

void WeightsWindow::hideEvent(QHideEvent* event)
{
    Unsubscribe();
    rateClock_->stop();
    sender_->StopRepeating();  // requests go out only while the user watches them
    QWidget::hideEvent(event);
}

// Can be called repeatedly, as when the window is hidden and then destroyed. If the port went
// first, port_ is null and only the id is cleared.
void WeightsWindow::Unsubscribe()
{
    if (port_ && subscription_ != 0)
        port_->UnsubscribeReceived(subscription_);
    subscription_ = 0;
}

// A chunk without a finished reading still goes on if it changed the failure counts. They are
// compared with the counts last displayed, so a failed frame also gets its refresh.
void WeightsWindow::Received(const serial::ReceivedChunk& chunk)
{
    decoded_.clear();
    weights::FeedChunk(decoder_, chunk, decoded_);
    // Most reads end inside a frame: nothing new to show.
    if (decoded_.empty() && decoder_.Counts() == shownCounts_)
        return;
    for (const weights::Reading& reading : decoded_)
        session_.Take(reading);
    // The digits follow every reading; the figures and the plot, a few
    // times a second.
    ShowReading();
    // Started only when idle, since a restart on each chunk would put the refresh off for as long
    // as data keeps coming. With chunks at 0, 100, 200, 300 and 400 ms, one refresh at about 500
    // ms covers all five.
    if (!figuresDue_->isActive())
        figuresDue_->start();
}

// Goes past the decoder, so the format and the failure counts stay as they are, and refreshes
// everything at once instead of waiting for the timer.
void WeightsWindow::Take(const std::vector<weights::Reading>& readings)
{
    for (const weights::Reading& reading : readings)
        session_.Take(reading);
    ShowState();
}

void WeightsWindow::ShowState()
{
    ShowReading();
    ShowFigures();
}

void WeightsWindow::ShowReading()
{
    readout_->Show(session_.Latest(), session_.LatestStatus());
    // A reading may carry no value, so having a latest reading is not enough to enable Copy.
    copy_->setEnabled(session_.Latest() && session_.Latest()->value);
    save_->setEnabled(session_.History().Count() > 0);
}

void WeightsWindow::ShowFigures()
{
    // This refresh covers whatever a pending one would have shown, so the timer is stopped first.
    figuresDue_->stop();
    format_->setText(FormatText());
    failed_->setText(FailedText());
    // Stored together with the label's text, so that Received compares new counts with what the
    // user sees.
    shownCounts_ = decoder_.Counts();
    statistics_->Show(session_.Statistics());
    plot_->update();
}

void WeightsWindow::ShowRate() { format_->setText(FormatText()); }

QString WeightsWindow::FormatText() const
{
    const std::optional<FormatId> format = decoder_.Format();
    const QString name = format ? weights::FormatName(*format) : QStringLiteral("not recognised yet");
    const double rate = session_.Rate().PerSecond(QDateTime::currentMSecsSinceEpoch());
    return QStringLiteral("%1, %2 readings/s").arg(name, QString::number(rate, 'f', 1));
}

QString WeightsWindow::FailedText() const
{
    const weights::DecoderCounts& counts = decoder_.Counts();
    return QStringLiteral("Failed frames: %1 checksum, %2 structure, %3 overlong, %4 unrecognised")
        .arg(counts.badChecksum)
        .arg(counts.badStructure)
        .arg(counts.overlong)
        .arg(counts.unrecognised);
}

// Entry 0 gives a decoder that recognises the format itself; entry 2, for example, pins
// kFormats[1], CommaStatus. The new decoder knows nothing of a frame the old one had begun, and
// its own counts replace the old ones on screen. Readings already taken stay in the session.
void WeightsWindow::PinFormat(int index)
{
    decoder_ = weights::WeightDecoder(index > 0 ? std::optional<FormatId>(kFormats[index - 1]) : std::nullopt);
    ShowState();
}

void WeightsWindow::SendRequest(const QByteArray& request)
{
    bool sent = false;
    ui::RunHandler([&] {
        // This return leaves only the lambda. A port that is gone and a write that throws both
        // leave sent false, which ends the repeating below.
        if (!port_)
            return;
        port_->WriteText(request);
        sent = true;
    });
    if (!sent)
        sender_->StopRepeating();  // one error box, not one every interval
}

void WeightsWindow::CopyValue()
{
    // Checked here as well as for the button, because the method is public and can be called while
    // Copy is disabled.
    const std::optional<weights::Reading>& latest = session_.Latest();
    if (latest && latest->value)
        QApplication::clipboard()->setText(latest->value->Text());
}

bool WeightsWindow::SaveTo(const QString& path)
{
    QString failure;
    if (weights::SaveReadingsCsv(session_.History(), path, &failure))
        return true;
    // Both texts go into one arg call, so a path that itself contains "%2" is not taken for the
    // place of the reason.
    ui::Current().ShowError(
        QStringLiteral("Cannot save the readings to %1: %2").arg(QDir::toNativeSeparators(path), failure));
    return false;
}

}  // namespace terminal
