#pragma once
// A broken invariant in a fuzz target: name it, then abort, so libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>

namespace tessik::fuzz {

inline void require(bool holds, const char* invariant) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", invariant);
        std::abort();
    }
}

}  // namespace tessik::fuzz
