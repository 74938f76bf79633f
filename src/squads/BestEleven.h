// Best XI: fills the empty slots of a pitch from the club's cards to the
// highest overall (squad rating + squad chemistry) the search finds, keeping
// every card the player placed. A pure search over SquadCards: the builder
// reads the club and places the answer.
//
// The search: the overall of a squad is computed on a compact copy of the
// cards (names, nations, clubs, leagues and positions turned into numbers)
// with the same rules as squadUpdate. Several greedy fills are made, one
// over the whole club and one for each of the strongest clubs, nations and
// leagues of the club (their cards first, so linked squads get a chance
// greedy alone would miss); the best few are then improved by replacing one
// card at a time and by swapping two filled slots until nothing improves or
// the evaluation budget is spent. The answer is checked with squadUpdate
// and is never below the overall the placed cards have alone.
#pragma once

#include "squads/SquadRules.h"

#include <array>
#include <vector>

namespace tavrin::squads {

struct BestElevenOptions {
    // Squads evaluated at most (about 0.1 us each); bounds the time on any
    // club whatever its size.
    long maxEvaluations = 1'500'000;
    // Strongest groups of each kind (club, nation, league) given a greedy
    // fill of their own.
    int groupStarts = 6;
    // Greedy fills improved by local search.
    int improvedStarts = 3;
};

struct BestElevenResult {
    // For each slot the index into `club` of the card to put there; -1 for
    // slots left as they were (placed cards, or nothing better found).
    std::array<int, kSlots> chosen;
    int before = 0; // overall of the placed cards alone
    int after = 0;  // overall with the chosen cards (== before when none)
    long evaluations = 0;
    bool improved() const { return after > before; }
    BestElevenResult() { chosen.fill(-1); }
};

// `placed`: the cards on the pitch (nullptr for empty slots), kept in place.
// Club cards that are placed already (same key) or share a name with a
// placed card (ignoring ASCII case, as the chooser does) are left out, and no
// two chosen cards share a name. Cards with a malformed rating are skipped.
BestElevenResult bestEleven(const Formation& formation, const Pitch& placed, const std::vector<SquadCard>& club,
                            const BestElevenOptions& options = {});

} // namespace tavrin::squads
