#pragma once
// Milliseconds left until a deadline, as the system's waits take them.
#include <algorithm>
#include <chrono>
#include <climits>

namespace serial::backend {

// 0 once the deadline has passed; never more than a wait's int can hold.
inline int RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

}  // namespace serial::backend
