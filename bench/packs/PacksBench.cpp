// Costs of the pack screen: drawing a 12-card pack on the shipped catalogue
// (the open, the slot queries and the close of one screen creation; goal
// under 2 ms), and creating the "PackOpening" scene up to the closed pack
// (layout, the draw and the hidden best card; goal under 20 ms).
#include "cards/CardsSetup.h"
#include "data/DatabaseInstall.h"
#include "data/PreferenceKeys.h"
#include "data/Sqlite.h"
#include "data/dbAccess.h"
#include "packload/PackloadSetup.h"
#include "market/MarketRules.h"
#include "packs/OpenAll.h"
#include "packs/PackDraw.h"
#include "packs/PacksSetup.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Random.h"
#include "platform/headless/Driver.h"
#include "platform/sdl/ParticleEffect.h"
#include "platform/services/Preferences.h"
#include "shell/ShellSetup.h"
#include "support/ShippedFolder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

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
    std::optional<data::PackRecord> pack = info.selectSinglePack(packId);
    data::RecordList qualities = info.selectAllPlayerQualities();
    info.CloseDB();
    if (!pack) {
        state.SkipWithError("no shipped catalogue (build tavrin_catalogue)");
        return;
    }
    packs::QualityGroups groups = packs::groupQualities(qualities);
    data::dbAccess players(folder, random);
    for (auto _ : state) {
        players.OpenDB("players20.db");
        packs::PackDraw d = packs::drawFromOpenCatalogue(players, *pack, groups, random);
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
    bench::ShippedFolder game("tavrin-packs-bench");
    registerMediaControllers();
    shell::registerControllers();
    cards::registerControllers();
    packs::registerControllers();
    packload::registerControllers(); // the save dialog on the opening screen
    data::prefs::clickedPack.set("1");
    for (auto _ : state) {
        game.driver->scene("PackOpening");
        benchmark::DoNotOptimize(game.driver->root().childCount());
    }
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

#include "packs/OddsReport.h"

#include <sqlite3.h>

#include <random>
#include <sstream>
#include <vector>

namespace {

using namespace tavrin;

// `tavrin --odds 9`: packs a second of the whole report's draw (items/s).
void BM_OddsReportPacks(benchmark::State& state) {
    log::setEcho(false);
    const int packs = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::ostringstream out, err;
        if (packs::runOddsReport(paths::packaged(), "9", packs, out, err) != 0) {
            state.SkipWithError("no shipped catalogue (build tavrin_catalogue)");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * packs);
}
BENCHMARK(BM_OddsReportPacks)->Arg(2000)->Unit(benchmark::kMillisecond);

// The yardstick in bare C: twelve cards of a pack read by random rowids of
// drawable cards (the lists read once, as the game's draw keeps them) through
// statements prepared once per quality, in one read transaction a pack (as
// the game's draw). open:1 also opens and closes the file and prepares the
// statements for each pack, as a screen creation does; open:2 holds one read
// transaction over every pack, as the odds report does.
struct BareCatalogue {
    sqlite3* db = nullptr;
    std::vector<std::vector<sqlite3_int64>> rows; // per quality
    std::vector<sqlite3_stmt*> pick;
    static constexpr const char* kQualities[] = {"gr", "gc", "gi", "ic"};

    void open() {
        sqlite3_open_v2((paths::packaged() / "players20.db").string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        pick.clear();
        for (const char* q : kQualities) {
            sqlite3_stmt* s = nullptr;
            std::string sql = std::string("select * from ") + q + " WHERE rowid = ?";
            sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
            pick.push_back(s);
        }
    }
    void close() {
        for (auto* s : pick) sqlite3_finalize(s);
        pick.clear();
        sqlite3_close(db);
        db = nullptr;
    }
    void readLists() {
        rows.clear();
        for (const char* q : kQualities) {
            sqlite3_stmt* s = nullptr;
            std::string sql = std::string("select rowid from ") + q + " WHERE ISNEWTOTW = 1 AND ISACTIVE = 1";
            sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
            rows.emplace_back();
            while (sqlite3_step(s) == SQLITE_ROW) rows.back().push_back(sqlite3_column_int64(s, 0));
            sqlite3_finalize(s);
        }
    }
    std::size_t pack(std::mt19937& random) {
        std::size_t bytes = 0;
        for (int slot = 0; slot < 12; ++slot) {
            std::size_t q = std::uniform_int_distribution<std::size_t>(0, rows.size() - 1)(random);
            if (rows[q].empty()) continue;
            auto r = rows[q][std::uniform_int_distribution<std::size_t>(0, rows[q].size() - 1)(random)];
            sqlite3_stmt* s = pick[q];
            sqlite3_bind_int64(s, 1, r);
            if (sqlite3_step(s) == SQLITE_ROW) {
                data::Record rec(static_cast<std::size_t>(sqlite3_column_count(s)));
                for (int i = 0; i < sqlite3_column_count(s); ++i)
                    if (const auto* t = sqlite3_column_text(s, i))
                        rec[static_cast<std::size_t>(i)] =
                            std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
                bytes += rec.size();
                benchmark::DoNotOptimize(rec.data());
            }
            sqlite3_reset(s);
        }
        return bytes;
    }
};

void BM_BarePack12(benchmark::State& state) {
    if (!std::filesystem::exists(paths::packaged() / "players20.db")) {
        state.SkipWithError("no shipped catalogue (build tavrin_catalogue)");
        return;
    }
    const bool reopen = state.range(0) == 1;
    const bool oneRead = state.range(0) == 2;
    BareCatalogue c;
    c.open();
    c.readLists();
    std::mt19937 random(7);
    if (oneRead) sqlite3_exec(c.db, "BEGIN", nullptr, nullptr, nullptr);
    for (auto _ : state) {
        if (reopen) {
            c.close();
            c.open();
        }
        if (!oneRead) sqlite3_exec(c.db, "BEGIN", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(c.pack(random));
        if (!oneRead) sqlite3_exec(c.db, "COMMIT", nullptr, nullptr, nullptr);
    }
    if (oneRead) sqlite3_exec(c.db, "COMMIT", nullptr, nullptr, nullptr);
    c.close();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BarePack12)->Arg(0)->Arg(1)->Arg(2)->ArgName("open")->Unit(benchmark::kMicrosecond);

// Open all on a big club: 100 owned twelve-card packs (pack 8 of the
// shipped catalogue) opened, each in its own club transaction, and the
// summary of the 1,200 cards, in a club already holding 10,000 cards.
// Each run starts from a copy of the club (goal: under 1 s).
void BM_OpenAll100(benchmark::State& state) {
    namespace fs = std::filesystem;
    log::setEcho(false);
    const fs::path dir = fs::temp_directory_path() / "tavrin-openall-bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    data::installPackagedDatabases(paths::packaged(), dir, Preferences::global(), data::applicationVersion());
    packs::RandomSource random = [](int lo, int hi) { return Random::global().range(lo, hi); };
    data::dbAccess db(dir, random);
    db.OpenDB("info20.db");
    const data::PackMap packRows = db.selectAllPacks();
    const data::RecordList qualities = db.selectAllPlayerQualities();
    if (!packRows.contains("8")) {
        state.SkipWithError("no shipped catalogue (build tavrin_catalogue)");
        return;
    }
    db.OpenDB("players20.db");
    data::RecordList cards;
    for (const auto& q : qualities) {
        const std::string code = data::text(q, 0);
        if (!db.hasTable(code)) continue;
        for (auto& card : db.query("SELECT * FROM \"" + code + "\"")) {
            cards.push_back(std::move(card));
            if (cards.size() == 10000) break;
        }
        if (cards.size() == 10000) break;
    }
    db.OpenDB("saved20.db");
    {
        data::Transaction tx(db.dbcon());
        for (const auto& card : cards) db.InsertIntoPlayerSave(data::decodePlayer(card));
        db.insertOrUpdateMyPack("8", 100);
        tx.commit();
    }
    db.CloseDB();
    const fs::path pristine = dir / "saved20.pristine";
    fs::copy_file(dir / "saved20.db", pristine, fs::copy_options::overwrite_existing);
    const std::vector<std::string> ids(100, "8");
    std::size_t drawn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(pristine, dir / "saved20.db", fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        data::dbAccess players(dir, random);
        players.OpenDB("players20.db");
        data::dbAccess club(dir);
        packs::OpenAllResult r = packs::openAll(club, players, packRows, qualities, ids, random);
        players.CloseDB();
        packs::OpenAllSummary s = packs::summarize(r, &market::salePrice);
        if (r.opened.size() != ids.size()) state.SkipWithError(r.notOpened.front().c_str());
        drawn = s.cards.size();
        benchmark::DoNotOptimize(s.quickSaleValue);
    }
    state.SetLabel("100 packs, " + std::to_string(drawn) + " cards, club of " + std::to_string(cards.size()));
    fs::remove_all(dir);
}
BENCHMARK(BM_OpenAll100)->Unit(benchmark::kMillisecond);

// The floor under BM_OpenAll100 on this disk: 100 commits of bare SQLite on
// the same kind of club file (the game's journal and sync settings), each
// adding twelve rows, with nothing of the game around them.
void BM_BareCommits100(benchmark::State& state) {
    namespace fs = std::filesystem;
    log::setEcho(false);
    const fs::path dir = fs::temp_directory_path() / "tavrin-commits-bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    data::installPackagedDatabases(paths::packaged(), dir, Preferences::global(), data::applicationVersion());
    data::Connection db(dir / "saved20.db");
    db.exec("CREATE TABLE IF NOT EXISTS scratch (a INTEGER, b TEXT)");
    for (auto _ : state) {
        for (int p = 0; p < 100; ++p) {
            data::Transaction tx(db);
            data::Statement s(db, "INSERT INTO scratch (a, b) VALUES (?, 'card')");
            for (int i = 0; i < 12; ++i) {
                s.reset();
                s.bind(1, std::int64_t{i});
                s.run();
            }
            tx.commit();
        }
    }
    db.close();
    fs::remove_all(dir);
}
BENCHMARK(BM_BareCommits100)->Unit(benchmark::kMillisecond);

} // namespace
