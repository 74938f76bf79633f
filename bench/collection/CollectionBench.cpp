// Costs of the collection screen on the shipped catalogue with a club of
// 2,000 cards: the figures of the first page of nation entries (24 nation
// rows, a club count and a catalogue count over every quality table each;
// goal under 30 ms), and the same page built into the entry list as the tap
// on the nations tile does it.
#include "cards/CardsSetup.h"
#include "collection/CollectionCounts.h"
#include "collection/CollectionSetup.h"
#include "collection/playerCollectionsScript.h"
#include "data/DatabaseInstall.h"
#include "data/Schema.h"
#include "data/dbAccess.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/headless/Driver.h"
#include "platform/services/Preferences.h"
#include "shell/ShellSetup.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace tavrin;

// The shipped databases installed and 2,000 club cards spread over every
// quality (every n-th card of each table).
struct ShippedClub {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "tavrin-collection-bench";
    std::unique_ptr<Driver> driver;
    data::RecordList qualities, nations;

    ShippedClub() {
        log::setEcho(false);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        shell::registerControllers();
        cards::registerControllers();
        collection::registerControllers();
        DriverOptions o;
        o.dataDir = dir;
        o.seed = 1;
        driver = std::make_unique<Driver>(o);
        data::installPackagedDatabases(paths::packaged(), dir, Preferences::global(),
                                       data::applicationVersion());
        data::dbAccess db(dir);
        db.OpenDB(data::infoDb);
        qualities = db.selectAllPlayerQualities();
        nations = db.selectAllPlayerNations();
        db.CloseDB();
        db.OpenDB(data::playersDb);
        int total = db.getMaxPlayerCountAll(qualities);
        const int step = std::max(1, total / 2000);
        data::RecordList cards;
        for (const auto& q : qualities) {
            auto rows = db.query("SELECT * FROM " + data::quoteIdentifier(data::text(q, 0)));
            for (std::size_t i = 0; i < rows.size(); i += step)
                cards.push_back(rows[i]);
        }
        db.CloseDB();
        db.OpenDB(data::savedDb);
        data::Transaction tx(db.dbcon());
        for (std::size_t i = 0; i < cards.size() && i < 2000; ++i)
            db.InsertIntoPlayerSave(cards[i]);
        tx.commit();
        db.CloseDB();
    }
    ~ShippedClub() {
        driver.reset();
        std::filesystem::remove_all(dir);
    }
};

void BM_NationEntriesFirstPage(benchmark::State& state) {
    ShippedClub club;
    data::dbAccess db(club.dir);
    std::size_t n = 0;
    for (auto _ : state) {
        auto page = collection::nationEntries(db, club.qualities, club.nations, 0);
        n = page.size();
        benchmark::DoNotOptimize(page.data());
    }
    state.counters["entries"] = static_cast<double>(n);
}
BENCHMARK(BM_NationEntriesFirstPage)->Unit(benchmark::kMillisecond);

void BM_NationLevelBuilt(benchmark::State& state) {
    ShippedClub club;
    club.driver->scene("PlayerCollections");
    club.driver->advance(0.5);
    auto& script = club.driver->view("Screen").require<playerCollectionsScript>();
    for (auto _ : state) {
        script.categoryClick(2);
        state.PauseTiming();
        club.driver->advance(0.5);
        script.backToCategory();
        club.driver->advance(0.5);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NationLevelBuilt)->Unit(benchmark::kMillisecond);

} // namespace
