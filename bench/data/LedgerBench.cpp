// The club ledger's costs on disk (the data folder on the machine's own file
// system, commits durable): a pack purchase as the store makes it (coins,
// owned pack, ledger and club log rows, commit) on a copy of the shipped
// club and catalogue, and the start-up ledger check on a club with 100,000
// ledger rows (open the file, read the balance, sum the ledger).
#include "data/ClubChange.h"
#include "data/ClubLedger.h"
#include "data/fixture/DataFixture.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

using namespace tavrin;
using namespace tavrin::data;
namespace fs = std::filesystem;

fs::path scratch(const char* what) {
    auto dir = fs::temp_directory_path() / (std::string("tavrin-ledger-bench-") + what + "-" +
                                            std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    return dir;
}

// A copy of the shipped club (build/assets, or $TAVRIN_ASSETS) with a
// balance that lasts the run.
const fs::path& shippedClub() {
    static const fs::path dir = [] {
        log::setEcho(false);
        fs::path d = scratch("buy");
        for (auto f : {infoDb, playersDb, savedDb})
            fs::copy_file(paths::packaged() / f, d / f, fs::copy_options::overwrite_existing);
        fixture::setClubBalance(d, kMaxBalance);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(shippedClub(), ec);
        });
        return d;
    }();
    return dir;
}

void BM_PackPurchase(benchmark::State& state) {
    dbAccess db(shippedClub());
    std::int64_t bought = 0;
    for (auto _ : state) {
        ClubChangeResult r = changeClub(db, [](dbAccess& club) {
            moveCoins(club.dbcon(), -2500, "pack bought", "pack 2 x1");
            club.insertOrUpdateMyPack("2", 1);
            logClubChange(club.dbcon(), "bought", "2", 1, 0);
        });
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        ++bought;
    }
    state.counters["packs"] = static_cast<double>(bought);
}
BENCHMARK(BM_PackPurchase)->Unit(benchmark::kMillisecond)->UseRealTime();

const fs::path& bigLedger() {
    static const fs::path dir = [] {
        log::setEcho(false);
        fs::path d = scratch("check");
        createDatabase(d / savedDb, savedDb);
        Connection saved(d / savedDb);
        Transaction tx(saved);
        for (int i = 0; i < 100000; ++i)
            moveCoins(saved, i % 3 == 2 ? -100 : 500, i % 3 == 2 ? "pack bought" : "reward",
                      i % 3 == 2 ? "pack 2 x1" : "co#500");
        tx.commit();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(bigLedger(), ec);
        });
        return d;
    }();
    return dir;
}

void BM_StartupLedgerCheck100k(benchmark::State& state) {
    const fs::path& dir = bigLedger();
    for (auto _ : state) {
        LedgerCheck c = checkLedgerAtStartup(dir);
        if (!c.ok() || c.rows != 100000) {
            state.SkipWithError("the ledger does not sum");
            break;
        }
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_StartupLedgerCheck100k)->Unit(benchmark::kMillisecond);

} // namespace
