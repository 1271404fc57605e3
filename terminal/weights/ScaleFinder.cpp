/*
 * Runs one search at a time on a worker thread and carries its news back to the GUI thread. Start
 * clears the last result and launches the thread; the thread touches no widget itself but queues
 * calls to ShowProgress and, at the end, to Finished. Finished joins the thread, and only that
 * join makes Searching false again, so until then the button means Cancel. What was found stays in
 * found_ until the next search, for UseFound to put on the port.
 */
#include "terminal/weights/ScaleFinder.h"

#include "probes/ListenTexts.h"
#include "probes/PortSettings.h"
#include "ui/Services.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <functional>

namespace terminal {
namespace {

const QString kFind = QStringLiteral("Find scale");
const QString kCancel = QStringLiteral("Cancel");

QString Ports(int count)
{
    return count == 1 ? QStringLiteral("1 port") : QStringLiteral("%1 ports").arg(count);
}

// Passes each setting tried to the finder on the GUI thread.
class ProgressToFinder final : public probes::ListenObserver {
public:
    explicit ProgressToFinder(std::function<void(const QString&)> show) : show_(std::move(show)) {}
    void Listening(const QString& port, int baud, const probes::CharacterFormat& format) override
    {
        show_(probes::ListeningText(port, baud, format));
    }

private:
    std::function<void(const QString&)> show_;
};

}  // namespace

ScaleFinder::ScaleFinder(serial::TComPort* port, QWidget* parent)
    : QGroupBox(QStringLiteral("Scale search"), parent),
      port_(port),
      find_(new QPushButton(kFind, this)),
      use_(new QPushButton(QStringLiteral("Use these settings"), this)),
      status_(new QLabel(QStringLiteral("Listens on COM1 to COM16 for a scale that sends its weight by itself; "
                                        "writes nothing."),
                         this))
{
    use_->setToolTip(QStringLiteral("Sets the terminal's port to the port, rate and format found; Store keeps them."));
    use_->hide();
    status_->setAccessibleName(QStringLiteral("Scale search"));
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for a result of two lines, so that the window does not jump.
    status_->setMinimumHeight(2 * status_->fontMetrics().lineSpacing());

    auto* row = new QHBoxLayout(this);
    row->addWidget(find_, 0, Qt::AlignTop);
    row->addWidget(status_, 1);
    row->addWidget(use_, 0, Qt::AlignTop);

    connect(find_, &QPushButton::clicked, this, [this] { Searching() ? Cancel() : Start(); });
    connect(use_, &QPushButton::clicked, this, &ScaleFinder::UseFound);
}

QString ScaleFinder::StatusText() const { return status_->text(); }

void ScaleFinder::hideEvent(QHideEvent* event)
{
    // A spontaneous event comes from the window system, as on minimising; one caused by hide() or
    // by a hidden parent does not count as spontaneous.
    if (!event->spontaneous())
        Cancel();
    QGroupBox::hideEvent(event);
}

void ScaleFinder::Start()
{
    const probes::ListenOptions options = probes::ListenOptions::Defaults();
    // Only an open port that is on the list counts: one outside it would not have been listened on
    // anyway, so the result must not name it as skipped.
    const bool ownPortSearched = port_ && port_->Connected() && std::ranges::count(options.ports, port_->Port()) > 0;
    skippedOwnPort_ = ownPortSearched ? port_->Port() : QString();
    // The old result goes before the new search starts, so UseFound cannot apply it in the
    // meantime.
    found_.reset();
    use_->hide();
    find_->setText(kCancel);
    status_->setText(QStringLiteral(u"Listening\u2026"));
    // Start runs only when no thread is joinable, so this assignment has no earlier search to wait
    // for. The options are captured by copy, as the local ones end with Start while the thread
    // still reads them.
    search_ = std::jthread([this, options](std::stop_token stop) {
        ProgressToFinder progress([this](const QString& text) {
            // Queued, because widgets may be touched on the GUI thread only. The thread is joined
            // before the QObject part of the finder goes, so posting to it stays valid, and calls
            // still waiting are dropped with it.
            QMetaObject::invokeMethod(this, [this, text] { ShowProgress(text); }, Qt::QueuedConnection);
        });
        const probes::ListenOutcome outcome = probes::ListenForScale(options, progress, std::move(stop));
        QMetaObject::invokeMethod(this, [this, outcome] { Finished(outcome); }, Qt::QueuedConnection);
    });
}

void ScaleFinder::Cancel()
{
    // Hiding an idle finder also comes here. Without the first test it would disable the button,
    // with no Finished to come and enable it again.
    if (!Searching() || search_.get_stop_source().stop_requested())
        return;
    search_.request_stop();
    find_->setEnabled(false);
    status_->setText(QStringLiteral(u"Cancelling\u2026"));
}

void ScaleFinder::ShowProgress(const QString& text)
{
    // What was under way when the search was called off is news no more.
    if (Searching() && !search_.get_stop_source().stop_requested())
        status_->setText(text);
}

void ScaleFinder::Finished(const probes::ListenOutcome& outcome)
{
    const bool cancelled = search_.get_stop_source().stop_requested();
    // After this joinable() is false, so the next click starts a search. The wait is short, as the
    // thread has nothing left to do but return.
    search_.join();  // it has posted this as its last act
    find_->setText(kFind);
    find_->setEnabled(true);
    found_ = outcome.found;
    if (cancelled)
        status_->setText(QStringLiteral("Search cancelled."));
    else if (found_)
        status_->setText(probes::FoundText(*found_));
    else
        status_->setText(NothingFoundText(outcome));
    use_->setVisible(found_.has_value());
    // With the port gone the button still shows beside the result but cannot be pressed.
    use_->setEnabled(!port_.isNull());
}

QString ScaleFinder::NothingFoundText(const probes::ListenOutcome& outcome) const
{
    // With three ports listened on and one busy this reads "No scale found: listened on 3 ports,
    // skipped 1 port in use."
    QString text = QStringLiteral("No scale found: listened on %1").arg(Ports(outcome.portsListened));
    if (outcome.portsBusy > 0)
        text += QStringLiteral(", skipped %1 in use").arg(Ports(outcome.portsBusy));
    text += QLatin1Char('.');
    if (!skippedOwnPort_.isEmpty())
        text += QStringLiteral(" %1 is open in the terminal, so it was skipped: close it to search it too.")
                    .arg(skippedOwnPort_);
    return text;
}

void ScaleFinder::UseFound()
{
    ui::RunHandler([this] {
        // Asked again here, since the port may have gone after Finished enabled the button.
        if (!port_ || !found_)
            return;
        // The line is set before anything is announced: if this throws, the text and the hiding
        // are not reached, and the button stays for another try.
        probes::SetLine(*port_, found_->port, found_->baud, found_->format);
        status_->setText(QStringLiteral("The terminal's port is now %1, %2 baud, %3.")
                             .arg(found_->port)
                             .arg(found_->baud)
                             .arg(found_->format.Name()));
        use_->hide();
    });
}

}  // namespace terminal
