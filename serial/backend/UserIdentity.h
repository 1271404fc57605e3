#pragma once
// Who this program runs as: the settings store trusts only a directory that
// belongs to it.
#include <QFileInfo>

namespace serial::backend {

// True when `file` belongs to the user this program runs as.
bool OwnedByCurrentUser(const QFileInfo& file);

}  // namespace serial::backend
