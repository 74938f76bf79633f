// The share of the catalogue a club holds, as the start scene's collection
// ring and the collection screen's summary both show it, so the two always
// agree: owned cards over catalogue cards.
#pragma once

namespace tavrin {

// The ring's fill, 0..1; 0 for an empty catalogue.
inline double collectionShare(int owned, int total) {
    if (total <= 0 || owned <= 0)
        return 0.0;
    return owned >= total ? 1.0 : static_cast<double>(owned) / total;
}

// The whole percent shown beside it, rounded down (a club is at 100% only
// once it holds every card).
inline int collectionPercent(int owned, int total) {
    if (total <= 0 || owned <= 0)
        return 0;
    if (owned >= total)
        return 100;
    return static_cast<int>(static_cast<long long>(owned) * 100 / total);
}

} // namespace tavrin
