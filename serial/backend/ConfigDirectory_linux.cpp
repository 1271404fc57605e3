#include "serial/backend/ConfigDirectory.h"

#include <QDir>

namespace serial::backend {

// $XDG_CONFIG_HOME, else ~/.config, as the desktop's base directories say.
QString ConfigDirectory()
{
    QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/zorvalt");
}

}  // namespace serial::backend
