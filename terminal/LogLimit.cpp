#include "terminal/LogLimit.h"

#include <algorithm>
#include <unistd.h>

namespace terminal {

qint64 LogLimit::DefaultBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // Unknown: as on a small machine of today.
    const qint64 machine = pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : qint64(4) << 30;
    return std::max(machine / 4, kLeastBytes);
}

}  // namespace terminal
