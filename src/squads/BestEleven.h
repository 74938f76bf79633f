// Best XI: fills the empty slots of a pitch from the club's cards to the
// highest score the search finds, keeping every card the player placed. The
// score is the overall (squad rating + squad chemistry) less what each card
// out of position costs (bestElevenScore): chemistry is capped at 100, so
// without that cost a well-linked full back at striker would count as much
// as a striker there. A pure search over SquadCards: the builder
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

// What a card costs the search's score by how it fits its slot: 10 for a
// position that does not fit (fit 0), 3 for a partial fit (fit 1).
inline constexpr int kMisfitCost = 10;
inline constexpr int kPartialFitCost = 3;
int misfitCost(int positionFit);

// The overall of the pitch less the misfit cost of every card on it.
int bestElevenScore(const Formation& formation, const Pitch& pitch);

struct BestElevenResult {
    // For each slot the index into `club` of the card to put there; -1 for
    // slots left as they were (placed cards, or nothing better found).
    std::array<int, kSlots> chosen;
    int before = 0; // overall of the placed cards alone
    int after = 0;  // overall with the chosen cards (== before when none)
    int scoreBefore = 0, scoreAfter = 0; // bestElevenScore of the same two
    long evaluations = 0;
    bool improved() const { return scoreAfter > scoreBefore; }
    BestElevenResult() { chosen.fill(-1); }
};

// `placed`: the cards on the pitch (nullptr for empty slots), kept in place.
// Club cards that are placed already (same key) or share a name with a
// placed card (ignoring ASCII case, as the chooser does) are left out, and no
// two chosen cards share a name. Cards with a malformed rating are skipped.
BestElevenResult bestEleven(const Formation& formation, const Pitch& placed, const std::vector<SquadCard>& club,
                            const BestElevenOptions& options = {});

} // namespace tavrin::squads
