#pragma once

#include <cstdio>
#include <cstdlib>

namespace tessmirel::fuzz {

// A wrong result is a finding like a crash: it stops the run with the reason on standard error.
inline void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

}  // namespace tessmirel::fuzz
