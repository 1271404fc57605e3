#include "serial/backend/ConfigDirectory.h"

#include <QStandardPaths>

namespace serial::backend {

// Where Qt keeps configuration on this system.
QString ConfigDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/zorvalt");
}

}  // namespace serial::backend
