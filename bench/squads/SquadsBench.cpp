// Costs of the squad rules: the squad update (line pass, rating and
// chemistry) of a full squad on the shipped 4-4-2 layout, run after every
// change of a squad on each squad screen (goal under 50 us).
#include "squads/BestEleven.h"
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

namespace {

// A club of `n` cards spread like the shipped catalogue: 17 positions, 62
// nations, 307 clubs in 17 leagues, ratings 50 to 95.
std::vector<SquadCard> club(int n) {
    static const char* positions[] = {"GK", "CB", "LB", "RB", "LWB", "RWB", "CDM", "CM", "CAM",
                                      "LM", "RM", "LW", "RW", "LF", "RF", "CF", "ST"};
    std::uint32_t x = 12345;
    auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    };
    std::vector<SquadCard> out;
    for (int i = 0; i < n; ++i) {
        SquadCard c;
        c.key = std::to_string(i) + ":gr";
        c.name = "Player " + std::to_string(next() % static_cast<std::uint32_t>(n));
        c.quality = next() % 50 == 0 ? "ic" : "gr";
        c.rating = 50 + static_cast<int>(next() % 46);
        c.position = positions[next() % 17];
        int clubId = static_cast<int>(next() % 307);
        c.club = "C" + std::to_string(clubId);
        c.league = "L" + std::to_string(clubId % 17);
        c.nation = "N" + std::to_string(next() % 62);
        out.push_back(std::move(c));
    }
    return out;
}

// Best XI on a club of 5,000 cards: an empty pitch, and one with five cards
// placed (goal under 200 ms).
void BM_BestElevenClubOf5000(benchmark::State& state) {
    Formation f = *parseFormation(formation442());
    std::vector<SquadCard> cards = club(5000);
    Pitch placed{};
    for (int i = 0; i < state.range(0); ++i)
        placed[static_cast<std::size_t>(i * 2)] = &cards[static_cast<std::size_t>(i)];
    long evaluations = 0;
    int gained = 0;
    for (auto _ : state) {
        BestElevenResult r = bestEleven(f, placed, cards);
        evaluations = r.evaluations;
        gained = r.after - r.before;
        benchmark::DoNotOptimize(r.after);
    }
    state.counters["evaluations"] = static_cast<double>(evaluations);
    state.counters["gained"] = gained;
}
BENCHMARK(BM_BestElevenClubOf5000)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond);

} // namespace
