#pragma once
// The command line of zorvalt-devsim: where to publish the device, and which
// personality to play.
#include "tools/devsim/Device.h"

#include <QCoreApplication>
#include <QString>
#include <memory>

namespace devsim {

struct Invocation {
    QString portsDir;
    QString comName;  // empty: the first free COMn
    ExistingEntry existingEntry = ExistingEntry::Refuse;
    std::unique_ptr<Personality> personality;
};

// Parses the application's arguments; prints help or an error and exits on
// --help, --version or a bad command line.
Invocation ParseCommandLine(const QCoreApplication& app);

}  // namespace devsim
