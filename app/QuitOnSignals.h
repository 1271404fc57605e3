#pragma once
// A logout (SIGHUP), `kill` (SIGTERM) or Ctrl-C (SIGINT) ends the program as
// "Koniec" does: the event loop ends, the forms close their ports and the
// lines get their settings from before back. The signal handler only writes
// a byte to a pipe; the rest runs on the GUI thread. A second signal while
// the program is ending ends it at once.
#include <QObject>

class QSocketNotifier;

namespace app {

class QuitOnSignals : public QObject {
public:
    explicit QuitOnSignals(QObject* parent = nullptr);
    ~QuitOnSignals() override;  // the signals are handled as before again

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace app
