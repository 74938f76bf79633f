// Costs of the transfer market on the shipped catalogue: the buy page's
// first query with all filters off and with the coins filter, the buy page
// from a scene load until its first twelve entries are built (goal for
// both: under 20 ms), and selling every spare copy of a club of 10,000
// cards of which 5,000 are held more than once (goal under 100 ms), and a
// bulk sale of 1,000 ticked copies in that club (goal under 100 ms).
#include "cards/CardsSetup.h"
#include "data/ClubLedger.h"
#include "data/DatabaseInstall.h"
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "market/BulkSale.h"
#include "market/MarketSetup.h"
#include "market/MarketTrade.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/headless/Driver.h"
#include "platform/services/Preferences.h"
#include "platform/view/ScrollView.h"
#include "shell/ShellSetup.h"
#include "support/ShippedFolder.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace tavrin;
namespace fs = std::filesystem;

// A data folder with the shipped databases installed and 50,000 coins.
struct ShippedMarket : bench::ShippedFolder {
    ShippedMarket() : ShippedFolder("tavrin-market-bench") {
        shell::registerControllers();
        cards::registerControllers();
        market::registerControllers();
        data::fixture::setClubBalance(dir, 50000);
    }
};

void BM_BuyFirstPageQuery(benchmark::State& state) {
    ShippedMarket game;
    const bool coinsOnly = state.range(0) != 0;
    data::dbAccess db(game.dir);
    db.OpenDB("info20.db");
    data::RecordMap qualities = db.selectAllTransferQualities();
    db.CloseDB();
    for (auto _ : state) {
        db.OpenDB("players20.db");
        auto page = db.selectBuyPlayersFilter(qualities, "defaultNation", "defaultLeague",
                                              "defaultClub", "defaultCard", "defaultPosition",
                                              coinsOnly ? "tavrinCoin" : "defaultCoin", 0, 50000);
        db.CloseDB();
        benchmark::DoNotOptimize(page.size());
    }
    state.SetLabel(coinsOnly ? "coins filter on" : "all filters off");
}
BENCHMARK(BM_BuyFirstPageQuery)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The scene load (catalogue maps, filter bar) and the twelve frames that
// build the first page's entries, all the work the player waits for.
void BM_BuyFirstPageBuilt(benchmark::State& state) {
    ShippedMarket game;
    const char* content = "Market/Pages/Buy/ListArea/List/Content";
    for (auto _ : state) {
        game.driver->scene("TransferMarket");
        while (game.driver->view(content).childCount() < 13)
            game.driver->frame();
        benchmark::DoNotOptimize(game.driver->view(content).childCount());
    }
}
BENCHMARK(BM_BuyFirstPageBuilt)->Unit(benchmark::kMillisecond);

// A club of 10,000 distinct shipped cards, every other one held 2 to 4
// times, written once; each run starts from a copy of it.
struct BigClub {
    fs::path dir = fs::temp_directory_path() / "tavrin-market-bench-club";
    fs::path pristine;

    BigClub() {
        log::setEcho(false);
        fs::remove_all(dir);
        fs::create_directories(dir);
        data::installPackagedDatabases(paths::packaged(), dir, Preferences::global(),
                                       data::applicationVersion());
        data::dbAccess db(dir);
        db.OpenDB("info20.db");
        auto qualities = db.selectAllQualities();
        db.OpenDB("players20.db");
        data::RecordList cards;
        for (const auto& [code, row] : qualities) {
            if (!db.hasTable(code))
                continue;
            for (auto& card : db.query("SELECT * FROM \"" + code + "\" WHERE ISACTIVE = 1")) {
                cards.push_back(std::move(card));
                if (cards.size() == 10000)
                    break;
            }
            if (cards.size() == 10000)
                break;
        }
        db.OpenDB("saved20.db");
        {
            data::Transaction tx(db.dbcon());
            for (std::size_t i = 0; i < cards.size(); ++i) {
                db.InsertIntoPlayerSave(data::decodePlayer(cards[i]));
                if (i % 2 == 0)
                    db.query("UPDATE savedPlayers SET COUNT = ? WHERE ID = ? AND CLASSID = ?",
                             {data::SqlValue(std::int64_t(2 + i % 3)),
                              data::SqlValue(data::text(cards[i], 0)),
                              data::SqlValue(data::text(cards[i], 1))});
            }
            tx.commit();
        }
        db.CloseDB();
        data::fixture::setClubBalance(dir, 1000);
        pristine = dir / "saved20.pristine";
        fs::copy_file(dir / "saved20.db", pristine, fs::copy_options::overwrite_existing);
        cardCount = cards.size();
    }
    ~BigClub() { fs::remove_all(dir); }
    std::size_t cardCount = 0;
};

void BM_SellAllBigClub(benchmark::State& state) {
    BigClub club;
    data::dbAccess db(club.dir);
    std::int64_t coins = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(club.pristine, club.dir / "saved20.db", fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        auto r = market::sellAll(db, data::ClubFilters{});
        if (!r.ok())
            state.SkipWithError(r.error.c_str());
        coins = r.coins;
    }
    state.SetLabel(std::to_string(club.cardCount) + " cards, " + std::to_string(coins) +
                   " coins a run");
}
BENCHMARK(BM_SellAllBigClub)->Unit(benchmark::kMillisecond);

// One copy each of 1,000 ticked cards held more than once, sold in one
// confirmed sale: the plan read from the club, the copies taken, the ledger.
void BM_BulkSale1000(benchmark::State& state) {
    BigClub club;
    data::dbAccess db(club.dir);
    std::vector<market::SaleTick> ticks;
    db.OpenDB("saved20.db");
    for (const auto& row : db.query("SELECT ID || ':' || CLASSID FROM savedPlayers WHERE COUNT > 1 LIMIT 1000"))
        ticks.push_back({data::text(row, 0), 1});
    db.CloseDB();
    std::int64_t coins = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(club.pristine, club.dir / "saved20.db", fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        auto r = market::sellTicked(db, ticks);
        if (!r.trade.ok())
            state.SkipWithError(r.trade.error.c_str());
        coins = r.trade.coins;
    }
    state.SetLabel(std::to_string(ticks.size()) + " copies in a club of " + std::to_string(club.cardCount) +
                   " cards, " + std::to_string(coins) + " coins a run");
}
BENCHMARK(BM_BulkSale1000)->Unit(benchmark::kMillisecond);

} // namespace
