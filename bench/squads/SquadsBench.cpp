// Costs of the squad rules: the squad update (line pass, rating and
// chemistry) of a full squad on the shipped 4-4-2 layout, run after every
// change of a squad on each squad screen (goal under 50 us).
#include "squads/SquadRules.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tavrin;
using namespace tavrin::squads;

data::Record formation442() {
    return {"4-4-2",         "0:-560:GK",   "-330:-320:LB", "-115:-360:CB", "115:-360:CB", "330:-320:RB",
            "-330:-20:LM",   "-115:-60:CM", "115:-60:CM",   "330:-20:RM",   "-120:330:ST", "120:330:ST",
            "0:1/0:2/0:3/0:4/1:2/2:3/3:4/1:5/2:6/3:7/4:8/5:6/6:7/7:8/5:9/6:9/7:10/8:10/9:10"};
}

void BM_SquadUpdateFullSquad(benchmark::State& state) {
    Formation f = *parseFormation(formation442());
    const char* positions[] = {"GK", "LB", "CB", "CB", "RWB", "LW", "CDM", "CM", "RM", "CF", "ST"};
    std::vector<SquadCard> cards;
    for (int i = 0; i < kSlots; ++i) {
        SquadCard c;
        c.key = std::to_string(100 + i) + ":gr";
        c.quality = i == 4 ? "ic" : "gr";
        c.rating = 70 + i * 2;
        c.position = positions[i];
        c.nation = "Nation" + std::to_string(i % 3);
        c.club = "Club" + std::to_string(i % 4);
        c.league = "League" + std::to_string(i % 2);
        cards.push_back(std::move(c));
    }
    Pitch pitch{};
    for (int i = 0; i < kSlots; ++i)
        pitch[static_cast<std::size_t>(i)] = &cards[static_cast<std::size_t>(i)];
    for (auto _ : state) {
        SquadUpdate u = squadUpdate(f, pitch);
        benchmark::DoNotOptimize(u.chemistry);
        benchmark::DoNotOptimize(u.rating);
    }
}
BENCHMARK(BM_SquadUpdateFullSquad)->Unit(benchmark::kMicrosecond);

} // namespace
