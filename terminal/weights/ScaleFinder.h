#pragma once
// "Find scale": listens on the usual ports, on a thread of its own, for a
// scale that streams its weight, and offers to put the settings found on the
// terminal's port. It writes nothing to any port and stores nothing; the
// port the terminal holds open is skipped as any busy one is.
#include "probes/ListeningSearch.h"
#include "serial/ComPort.h"

#include <QGroupBox>
#include <QPointer>
#include <optional>
#include <thread>

class QLabel;
class QPushButton;

namespace terminal {

class ScaleFinder : public QGroupBox {
    Q_OBJECT
public:
    // `port` may go before the finder does.
    explicit ScaleFinder(serial::TComPort* port, QWidget* parent = nullptr);

    // Calls off a search under way; the button comes back when it has ended.
    void Cancel();
    bool Searching() const { return search_.joinable(); }

    // "Find scale", "Cancel" while it searches.
    QPushButton* FindButton() const { return find_; }
    // Shown once a scale is found.
    QPushButton* UseButton() const { return use_; }
    QString StatusText() const;

protected:
    // Closed, the window stops the search; minimised, it lets it run.
    void hideEvent(QHideEvent* event) override;

private:
    void Start();
    void ShowProgress(const QString& text);
    void Finished(const probes::ListenOutcome& outcome);
    QString NothingFoundText(const probes::ListenOutcome& outcome) const;
    void UseFound();

    QPointer<serial::TComPort> port_;
    QPushButton* find_;
    QPushButton* use_;
    QLabel* status_;
    std::optional<probes::StreamFound> found_;
    // The terminal's port, where it was open and among the ports searched.
    QString skippedOwnPort_;
    // Last, so that going it calls off a search under way and waits for it
    // (called off, it ends within one read of its ports) before the rest goes.
    std::jthread search_;
};

}  // namespace terminal
