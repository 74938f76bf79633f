// Name parts for made-up players, towns and clubs, grouped by naming
// culture, and the nations (real country names) that use each culture.
// Player names are built from a first name and a surname put together from
// two parts, so no name is taken from a real person.
#pragma once

#include <string>
#include <vector>

#include "Rng.h"

namespace tavrin::content {

struct Culture {
    std::vector<std::string> first;
    std::vector<std::string> surnameStart, surnameEnd;
    std::vector<std::string> townStart, townEnd;
    std::vector<std::string> clubBefore;  // "Real" + town
    std::vector<std::string> clubAfter;   // town + "United"
};

struct NationSeed {
    const char* name;
    int culture;
    int weight;  // share of the world's players
};

const std::vector<Culture>& cultures();
// The nations after the neutral first row, in table order.
const std::vector<NationSeed>& nationSeeds();

std::string makeSurname(const Culture& c, Rng& rng);
std::string makeTown(const Culture& c, Rng& rng);
std::string makeClubName(const Culture& c, Rng& rng);

} // namespace tavrin::content
