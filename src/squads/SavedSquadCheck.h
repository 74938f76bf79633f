// A saved squad read against the club as it is now. A squad keeps the keys
// of its cards when it is saved; a card traded, sold or handed in for a
// challenge since then is no longer the club's to play. Every screen that
// reads a saved squad (the saved squads list, the match set-up, the match)
// asks here instead of trusting the overall stored with it.
#pragma once

#include "data/PlayerRecord.h"
#include "data/Records.h"
#include "data/SquadRecord.h"
#include "squads/SquadRules.h"

#include <vector>

namespace tavrin::squads {

struct SavedSquadState {
    // The overall saved with the squad while the club holds every card it
    // names; else rating + chemistry of the cards still held, in the squad's
    // formation (0 for a formation the catalogue lacks).
    int overall = 0;
    int filled = 0;           // slots that name a card
    std::vector<int> missing; // slots 0..10 whose card the club no longer holds
    // Eleven named cards, every one still in the club.
    bool complete() const { return filled == kSlots && missing.empty(); }
};

// `club`: the club's cards by player key (clubCards()); `formations`: the
// catalogue's formations.
SavedSquadState checkSavedSquad(const data::SquadRecord& squad, const data::PlayerMap& club,
                                const data::RecordMap& formations);

// Every card of the club by player key, read from saved20.db. Throws what
// the database throws.
data::PlayerMap clubCards();

} // namespace tavrin::squads
