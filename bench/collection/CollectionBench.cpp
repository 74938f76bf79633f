// Costs of the collection screen on the shipped catalogue with a club of
// 2,000 cards: the figures of the first page of nation entries (24 nation
// rows, a club count and a catalogue count over every quality table each;
// goal under 30 ms), and the same page built into the entry list as the tap
// on the nations tile does it. Then the pack history's odds tab over 10,000
// recorded packs (goal under 50 ms).
#include "cards/CardsSetup.h"
#include "collection/CollectionCounts.h"
#include "collection/CollectionSetup.h"
#include "collection/playerCollectionsScript.h"
#include "collection/HistoryOdds.h"
#include "data/DatabaseInstall.h"
#include "data/PackHistory.h"
#include "data/fixture/DataFixture.h"
#include "data/Schema.h"
#include "data/dbAccess.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/headless/Driver.h"
#include "platform/services/Preferences.h"
#include "shell/ShellSetup.h"
#include "support/ShippedFolder.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace tavrin;

// The shipped databases installed and 2,000 club cards spread over every
// quality (every n-th card of each table).
struct ShippedClub : bench::ShippedFolder {
    data::RecordList qualities, nations;

    ShippedClub() : ShippedFolder("tavrin-collection-bench") {
        shell::registerControllers();
        cards::registerControllers();
        collection::registerControllers();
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
            db.InsertIntoPlayerSave(data::decodePlayer(cards[i]));
        tx.commit();
        db.CloseDB();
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

namespace {

// The odds tab over 10,000 recorded packs of six cards (three kinds of
// pack): reading the tallies and turning them into the lines the tab shows.
// Goal under 50 ms.
struct TenThousandPacks {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "tavrin-history-bench";
    data::RecordList qualities;

    TenThousandPacks() {
        log::setEcho(false);
        std::filesystem::remove_all(dir);
        data::fixture::Catalogue c = data::fixture::Catalogue::standard();
        c.write(dir);
        qualities = c.qualities;
        data::Connection saved(dir / "saved20.db");
        data::Transaction tx(saved);
        std::uint32_t state = 7;
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return state >> 8;
        };
        const char* codes[] = {"gr", "gc", "gi", "ic"};
        const int groups[] = {1, 2, 3, 0};
        const char* kinds[][2] = {{"1", "0:0:40"}, {"3", "40:100:200"}, {"21", "8:60:160"}};
        for (int p = 0; p < 10000; ++p) {
            data::OpenedPack pack;
            pack.packId = kinds[p % 3][0];
            pack.odds = kinds[p % 3][1];
            pack.source = std::string(data::kPackOwned);
            for (int k = 0; k < 6; ++k) {
                const int q = static_cast<int>(next() % 4);
                data::OpenedCard card;
                card.key = std::to_string(1 + next() % 40) + ":" + codes[q];
                card.quality = codes[q];
                card.name = "Card";
                card.rating = 60 + static_cast<int>(next() % 40);
                card.drawGroup = groups[q];
                card.guaranteed = k == 0 && p % 5 == 0;
                pack.cards.push_back(card);
            }
            data::recordOpenedPack(saved, pack);
        }
        tx.commit();
    }
    ~TenThousandPacks() { std::filesystem::remove_all(dir); }
};

void BM_OddsTabOverTenThousandPacks(benchmark::State& state) {
    TenThousandPacks history;
    data::dbAccess db(history.dir);
    std::size_t lines = 0;
    for (auto _ : state) {
        db.OpenDB(data::savedDb);
        auto tallies = data::packTallies(db.dbcon());
        db.CloseDB();
        lines = 0;
        for (const auto& t : tallies) {
            auto odds = collection::packOdds(t, history.qualities);
            lines += odds.groups.size() + odds.qualities.size();
        }
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_OddsTabOverTenThousandPacks)->Unit(benchmark::kMillisecond);

} // namespace
