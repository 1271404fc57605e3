#pragma once
// A broken property ends the run like a crash, so libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline void Require(bool holds, const char* property)
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

}  // namespace fuzz
