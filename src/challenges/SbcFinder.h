// "Find a solution": fills a challenge's open slots from the club so that
// every objective is met, keeping the cards already placed, using only spare
// copies (never a club's last copy of a player, as the challenge chooser),
// the cards worth least first, each where its position fits when it can.
//
// The search is a depth-first search over the open slots with pruning:
//   - the club is first narrowed to the cards that can matter (those that
//     count toward an objective's target or a focus group, the best rated,
//     and the cheapest), at most one card per player name, none whose name
//     is already on the pitch;
//   - at each slot the candidates are ordered by how much they help the
//     objectives still unmet (targets, new leagues/nations/clubs, the focus
//     group, position fit and links for chemistry, rating when a rating is
//     wanted) and then by cost, and only the first few are tried;
//   - a branch ends as soon as a count can no longer reach its minimum,
//     passes its maximum, or the rating cannot reach its minimum even with
//     the best rated cards in every remaining slot;
//   - for "same league/nation/club" and chemistry objectives the search runs
//     once per focus group (the groups with the most cards), so a squad of
//     one club or one nation is built on purpose.
// A fixed budget of search steps bounds the work; every complete squad is judged
// by the same rules as the screen (SbcRules.h).
//
// When nothing is found the result names the objective that failed: a count
// the club cannot reach at all ("needs 3 more"), else the first objective
// the best squad found still missed.
#pragma once

#include "challenges/SbcRules.h"
#include "data/PlayerRecord.h"
#include "data/Records.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace tavrin::challenges {

struct FinderResult {
    bool found = false;
    // Per slot: the index into the club list of the card to place, -1 for a
    // slot left as it is.
    std::array<int, kSlots> chosen{};
    // When not found: the failing objective (index into the objectives, -1
    // when the pitch has no open slot to fill), its measured value and how
    // many more players it needs (0 when it is not a count the club lacks).
    int failing = -1;
    int measured = 0;
    int missing = 0;
    std::int64_t nodes = 0; // steps of the search (partial and complete squads)
};

// `placed`: the cards on the pitch (kept); `open`: the slots that may be
// filled (empty, not locked). `club`: savedPlayers rows (COUNT and VALUE
// read from them).
FinderResult findSolution(const Challenge& challenge, const squads::Formation& formation, const SbcPitch& placed,
                          const std::array<bool, kSlots>& open, const data::PlayerList& club,
                          std::int64_t budget = 30000);

// A sentence for the player: "Players from: Premier North needs 3 more
// players" or "Squad rating: best 76, needs Min 80". `nameOf` gives an
// objective's display name; `labelOf` its comparison label.
std::string describeShortfall(const FinderResult& result, const Challenge& challenge,
                              const std::function<std::string(const Objective&)>& nameOf,
                              const std::function<std::string(const Objective&)>& labelOf);

} // namespace tavrin::challenges
