// Costs of the match screens on the shipped catalogue: creating "SetupMatch"
// with every opponent of the catalogue (30) and 50 full saved squads (goal
// under 30 ms: the lists, the pitch with eleven cards and its badges), and
// planning one match.
#include "cards/CardsSetup.h"
#include "data/DatabaseInstall.h"
#include "data/dbAccess.h"
#include "matches/MatchRules.h"
#include "matches/MatchesSetup.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Random.h"
#include "platform/headless/Driver.h"
#include "platform/services/Preferences.h"
#include "rewards/RewardsSetup.h"
#include "shell/ShellSetup.h"
#include "support/ShippedFolder.h"
#include "squads/SquadsSetup.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace tavrin;

// The base class is constructed first, so dir already exists when the squads are written into it.
// The body finishes those writes before a benchmark loads a scene.
struct ShippedGame : bench::ShippedFolder {
    explicit ShippedGame(int savedSquads) : ShippedFolder("tavrin-matches-bench") {
        shell::registerControllers();
        cards::registerControllers();
        rewards::registerControllers();
        squads::registerControllers();
        matches::registerControllers();
        data::dbAccess db(dir);
        db.OpenDB("info20.db");
        data::SquadList opponents = db.selectAllPresavedSquads();
        db.CloseDB();
        // The opponents are already held in memory, so the same dbAccess can move on from
        // info20.db to the saved club.
        db.OpenDB("saved20.db");
        for (int i = 0; i < savedSquads; ++i) {
            // Wraps round when more squads are asked for than there are opponents: with 30
            // opponents, squad 30 copies opponent 0 again under its own name. The list must not be
            // empty if savedSquads is above 0.
            const auto& from = opponents[static_cast<std::size_t>(i) % opponents.size()];
            std::vector<std::string> keys;
            for (const std::string& key : from.players) keys.push_back(key);
            // The last two values vary with i, within 60 to 89 and 40 to 89: squad 31 gets "61"
            // and "71".
            db.InsertIntoSquadSave("Squad " + std::to_string(i), from.formation, keys,
                                   std::to_string(60 + i % 30), std::to_string(40 + i % 50));
        }
        db.CloseDB();
    }
};

void BM_CreateSetupMatchScene(benchmark::State& state) {
    // Built before the loop, so filling the club is not timed.
    ShippedGame game(50);
    for (auto _ : state) {
        game.driver->scene("SetupMatch");
        benchmark::DoNotOptimize(game.driver->root().childCount());
    }
}
BENCHMARK(BM_CreateSetupMatchScene)->Unit(benchmark::kMillisecond);

void BM_PlanMatch(benchmark::State& state) {
    // The fixed seed repeats the same rolls in every run, while the generator carries on between
    // iterations, so the time averages over differing rolls.
    Random random(3);
    auto roll = [&random](int lo, int hi) { return random.range(lo, hi); };
    for (auto _ : state) benchmark::DoNotOptimize(matches::planMatch(185, 186, roll).events.size());
}
BENCHMARK(BM_PlanMatch);

} // namespace
