// Selling ticked cards at once, as a table of cases on the small standard
// catalogue (gr n is worth 1,000 + 100 n, gc n 500 n, gr 40 is inactive).
// Each case is also played as single sales on a second club: the bulk sale
// must pay exactly what they pay and leave the same cards.
#include "data/ClubLedger.h"
#include "../support/TempFolder.h"
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "market/BulkSale.h"
#include "market/MarketRules.h"
#include "market/MarketTrade.h"
#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

using namespace tavrin;
using market::SaleSkip;
using market::SaleTick;
namespace fx = tavrin::data::fixture;

namespace {

// Sells sets of ticked cards in throwaway clubs and compares coins, card counts, ledger and club
// log with the same copies sold singly. A Club owns a temporary folder, and its constructor writes
// the catalogue with an empty club first, because the balance and the copies are then set in that
// club's file. The folder is declared before the path taken from it, since members are initialised
// in order of declaration. Its queries use connections of their own, so they see what a sale has
// stored in the file.
struct Club {
    test::TempFolder folder{"tavrin-bulk-"};
    std::filesystem::path dir = folder.path();
    explicit Club(const std::map<std::string, int>& cards, std::int64_t balance = 1000) {
        fx::Catalogue::standard().write(dir);
        fx::setClubBalance(dir, balance);
        for (const auto& [key, count] : cards)
            fx::setClubCopies(dir, key, count);
    }
    // Opens and closes a handle for each query, so none stays open on the club file while a sale
    // writes to it.
    data::RecordList rows(const std::string& q) {
        data::dbAccess db(dir);
        db.OpenDB("saved20.db");
        auto r = db.query(q);
        db.CloseDB();
        return r;
    }
    // The query joins id and class into the key the ticks use, such as 1:gr. Counts stay text,
    // which is enough to compare two clubs.
    std::map<std::string, std::string> counts() {
        std::map<std::string, std::string> out;
        for (const auto& r : rows("SELECT ID || ':' || CLASSID, COUNT FROM savedPlayers"))
            out[data::text(r, 0)] = data::text(r, 1);
        return out;
    }
    std::int64_t balance() { return fx::clubBalanceIn(dir); }
};

} // namespace

TEST(BulkSale, PaysWhatTheSingleSalesPayAndSkipsWhatCannotBeSold) {
    log::setEcho(false);
    using Why = SaleSkip::Why;
    // Coins and copies are what the whole sale should come to, and skipped lists the refusals in
    // the order of the ticks. In "never the last copy", 2:gr has 3 copies and 5 ticks: two are
    // sold at 300 each (1,200 / 5 = 240, rounded up) and the rest is reported as LastCopy, so a
    // card can be both sold and skipped.
    struct Case {
        const char* what;
        std::map<std::string, int> club;
        std::vector<SaleTick> ticks;
        std::int64_t coins;
        std::int64_t copies;
        std::vector<std::pair<std::string, Why>> skipped;
    } cases[] = {
        {"one spare copy", {{"1:gr", 2}}, {{"1:gr", 1}}, 300, 1, {}},
        // gr 1 (1,100) sells for 300 a copy: three pay 900, where the
        // sell-all rounding of the lot would give 700.
        {"every spare copy of two cards", {{"1:gr", 4}, {"5:gr", 2}}, {{"1:gr", 3}, {"5:gr", 1}}, 900 + 300, 4, {}},
        {"never the last copy", {{"1:gr", 1}, {"2:gr", 3}}, {{"1:gr", 1}, {"2:gr", 5}}, 2 * 300, 2,
         {{"1:gr", Why::LastCopy}, {"2:gr", Why::LastCopy}}},
        {"a card no longer held", {{"2:gr", 2}}, {{"3:gr", 1}, {"2:gr", 1}}, 300, 1, {{"3:gr", Why::NotHeld}}},
        {"an inactive card", {{"40:gr", 3}, {"1:gc", 2}}, {{"40:gr", 2}, {"1:gc", 1}}, 100, 1,
         {{"40:gr", Why::Inactive}}},
        {"the same card ticked twice", {{"4:gc", 3}}, {{"4:gc", 1}, {"4:gc", 1}}, 2 * 400, 2, {}},
        {"ticks of no copies count for nothing", {{"4:gc", 3}}, {{"4:gc", 0}, {"4:gc", -2}, {"4:gc", 1}}, 400, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both clubs start with the same cards and the default balance of 1,000, so any later
        // difference comes from the way of selling.
        Club bulk(c.club), single(c.club);
        data::dbAccess db(bulk.dir);
        market::BulkSaleResult r = market::sellTicked(db, c.ticks);
        ASSERT_TRUE(r.trade.ok()) << r.trade.error;
        EXPECT_EQ(r.trade.coins, c.coins);
        EXPECT_EQ(r.plan.copies, c.copies);
        EXPECT_EQ(bulk.balance(), 1000 + c.coins);
        std::vector<std::pair<std::string, Why>> skipped;
        for (const auto& s : r.plan.skipped) skipped.emplace_back(s.key, s.why);
        EXPECT_EQ(skipped, c.skipped);

        // The same copies sold one at a time.
        data::dbAccess sdb(single.dir);
        std::int64_t paid = 0;
        // Replays the plan's lines and not the ticks, so copies the bulk sale skipped are not
        // tried here.
        for (const auto& line : r.plan.lines)
            for (std::int64_t i = 0; i < line.copies; ++i) {
                data::dbAccess cards(single.dir);
                cards.OpenDB("saved20.db");
                // Read again before each sale, since the sale before it lowered the count and an
                // older record would be out of date.
                data::PlayerRecord row = cards.selectSingleSavedPlayer(line.key).value();
                cards.CloseDB();
                auto one = market::sellCopy(sdb, row);
                ASSERT_TRUE(one.ok()) << one.error;
                paid += one.coins;
            }
        EXPECT_EQ(paid, c.coins);
        EXPECT_EQ(bulk.counts(), single.counts());
        // One ledger row and one club log row for the whole sale.
        auto ledger = bulk.rows("SELECT reason, amount FROM ledger WHERE reason = 'players sold'");
        ASSERT_EQ(ledger.size(), 1u);
        EXPECT_EQ(data::text(ledger[0], 1), std::to_string(c.coins));
        auto log = bulk.rows("SELECT cards FROM clubLog WHERE reason = 'market sold'");
        ASSERT_EQ(log.size(), 1u);
        // The log counts cards leaving the club as negative: two copies sold give -2, however many
        // different cards they came from.
        EXPECT_EQ(data::text(log[0], 0), std::to_string(-c.copies));
    }
}

TEST(BulkSale, NothingSellableOrABalanceAtItsBoundChangesNothing) {
    log::setEcho(false);
    {
        Club club({{"1:gr", 1}});
        data::dbAccess db(club.dir);
        // One tick hits a last copy and the other a card not held, so nothing remains to sell, and
        // the refused sale must not leave a log row either.
        auto r = market::sellTicked(db, {{"1:gr", 1}, {"9:gc", 1}});
        EXPECT_EQ(r.trade.outcome, market::TradeResult::Outcome::NothingToSell);
        ASSERT_EQ(r.plan.skipped.size(), 2u);
        EXPECT_EQ(market::skipText(r.plan.skipped[1]), "9:gc: no longer in your club");
        EXPECT_EQ(club.counts().at("1:gr"), "1");
        EXPECT_TRUE(club.rows("SELECT * FROM clubLog").empty());
    }
    {
        Club club({{"1:gr", 3}, {"2:gr", 2}}, data::kMaxBalance - 400);
        const auto before = club.counts();
        data::dbAccess db(club.dir);
        // Three copies at 300 would pay 900 with room for only 400. One copy would still fit, but
        // the sale is refused as a whole and not cut down.
        auto r = market::sellTicked(db, {{"1:gr", 2}, {"2:gr", 1}});
        EXPECT_EQ(r.trade.outcome, market::TradeResult::Outcome::BalanceFull);
        EXPECT_EQ(r.trade.coins, 0);
        EXPECT_EQ(club.counts(), before);
        EXPECT_EQ(club.balance(), data::kMaxBalance - 400);
    }
}

TEST(BulkSale, SpareCopiesTicksAllButOneOfEachActiveCard) {
    auto card = [](std::string id, std::string count, std::string active) {
        data::PlayerRecord r;
        r.id = id;
        r.quality = "gr";
        // Number fields carry the parsed value beside the text it came from, so both are filled
        // here.
        r.count = {data::parseInteger(count), count};
        r.active = {data::parseInteger(active), active};
        return r;
    };
    // 3 copies give 2 ticks and 2 copies give 1. The single copy and the inactive card give no
    // entry at all, rather than an entry of 0.
    auto ticks = market::spareCopies({card("1", "3", "1"), card("2", "1", "1"), card("3", "4", "0"), card("4", "2", "1")});
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_EQ(ticks[0].key, "1:gr");
    EXPECT_EQ(ticks[0].copies, 2);
    EXPECT_EQ(ticks[1].key, "4:gr");
    EXPECT_EQ(ticks[1].copies, 1);
}
