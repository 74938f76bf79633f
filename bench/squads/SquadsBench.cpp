// Costs of the squad screens: the squad update (line pass, rating and
// chemistry) of a full squad, as rules and on the builder's views (goal
// under 50 us); Best XI on a club of 5,000 cards (goal under 200 ms); the
// chooser's first page on a club of 2,000 (goal under 20 ms).
#include "cards/CardsSetup.h"
#include "data/DatabaseInstall.h"
#include "data/dbAccess.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/headless/Driver.h"
#include "platform/services/Preferences.h"
#include "shell/ShellSetup.h"
#include "support/ShippedFolder.h"
#include "squads/BestEleven.h"
#include "squads/SquadRules.h"
#include "squads/SquadsSetup.h"
#include "squads/playerChooserScript.h"
#include "squads/squadCreateScript.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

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

namespace {

// The shipped catalogue in a data folder of its own, with `clubCards` cards
// of the shipped players in the club, on the squad builder.
struct ShippedClub : bench::ShippedFolder {
    int clubSize = 0;

    explicit ShippedClub(int clubCards) : ShippedFolder("tavrin-squads-bench") {
        shell::registerControllers();
        cards::registerControllers();
        squads::registerControllers();
        data::dbAccess db(dir);
        db.OpenDB("saved20.db");
        db.query("ATTACH DATABASE ? AS p", {data::SqlValue((dir / "players20.db").string())});
        for (const char* q : {"gr", "gc", "sr", "sc", "br", "bc", "gi", "si", "ic", "im", "ts", "ty"}) {
            const std::string left = std::to_string(clubCards) + " - (SELECT count(*) FROM savedPlayers)";
            db.query("INSERT OR IGNORE INTO savedPlayers SELECT *, 1 FROM p." + std::string(q) +
                     " WHERE NAME NOT NULL LIMIT max(0, " + left + ")");
        }
        db.query("DETACH DATABASE p");
        clubSize = std::stoi(data::text(db.query("SELECT count(*) FROM savedPlayers")[0], 0));
        db.CloseDB();
        driver->scene("SquadCreate");
        driver->advance(0.5);
    }
    squadCreateScript& builder() { return driver->view("Screen").require<squadCreateScript>(); }
};

// Opening the chooser's first page on a club of 2,000 cards: the query and
// the twelve full cards it builds, one a frame (goal under 20 ms).
void BM_ChooserFirstPageClubOf2000(benchmark::State& state) {
    ShippedClub game(2000);
    playerChooserScript& chooser = game.builder().chooser();
    data::PlayerMap squad;
    chooser.showPanel(&game.driver->root(), squad, "ALL", 0.0);
    game.driver->advance(0.5);
    for (auto _ : state) {
        chooser.ShowFilteredSavedPlayer(0);
        while (chooser.loading())
            game.driver->frame();
        benchmark::DoNotOptimize(chooser.listContent().childCount());
    }
    state.counters["cards"] = chooser.listContent().childCount() - 1;
    state.counters["club"] = game.clubSize;
}
BENCHMARK(BM_ChooserFirstPageClubOf2000)->Unit(benchmark::kMillisecond);

// The squad update on the builder's views with eleven cards placed: the line
// pass, the cards' chemistry and both badges (goal under 50 us).
void BM_SquadUpdateOnThePitch(benchmark::State& state) {
    ShippedClub game(300);
    game.builder().bestElevenClick();
    game.driver->advance(0.2);
    for (auto _ : state) {
        game.builder().squadInfoUpdate();
        benchmark::DoNotOptimize(game.builder().lastUpdate().chemistry);
    }
    state.counters["placed"] = static_cast<double>(game.builder().currentPlayers.size());
}
BENCHMARK(BM_SquadUpdateOnThePitch)->Unit(benchmark::kMicrosecond);

// Best XI as the builder runs it: the whole club read from saved20.db, the
// search and the cards placed, on an empty pitch of a 5,000-card club.
void BM_BestElevenOnTheBuilderClubOf5000(benchmark::State& state) {
    ShippedClub game(5000);
    for (auto _ : state) {
        state.PauseTiming();
        game.builder().createFormation();
        state.ResumeTiming();
        game.builder().bestElevenClick();
        benchmark::DoNotOptimize(game.builder().lastUpdate().chemistry);
    }
    state.counters["club"] = game.clubSize;
    state.counters["overall"] = game.builder().lastUpdate().overall();
}
BENCHMARK(BM_BestElevenOnTheBuilderClubOf5000)->Unit(benchmark::kMillisecond);

} // namespace
