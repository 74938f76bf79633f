// Club queries as the club grows: the club page (best worth and rating
// first), a quality's page, the sell page and sell-all, the saved packs and
// squads lists, the counts by quality and of the whole club, and the start
// scene's progress read, over clubs of 100, 10,000 and 100,000 owned cards
// (a quarter of them held more than once, one in twenty inactive), each in a
// saved20.db made from the schema in a temporary folder.
#include "data/Schema.h"
#include "data/Sqlite.h"
#include "data/dbAccess.h"
#include "market/MarketTrade.h"
#include "platform/core/Log.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

namespace {

using namespace tavrin;
using namespace tavrin::data;
namespace fs = std::filesystem;

const fs::path& benchRoot() {
    static const fs::path root = [] {
        log::setEcho(false);
        auto dir = fs::temp_directory_path() / ("tavrin-club-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        // Removed at exit through a copy of its own: the static this lambda
        // fills is destroyed before handlers registered during its making run.
        static const auto* doomed = new fs::path(dir);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(*doomed, ec);
        });
        return dir;
    }();
    return root;
}

// The folder holding a club of `cards` owned cards (made once per size).
fs::path clubFolder(int cards) {
    static std::map<int, fs::path> made;
    if (auto it = made.find(cards); it != made.end()) return it->second;
    fs::path dir = benchRoot() / std::to_string(cards);
    fs::create_directories(dir);
    createDatabase(dir / savedDb, savedDb, {});
    Connection db(dir / savedDb);
    Transaction tx(db);
    static const char* qualities[] = {"gr", "gc", "gi", "ic", "ts", "ty", "im"};
    std::mt19937 random(11);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    Statement add(db, "INSERT INTO savedPlayers (ID, CLASSID, NAME, RATING, POSITION, PACE, SHOOT, PASSING, "
                      "DRIBBLING, DEFENDING, PHYSICAL, NATION, CLUB, FACE, LEAGUE, CLASSWORTH, ISACTIVE, "
                      "ISNEWTOTW, VALUE, COUNT) VALUES (?, ?, ?, ?, 'ST', 70, 70, 70, 70, 70, 70, ?, ?, ?, ?, ?, "
                      "?, 1, ?, ?)");
    for (int i = 0; i < cards; ++i) {
        int q = i % 7;
        add.bindAll({std::int64_t{i / 7 + 1}, std::string(qualities[q]), "Player " + std::to_string(i),
                     std::int64_t{50 + pick(50)}, std::to_string(1 + pick(60)), std::to_string(1 + pick(600)),
                     std::to_string(100000 + i), std::to_string(1 + pick(40)), std::int64_t{1 + q % 5},
                     std::int64_t{i % 20 == 0 ? 0 : 1}, std::int64_t{200 + pick(20000)},
                     std::int64_t{i % 4 == 0 ? 2 + pick(3) : 1}});
        add.run();
        add.reset();
    }
    Statement pack(db, "INSERT INTO savedPacks (packName, player0, score, selectedPack) VALUES (?, '1:gr', ?, 1)");
    for (int i = 0; i < std::max(10, cards / 20); ++i) {
        pack.bindAll({"Pack " + std::to_string(i), std::int64_t{pick(500000)}});
        pack.run();
        pack.reset();
    }
    Statement squad(db, "INSERT INTO savedSquads (squadName, formation, player0, player1, player2, player3, "
                        "player4, player5, player6, player7, player8, player9, player10, overall) VALUES "
                        "(?, '442', '1:gr', '2:gr', '3:gr', '4:gr', '5:gr', '6:gr', '7:gr', '8:gr', '9:gr', "
                        "'10:gr', '11:gr', ?)");
    for (int i = 0; i < std::max(10, cards / 100); ++i) {
        squad.bindAll({"Squad " + std::to_string(i), std::int64_t{50 + pick(49)}});
        squad.run();
        squad.reset();
    }
    tx.commit();
    made[cards] = dir;
    return dir;
}

// The club file open for the whole run, as a screen holds it for a query.
struct OpenClub {
    dbAccess db;
    explicit OpenClub(int cards) : db(clubFolder(static_cast<int>(cards))) { db.OpenDB(std::string(savedDb)); }
};

#define CLUB_SIZES ->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)

void BM_ClubFirstPage(benchmark::State& state) {
    OpenClub c(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(c.db.selectSavedPlayersFilter("defaultNation", "defaultLeague", "defaultClub",
                                                               "defaultCard", "defaultPosition", {}, 0, false));
}
BENCHMARK(BM_ClubFirstPage) CLUB_SIZES;

void BM_ClubQualityPage(benchmark::State& state) {
    OpenClub c(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(c.db.selectSavedPlayersCard("gi", 0));
}
BENCHMARK(BM_ClubQualityPage) CLUB_SIZES;

void BM_ClubNationPage(benchmark::State& state) {
    OpenClub c(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(c.db.selectSavedPlayersNation("12", 0));
}
BENCHMARK(BM_ClubNationPage) CLUB_SIZES;

void BM_SellFirstPage(benchmark::State& state) {
    OpenClub c(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(c.db.selectSellPlayersFilter("defaultNation", "defaultLeague", "defaultClub",
                                                              "defaultCard", "defaultPosition", 0));
}
BENCHMARK(BM_SellFirstPage) CLUB_SIZES;

// Sell-all as the market runs it: the price, then every spare copy sold in
// one transaction (rolled back here, so each run sells the same cards).
void BM_SellAll(benchmark::State& state) {
    OpenClub c(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Transaction tx(c.db.dbcon());
        benchmark::DoNotOptimize(c.db.selectSellAllPlayersFilter("defaultNation", "defaultLeague", "defaultClub",
                                                                 "defaultCard", "defaultPosition"));
        c.db.AllPlayersSold("defaultNation", "defaultLeague", "defaultClub", "defaultCard", "defaultPosition");
        tx.rollback();
    }
}
BENCHMARK(BM_SellAll) CLUB_SIZES;

void BM_SellAllPrice(benchmark::State& state) {
    OpenClub c(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(c.db.selectSellAllPlayersFilter("defaultNation", "defaultLeague", "defaultClub",
                                                                 "defaultCard", "defaultPosition"));
}
BENCHMARK(BM_SellAllPrice) CLUB_SIZES;

// The price as the market computes it (what the sell page and the sale run).
void BM_MarketSellAllPrice(benchmark::State& state) {
    OpenClub c(static_cast<int>(state.range(0)));
    const ClubFilters all;
    for (auto _ : state)
        benchmark::DoNotOptimize(market::clubSellAllPrice(c.db.dbcon(), all));
}
BENCHMARK(BM_MarketSellAllPrice) CLUB_SIZES;

// The yardstick: the same sum in bare C on a statement prepared once, with
// the market's query (/order:0) and with the club pages' order (/order:1).
void BM_BareSellAllPrice(benchmark::State& state) {
    OpenClub c(static_cast<int>(state.range(0)));
    const bool ordered = state.range(1) == 1;
    std::string sql = "SELECT VALUE, COUNT FROM savedPlayers WHERE NAME NOT NULL AND COUNT > 1 AND ISACTIVE = 1";
    if (ordered)
        sql += " ORDER BY CLASSWORTH DESC, rating DESC";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(c.db.dbcon().get(), sql.c_str(), -1, &st, nullptr);
    for (auto _ : state) {
        std::int64_t sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            sum += bulkSalePrice(sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1));
        sqlite3_reset(st);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(st);
}
BENCHMARK(BM_BareSellAllPrice)
    ->ArgsProduct({{100, 10000, 100000}, {0, 1}})
    ->ArgNames({"cards", "order"})
    ->Unit(benchmark::kMicrosecond);

void BM_SavedPacksPage(benchmark::State& state) {
    OpenClub c(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(c.db.selectAllSavedPacks(0));
}
BENCHMARK(BM_SavedPacksPage) CLUB_SIZES;

void BM_SavedSquadsPage(benchmark::State& state) {
    OpenClub c(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(c.db.selectAllSavedSquads(0));
}
BENCHMARK(BM_SavedSquadsPage) CLUB_SIZES;

void BM_CountsByQuality(benchmark::State& state) {
    OpenClub c(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.db.getPlayerCountClass("gr"));
        benchmark::DoNotOptimize(c.db.getPlayerCountNation("12"));
        benchmark::DoNotOptimize(c.db.getPlayerCountClub("7"));
    }
}
BENCHMARK(BM_CountsByQuality) CLUB_SIZES;

// The start scene's progress read from the club: cards owned, the best
// saved pack and squad, the playable squads.
void BM_StartProgressRead(benchmark::State& state) {
    OpenClub c(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.db.getPlayerCountClub());
        benchmark::DoNotOptimize(c.db.bestSavedPack());
        benchmark::DoNotOptimize(c.db.bestSavedSquad());
        benchmark::DoNotOptimize(c.db.selectAllPlayableSavedSquads());
    }
}
BENCHMARK(BM_StartProgressRead) CLUB_SIZES;

} // namespace
