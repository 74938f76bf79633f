// Uniform random integers for the game (pack draws, match events, rewards).
// One process-wide source whose seed can be injected (--seed, tests), so a
// run can be replayed exactly.
#pragma once

#include <cstdint>
#include <random>

namespace tavrin {

class Random {
public:
    explicit Random(std::uint64_t seed = 0x7A5E1u) : engine_(seed) {}

    void seed(std::uint64_t seed) { engine_.seed(seed); }

    // A uniform integer in [minInclusive, maxExclusive); minInclusive when the
    // range is empty.
    int range(int minInclusive, int maxExclusive);

    // A uniform number in [0, 1).
    double unit();

    // The process-wide source.
    static Random& global();

private:
    std::mt19937_64 engine_;
};

} // namespace tavrin
