// Invariants checked in every build, the optimised ones the tests and the
// game run included (the standard assert is gone there with NDEBUG). A
// broken invariant means state is already wrong, so the process stops at
// once with the condition and where it failed, before that state reaches a
// club file or a peer.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace tavrin::detail {

[[noreturn]] inline void invariantFailed(const char* condition, const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s (%s)\n", file, line, what, condition);
    std::fflush(stderr);
    std::abort();
}

} // namespace tavrin::detail

// TAVRIN_ASSERT(condition, "what it means")
#define TAVRIN_ASSERT(condition, what)                                               \
    do {                                                                             \
        if (!(condition)) [[unlikely]]                                               \
            ::tavrin::detail::invariantFailed(#condition, what, __FILE__, __LINE__); \
    } while (false)
