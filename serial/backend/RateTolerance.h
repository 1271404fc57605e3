#pragma once
// How far a driver or a server may round a rate before the line is not the
// one asked for. Standard library only, like the rest of the backend.

namespace serial::backend {

// Within 3 %: a UART's divisor gives no closer, and the far end still reads it.
inline bool RateAccepted(long long want, long long got)
{
    return got > 0 && (got - want) * 100 <= want * 3 && (want - got) * 100 <= want * 3;
}

}  // namespace serial::backend
