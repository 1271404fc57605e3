#pragma once
// Milliseconds left until a deadline, as the system's waits take them, and
// what a write that met its deadline sent.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstddef>

namespace serial::backend {

// 0 once the deadline has passed; never more than a wait's int can hold.
inline int RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// What a write that ran out of time sent: what the driver took, less what
// still waited in its output queue (and is discarded).
inline std::size_t SentBeforeDeadline(std::size_t written, int stillQueued)
{
    return written - std::min<std::size_t>(written, static_cast<std::size_t>(std::max(stillQueued, 0)));
}

}  // namespace serial::backend
