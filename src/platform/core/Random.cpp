// Random implementation.
#include "platform/core/Random.h"

namespace tavrin {

// Draws integers and fractions from one seeded engine; an empty range returns early and leaves the
// engine's sequence as it was.
int Random::range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) {
        return minInclusive;
    }
    std::uniform_int_distribution<int> dist(minInclusive, maxExclusive - 1);
    return dist(engine_);
}

double Random::unit() {
    std::uniform_real_distribution<double> dist(0.0, 1.0);
    return dist(engine_);
}

Random& Random::global() {
    // Seeded from the system on first use.
    static Random random{std::random_device{}()};
    return random;
}

} // namespace tavrin
