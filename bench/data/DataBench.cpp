// Speed of the data layer on a catalogue of the shipped size (16,000 cards
// over five qualities), built once into a temporary folder: the pack draw with
// and without filters, the guarantee draw, the market's first page, the
// collection's nation count and an open/close pair.
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "platform/core/Log.h"
#include "platform/services/Preferences.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

using namespace tavrin;
using namespace tavrin::data;

const std::filesystem::path& catalogueFolder() {
    static const std::filesystem::path folder = [] {
        log::setEcho(false);
        // TAVRIN_DATA_BENCH_CATALOGUE=<folder> measures a built catalogue
        // (for example build/assets) instead.
        if (const char* given = std::getenv("TAVRIN_DATA_BENCH_CATALOGUE")) {
            return std::filesystem::path(given);
        }
        auto dir = std::filesystem::temp_directory_path() /
                   ("tavrin-data-bench-" + std::to_string(std::random_device{}()));
        fixture::Catalogue::large(16000).write(dir);
        // Removed at exit through a copy of its own: the static this lambda
        // fills is destroyed before handlers registered during its making run.
        static const auto* doomed = new std::filesystem::path(dir);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*doomed, ec);
        });
        return dir;
    }();
    return folder;
}

dbAccess openPlayers() {
    dbAccess db(catalogueFolder());
    db.OpenDB(playersDb);
    return db;
}

void BM_RandomDrawUnfiltered(benchmark::State& state) {
    auto db = openPlayers();
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.selectRandomSinglePlayer("gr", "", "", ""));
    }
}
BENCHMARK(BM_RandomDrawUnfiltered)->Unit(benchmark::kMicrosecond);

void BM_RandomDrawNationPosition(benchmark::State& state) {
    auto db = openPlayers();
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.selectRandomSinglePlayer("gr", "7", "", "'ST','CF'"));
    }
}
BENCHMARK(BM_RandomDrawNationPosition)->Unit(benchmark::kMicrosecond);

void BM_RandomDrawLeague(benchmark::State& state) {
    auto db = openPlayers();
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.selectRandomSinglePlayer("gc", "", "5", ""));
    }
}
BENCHMARK(BM_RandomDrawLeague)->Unit(benchmark::kMicrosecond);

// The first draw of a filter in a run reads the matching rows once.
void BM_RandomDrawFirstOfAFilter(benchmark::State& state) {
    auto db = openPlayers();
    for (auto _ : state) {
        dbAccess::forgetCatalogueCache();
        benchmark::DoNotOptimize(db.selectRandomSinglePlayer("gr", state.range(0) ? "7" : "", "",
                                                             state.range(0) ? "'ST','CF'" : ""));
    }
}
BENCHMARK(BM_RandomDrawFirstOfAFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_GuaranteeDraw(benchmark::State& state) {
    auto db = openPlayers();
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.selectRandomSinglePlayerOverride("gr", 86));
    }
}
BENCHMARK(BM_GuaranteeDraw)->Unit(benchmark::kMicrosecond);

RecordMap transferQualities() {
    dbAccess info(catalogueFolder());
    info.OpenDB(infoDb);
    return info.selectAllTransferQualities();
}

void BM_MarketFirstPage(benchmark::State& state) {
    auto qualities = transferQualities();
    Preferences::global().setInt("coins", 50000);
    auto db = openPlayers();
    const char* money = state.range(0) ? "enoughMoney" : "defaultCoin";
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            db.selectBuyPlayersFilter(qualities, "defaultNation", "defaultLeague", "defaultClub",
                                      "defaultCard", "defaultPosition", money, 0));
    }
}
BENCHMARK(BM_MarketFirstPage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MarketNationPage(benchmark::State& state) {
    auto qualities = transferQualities();
    auto db = openPlayers();
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.selectBuyPlayersFilter(qualities, "12", "defaultLeague",
                                                           "defaultClub", "defaultCard",
                                                           "defaultPosition", "defaultCoin", 0));
    }
}
BENCHMARK(BM_MarketNationPage)->Unit(benchmark::kMicrosecond);

void BM_MaxPlayerCountNation(benchmark::State& state) {
    dbAccess info(catalogueFolder());
    info.OpenDB(infoDb);
    RecordList qualities = info.selectAllPlayerQualities();
    info.CloseDB();
    auto db = openPlayers();
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.getMaxPlayerCountNation(qualities, "12"));
    }
}
BENCHMARK(BM_MaxPlayerCountNation)->Unit(benchmark::kMicrosecond);

void BM_OpenClose(benchmark::State& state) {
    dbAccess db(catalogueFolder());
    for (auto _ : state) {
        db.OpenDB(playersDb);
        db.CloseDB();
    }
}
BENCHMARK(BM_OpenClose)->Unit(benchmark::kMicrosecond);

// A whole pack slot as the opening screen runs it: open, draw, close.
void BM_OpenDrawClose(benchmark::State& state) {
    dbAccess db(catalogueFolder());
    for (auto _ : state) {
        db.OpenDB(playersDb);
        benchmark::DoNotOptimize(db.selectRandomSinglePlayer("gr", "7", "", "'ST','CF'"));
        db.CloseDB();
    }
}
BENCHMARK(BM_OpenDrawClose)->Unit(benchmark::kMicrosecond);

// A card view filling itself: open, one card by key, close.
void BM_OpenSinglePlayerClose(benchmark::State& state) {
    dbAccess db(catalogueFolder());
    for (auto _ : state) {
        db.OpenDB(playersDb);
        benchmark::DoNotOptimize(db.selectSinglePlayer("17:gr"));
        db.CloseDB();
    }
}
BENCHMARK(BM_OpenSinglePlayerClose)->Unit(benchmark::kMicrosecond);

// The yardstick of a draw: bare SQLite reading one card by a random rowid
// through a statement prepared once, into the same record of texts.
Record readRow(sqlite3_stmt* s) {
    int n = sqlite3_column_count(s);
    Record r(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (sqlite3_column_type(s, i) == SQLITE_NULL) continue;
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        r[static_cast<std::size_t>(i)] = std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
    }
    return r;
}

void BM_BarePreparedRowidRead(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2((catalogueFolder() / playersDb).string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "select count(*) from gr", -1, &count, nullptr);
    sqlite3_step(count);
    const int rows = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "select * from gr WHERE rowid = ?", -1, &s, nullptr);
    std::mt19937 random(7);
    for (auto _ : state) {
        sqlite3_bind_int64(s, 1, std::uniform_int_distribution<int>(1, rows)(random));
        if (sqlite3_step(s) == SQLITE_ROW) benchmark::DoNotOptimize(readRow(s));
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
}
BENCHMARK(BM_BarePreparedRowidRead)->Unit(benchmark::kMicrosecond);

} // namespace
