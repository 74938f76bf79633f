// The odds a pack states against what the club drew from it, as the pack
// history's odds tab shows them: for one kind of pack (one pack id with one
// odds text) each draw group and each quality with its stated chance of a
// slot, the cards of it drawn out of all counted cards, and the 95% range
// that share leaves for the true chance (the Wilson score interval). A
// stated chance inside the range agrees with what was drawn. The card a
// pack's guarantee put in is not counted (it does not follow the odds).
#pragma once

#include "data/PackHistory.h"
#include "data/Records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::collection {

// Fewer counted cards than this and nothing is judged: a plain sentence says
// more packs are needed.
inline constexpr std::int64_t kMinCardsToJudge = 30;

struct Range {
    double low = 0.0;
    double high = 1.0;
};

// The 95% Wilson score interval of k successes in n trials, within 0..1;
// 0..1 when n is 0 (nothing is known). k is clamped into 0..n.
Range wilson95(std::int64_t k, std::int64_t n);

enum class Verdict { TooFew, AsStated, MoreThanStated, LessThanStated };

struct OddsLine {
    std::string key;   // draw group "0".."3" or quality code
    std::string label; // group: its qualities' names; quality: its name
    double stated = 0.0;
    std::int64_t drawn = 0;
    std::int64_t of = 0;
    double share() const { return of > 0 ? static_cast<double>(drawn) / of : 0.0; }
    Range range;
    Verdict verdict = Verdict::TooFew;
};

struct PackOdds {
    std::string packId;
    std::string odds;
    std::int64_t packs = 0;
    std::int64_t walkouts = 0;
    std::int64_t cards = 0; // counted cards
    bool enough = false;    // cards >= kMinCardsToJudge
    bool oddsReadable = true;
    std::vector<OddsLine> groups;    // groups 0, 3, 2, 1 with a stated chance or drawn cards
    std::vector<OddsLine> qualities; // qualities in table order, likewise
};

// The comparison for one tally over the current quality rows. A group's
// stated chance comes from the odds text; a quality's is its group's shared
// evenly by the group's qualities, as the draw picks them. A malformed odds
// text states nothing (every stated chance 0, oddsReadable false).
PackOdds packOdds(const data::PackTally& tally, const data::RecordList& qualities);

} // namespace tavrin::collection
