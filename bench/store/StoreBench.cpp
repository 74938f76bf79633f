// Costs of building the store and the saved packs screens on the shipped
// catalogue: creating "PackSelection" (every pack of the catalogue as a
// dressed button in its list, plus a few owned packs; goal under 20 ms, one
// frame's hitch), and "PackLoad" with a full first page of ten saved packs.
#include "cards/CardsSetup.h"
#include "data/DatabaseInstall.h"
#include "data/dbAccess.h"
#include "packload/PackloadSetup.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/headless/Driver.h"
#include "platform/services/Preferences.h"
#include "rewards/RewardsSetup.h"
#include "shell/ShellSetup.h"
#include "store/StoreSetup.h"
#include "support/ShippedFolder.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace tavrin;

// A data folder with the shipped databases installed, a few owned packs and
// `savedPacks` saved packs of six club cards each.
struct ShippedGame : bench::ShippedFolder {
    explicit ShippedGame(int savedPacks)
        : ShippedFolder("tavrin-store-bench", Date::parse("2026-12-23")) {
        shell::registerControllers();
        cards::registerControllers();
        rewards::registerControllers();
        store::registerControllers();
        packload::registerControllers();
        data::dbAccess db(dir);
        db.OpenDB("saved20.db");
        for (const char* id : {"2", "5", "9"})
            db.insertOrUpdateMyPack(id, 3);
        db.CloseDB();
        db.OpenDB("players20.db");
        std::vector<data::PlayerRecord> cards;
        for (int i = 1; cards.size() < 6 && i < 400; ++i) {
            auto c = db.selectSinglePlayer(std::to_string(i) + ":gr");
            if (c)
                cards.push_back(*c);
        }
        db.CloseDB();
        db.OpenDB("saved20.db");
        std::vector<std::string> keys;
        for (const auto& c : cards) {
            db.InsertIntoPlayerSave(c);
            keys.push_back(data::playerKey(c));
        }
        for (int i = 0; i < savedPacks; ++i)
            db.InsertIntoPackSave("Pack " + std::to_string(i), keys, std::to_string(1000 * i), "3");
        db.CloseDB();
    }
};

void BM_CreatePackSelectionScene(benchmark::State& state) {
    ShippedGame game(0);
    for (auto _ : state) {
        game.driver->scene("PackSelection");
        benchmark::DoNotOptimize(game.driver->root().childCount());
    }
}
BENCHMARK(BM_CreatePackSelectionScene)->Unit(benchmark::kMillisecond);

void BM_CreatePackLoadScene(benchmark::State& state) {
    ShippedGame game(25);
    for (auto _ : state) {
        game.driver->scene("PackLoad");
        benchmark::DoNotOptimize(game.driver->root().childCount());
    }
}
BENCHMARK(BM_CreatePackLoadScene)->Unit(benchmark::kMillisecond);

} // namespace
