// Costs of the pack screen: drawing a 12-card pack on the shipped catalogue
// (the open, the slot queries and the close of one screen creation; goal
// under 2 ms), and creating the "PackOpening" scene up to the closed pack
// (layout, the draw and the hidden best card; goal under 20 ms).
#include "cards/CardsSetup.h"
#include "data/DatabaseInstall.h"
#include "data/PreferenceKeys.h"
#include "data/dbAccess.h"
#include "packload/PackloadSetup.h"
#include "packs/PackDraw.h"
#include "packs/PacksSetup.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Random.h"
#include "platform/headless/Driver.h"
#include "platform/sdl/ParticleEffect.h"
#include "platform/services/Preferences.h"
#include "shell/ShellSetup.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace tavrin;

// Draws a pack of the shipped catalogue the way the screen does: one open of
// the card file for the whole pack.
void drawShipped(benchmark::State& state, const char* packId) {
    log::setEcho(false);
    const auto folder = paths::packaged();
    packs::RandomSource random = [](int lo, int hi) { return Random::global().range(lo, hi); };
    data::dbAccess info(folder, random);
    info.OpenDB("info20.db");
    data::PackRecord pack = info.selectSinglePack(packId);
    data::RecordList qualities = info.selectAllPlayerQualities();
    info.CloseDB();
    if (!data::has(pack, data::pack::Id)) {
        state.SkipWithError("no shipped catalogue (build tavrin_catalogue)");
        return;
    }
    packs::QualityGroups groups = packs::groupQualities(qualities);
    data::dbAccess players(folder, random);
    for (auto _ : state) {
        players.OpenDB("players20.db");
        packs::PackDraw d = packs::drawFromOpenCatalogue(players, pack, groups, random);
        players.CloseDB();
        if (!d.ok()) state.SkipWithError(d.error.c_str());
        benchmark::DoNotOptimize(d.cards.data());
    }
}

// Pack 8: twelve cards, no guarantee; pack 9: twelve with a rare gold 88.
void BM_DrawPack12(benchmark::State& state) { drawShipped(state, "8"); }
void BM_DrawPack12Guaranteed(benchmark::State& state) { drawShipped(state, "9"); }
BENCHMARK(BM_DrawPack12)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawPack12Guaranteed)->Unit(benchmark::kMicrosecond);

void BM_CreatePackOpeningScene(benchmark::State& state) {
    log::setEcho(false);
    auto dir = std::filesystem::temp_directory_path() / "tavrin-packs-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    registerMediaControllers();
    shell::registerControllers();
    cards::registerControllers();
    packs::registerControllers();
    packload::registerControllers(); // the save dialog on the opening screen
    DriverOptions o;
    o.dataDir = dir;
    o.seed = 1;
    Driver driver(o);
    data::installPackagedDatabases(paths::packaged(), dir, Preferences::global(), data::applicationVersion());
    data::prefs::clickedPack.set("1");
    for (auto _ : state) {
        driver.scene("PackOpening");
        benchmark::DoNotOptimize(driver.root().childCount());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CreatePackOpeningScene)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The part of a draw that is the file itself: one open and close of the
// shipped card file (its schema has a table per quality).
void BM_OpenCloseCardFile(benchmark::State& state) {
    tavrin::log::setEcho(false);
    tavrin::data::dbAccess players(tavrin::paths::packaged());
    for (auto _ : state) {
        players.OpenDB("players20.db");
        players.CloseDB();
    }
}
BENCHMARK(BM_OpenCloseCardFile)->Unit(benchmark::kMicrosecond);

} // namespace
