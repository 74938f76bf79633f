// Builds the shipped catalogue from a seed: nations, leagues, clubs, card
// qualities, every player card, packs priced against their contents,
// formations, challenges proven by witness squads, and opponent squads. The
// same seed always gives the same catalogue.
#pragma once

#include <cstdint>

#include "Catalogue.h"

namespace tavrin::content {

// The packaged catalogue, stamped with `version`.
Catalogue buildCatalogue(std::uint64_t seed, int version);

// The newer catalogue for the update server: `base` with a new week of
// in-form cards, a few new special cards, some re-rated cards and one more
// pack. Cards that witnesses or opponents use are left as they are, so every
// challenge and opponent stays valid.
Catalogue buildUpdate(const Catalogue& base, std::uint64_t seed, int version);

// Coin value of a card of quality `q` rated `rating`; grows steeply.
long long cardValue(const std::string& q, int rating);

// The shipped formations: slots in pitch units (x -380..380 from left to
// right, y -560 at the own goal up to about 380 in attack), goalkeeper first,
// and links between neighbouring slots.
std::vector<Formation> makeFormations();

} // namespace tavrin::content
