#include "serial/backend/UserIdentity.h"

namespace serial::backend {

// Without the system's user ids, by the owner's name: the login name the
// environment gives, which must be there to count.
bool OwnedByCurrentUser(const QFileInfo& file)
{
    const QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    return !user.isEmpty() && file.owner() == user;
}

}  // namespace serial::backend
