/*
 * Compares the file's owner id with the process's effective user id.
 */
#include "serial/backend/UserIdentity.h"

#include <unistd.h>

namespace serial::backend {

bool OwnedByCurrentUser(const QFileInfo& file) { return file.ownerId() == ::geteuid(); }

}  // namespace serial::backend
