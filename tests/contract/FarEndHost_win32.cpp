// A Windows build cannot make pseudo-terminals: its far end is the native
// one scripts/test-wine starts, named by ZORVALT_FAR_END.
#include "tests/contract/FarEnd.h"

namespace contract {

std::uint16_t StartLocalFarEnd() { return 0; }

}  // namespace contract
