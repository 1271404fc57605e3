#pragma once
// ser2net in the foreground for one test: its configuration written into a
// private directory, the pty modem-line stand-in preloaded, UUCP locking
// off; started, waited for until every port listens, killed at the end.
#include "tests/net/Ser2NetConfig.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace nettest {

class Ser2NetServer {
public:
    // Starts ser2net with `connections` and waits (at most 5 s) until all of
    // them listen. Error() is empty when it did.
    explicit Ser2NetServer(const std::vector<Ser2NetConnection>& connections);
    ~Ser2NetServer();
    Ser2NetServer(const Ser2NetServer&) = delete;
    Ser2NetServer& operator=(const Ser2NetServer&) = delete;

    QString Error() const { return error_; }
    // Ends ser2net at once (SIGKILL), as a server that dies or a cable cut.
    void Kill();

private:
    QTemporaryDir dir_;
    QProcess process_;
    QString error_;
};

}  // namespace nettest
