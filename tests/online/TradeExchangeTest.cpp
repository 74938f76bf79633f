// A trade carried out on one club over the small catalogue: what goes and
// what comes, once; a card no longer held or coins no longer there change
// nothing; a locked club changes nothing; and both clubs of a trade together
// hold the same cards and coins after it as before. The pending trade a
// trade settles goes in its transaction, unless the club could not be written.
#include "data/ClubLedger.h"
#include "data/Sqlite.h"
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "online/PendingTrade.h"
#include "online/TradeExchange.h"
#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include "ClubFolder.h"

#include <filesystem>
#include <memory>
#include <vector>
#include <random>

namespace tavrin::online {
namespace {

namespace fs = std::filesystem;

// Applies trades to clubs that each live in a temporary folder with a saved database of their own,
// and compares cards and coins before and after. Terms carry an id, what this club gives and what
// it gets; the other club of the trade applies the same id with the two offers swapped. A trade
// moves everything it names or nothing, and the id is how a repeat is recognised. The tests force
// failures with goods the club lacks, an unknown card or a second connection that holds the write
// lock, then read the club again to see that it did not change.
struct Club {
    fs::path dir;
    explicit Club(std::int64_t coins) {
        log::setEcho(false);
        dir = fs::temp_directory_path() / ("tavrin-trade-" + std::to_string(std::random_device{}()));
        data::fixture::Catalogue::standard().write(dir);
        data::Connection saved(dir / data::savedDb);
        data::startClub(saved, coins);
    }
    ~Club() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void add(const std::string& key, int n = 1) { test::addCards(dir, key, n); }
    std::int64_t copies(const std::string& key) { return test::copiesOf(dir, key); }
    std::int64_t cards() { return test::cardsIn(dir); }
    std::int64_t coins() { return test::coinsOf(dir); }
    // Opens the database for this one call and closes it again, so the checks that follow read
    // what was saved and not what an open object remembers.
    ExchangeResult apply(const TradeTerms& t) {
        data::dbAccess db(dir);
        return applyTrade(db, t);
    }
};

TEST(TradeExchange, BothClubsApplyTheMirroredTermsOnceAndNothingIsMadeOrLost) {
    Club a(5000), b(1000);
    a.add("1:gr");
    a.add("2:gr", 2);
    b.add("7:gc");
    // An offer has three card slots, of which some may be left empty, followed by its coins. Here
    // a gives two cards and 1200 coins for one card and 300 coins.
    const TradeOffer fromA{{"1:gr", "", "2:gr"}, 1200, true};
    const TradeOffer fromB{{"", "7:gc", ""}, 300, true};
    // Taken over both clubs together: 6000 coins before the trade, and 4100 + 1900 = 6000 after
    // it.
    const std::int64_t cardsBefore = a.cards() + b.cards(), coinsBefore = a.coins() + b.coins();
    ASSERT_EQ(a.apply({"r1-1", fromA, fromB}).outcome, ExchangeResult::Outcome::Done);
    ASSERT_EQ(b.apply({"r1-1", fromB, fromA}).outcome, ExchangeResult::Outcome::Done);
    EXPECT_EQ(a.coins(), 5000 - 1200 + 300);
    EXPECT_EQ(b.coins(), 1000 - 300 + 1200);
    EXPECT_EQ(a.copies("1:gr"), 0);
    // The club held two copies and gave one. A trade takes a single copy for each slot, not every
    // copy of the card.
    EXPECT_EQ(a.copies("2:gr"), 1);
    EXPECT_EQ(a.copies("7:gc"), 1);
    EXPECT_EQ(b.copies("1:gr"), 1);
    EXPECT_EQ(b.copies("2:gr"), 1);
    EXPECT_EQ(b.copies("7:gc"), 0);
    EXPECT_EQ(a.cards() + b.cards(), cardsBefore);
    EXPECT_EQ(a.coins() + b.coins(), coinsBefore);
    // The same commit again changes nothing.
    EXPECT_EQ(a.apply({"r1-1", fromA, fromB}).outcome, ExchangeResult::Outcome::AlreadyDone);
    // A second run of the same terms would have taken another 900 coins and left 3200.
    EXPECT_EQ(a.coins(), 4100);
    EXPECT_EQ(a.copies("7:gc"), 1);
    data::Connection saved(a.dir / data::savedDb);
    // The balance and the ledger entries behind it must still agree after the trade and its
    // refused repeat.
    EXPECT_TRUE(data::checkLedger(saved).ok());
}

TEST(TradeExchange, WhatCannotBeGivenChangesNothing) {
    struct Case {
        const char* what;
        TradeOffer give;
        ExchangeResult::Outcome outcome;
    } cases[] = {
        {"a card not held", {{"3:gr", "", ""}, 0, true}, ExchangeResult::Outcome::CannotGive},
        {"more coins than held", {{"", "", ""}, 2001, true}, ExchangeResult::Outcome::CannotGive},
        {"the same card twice, one copy held", {{"1:gr", "1:gr", ""}, 0, true}, ExchangeResult::Outcome::Failed},
    };
    for (const auto& c : cases) {
        // A new club for each row, so one row's result cannot hide or cause another's.
        Club a(2000);
        a.add("1:gr");
        // The 500 coins to come do not help to pay what is given: a club with 2000 coins is
        // refused an offer of 2001, although it would end with enough.
        const TradeOffer get{{"7:gc", "", ""}, 500, true};
        std::string why;
        data::dbAccess db(a.dir);
        // The row that gives the same card twice is expected to come back as Failed and not
        // CannotGive, so canGive is not asked about it.
        if (c.outcome == ExchangeResult::Outcome::CannotGive) {
            EXPECT_FALSE(canGive(db, c.give, &why)) << c.what;
        }
        EXPECT_EQ(a.apply({"r2-1", c.give, get}).outcome, c.outcome) << c.what;
        EXPECT_EQ(a.coins(), 2000) << c.what;
        EXPECT_EQ(a.copies("1:gr"), 1) << c.what;
        // The card to come must not arrive either when the giving side is refused.
        EXPECT_EQ(a.copies("7:gc"), 0) << c.what;
    }
}

TEST(TradeExchange, ALockedClubOrAnUnknownCardChangesNothing) {
    Club a(2000);
    a.add("1:gr");
    const TradeOffer give{{"1:gr", "", ""}, 100, true};
    // The club can give everything here; only the card to come is unknown. Its own card and coins
    // have to stay, as the checks further down confirm.
    EXPECT_EQ(a.apply({"r3-1", give, {{"999:gr", "", ""}, 0, true}}).outcome, ExchangeResult::Outcome::Failed);
    EXPECT_EQ(a.apply({"", give, {{"7:gc", "", ""}, 0, true}}).outcome, ExchangeResult::Outcome::Failed);
    data::Connection::setBusyTimeoutMs(50);
    {
        data::Connection other(a.dir / data::savedDb);
        // Holds the write lock from a second connection, so the trade cannot be written until the
        // rollback below.
        other.exec("BEGIN IMMEDIATE");
        EXPECT_EQ(a.apply({"r3-2", give, {{"7:gc", "", ""}, 0, true}}).outcome, ExchangeResult::Outcome::Failed);
        other.exec("ROLLBACK");
    }
    data::Connection::setBusyTimeoutMs(data::Connection::kDefaultBusyTimeoutMs);
    EXPECT_EQ(a.coins(), 2000);
    EXPECT_EQ(a.copies("1:gr"), 1);
    EXPECT_EQ(a.copies("7:gc"), 0);
    // Once the lock is gone the same commit goes through.
    EXPECT_EQ(a.apply({"r3-2", give, {{"7:gc", "", ""}, 0, true}}).outcome, ExchangeResult::Outcome::Done);
    // The failed attempt left no mark under its id. Had it done so, this retry would have been
    // taken for a repeat and the card would never have come.
    EXPECT_EQ(a.copies("7:gc"), 1);
}

TEST(TradeExchange, ThePendingTradeItSettlesGoesUnlessTheClubCouldNotBeWritten) {
    struct Case {
        const char* what;
        TradeTerms terms;
        bool appliedBefore;
        bool locked;
        ExchangeResult::Outcome outcome;
        bool removed;
    };
    const TradeOffer give{{"1:gr", "", ""}, 100, true};
    const TradeOffer get{{"7:gc", "", ""}, 0, true};
    const std::vector<Case> cases = {
        {"carried out", {"r4-1", give, get}, false, false, ExchangeResult::Outcome::Done, true},
        {"carried out before", {"r4-1", give, get}, true, false, ExchangeResult::Outcome::AlreadyDone, true},
        {"cannot be given", {"r4-1", {{"3:gr", "", ""}, 0, true}, get}, false, false, ExchangeResult::Outcome::CannotGive, true},
        {"the club locked", {"r4-1", give, get}, false, true, ExchangeResult::Outcome::Failed, false},
    };
    for (const auto& c : cases) {
        Club a(2000);
        a.add("1:gr", 2);
        // Two copies, because the row carried out before uses one up in its first run.
        if (c.appliedBefore) {
            // This first run names no pending trade to settle, so both records made below are
            // still there for the second run to deal with.
            ASSERT_EQ(a.apply(c.terms).outcome, ExchangeResult::Outcome::Done) << c.what;
        }
        // The second record is a bystander: it must survive in every row, which shows that only
        // the named one is removed.
        const std::string settled = newTradeSecret(), other = newTradeSecret();
        {
            data::dbAccess db(a.dir);
            // Both records are written before the lock is taken, since they need to write to the
            // same database.
            ASSERT_TRUE(recordPendingTrade(db, {settled, nlohmann::json::array(), nlohmann::json::array(), "ws://a", {}, false}));
            ASSERT_TRUE(recordPendingTrade(db, {other, nlohmann::json::array(), nlohmann::json::array(), "ws://a", {}, false}));
        }
        // Measured after the earlier run, so the row carried out before is compared with 1900
        // coins and not 2000.
        const std::int64_t coins = a.coins(), cards = a.cards();
        ExchangeResult result;
        data::Connection::setBusyTimeoutMs(50);
        {
            std::unique_ptr<data::Connection> lock;
            if (c.locked) {
                lock = std::make_unique<data::Connection>(a.dir / data::savedDb);
                lock->exec("BEGIN IMMEDIATE");
            }
            data::dbAccess db(a.dir);
            // The named record goes even when the terms cannot be given or were carried out
            // before, since trying again would change nothing. It stays when the club was locked,
            // because a later try can still succeed.
            result = applyTrade(db, c.terms, Settles{{settled}});
            if (lock) lock->exec("ROLLBACK");
        }
        data::Connection::setBusyTimeoutMs(data::Connection::kDefaultBusyTimeoutMs);
        EXPECT_EQ(result.outcome, c.outcome) << c.what;
        const auto left = pendingTrades(a.dir).value();
        std::vector<std::string> secrets;
        for (const auto& p : left) secrets.push_back(p.secret);
        const std::vector<std::string> expected =
            c.removed ? std::vector<std::string>{other} : std::vector<std::string>{settled, other};
        // The records come back in the order they were made, so the comparison covers their order
        // as well.
        EXPECT_EQ(secrets, expected) << c.what;
        const bool moved = c.outcome == ExchangeResult::Outcome::Done;
        EXPECT_EQ(a.coins(), moved ? coins - 100 : coins) << c.what;
        // One card goes and one comes, so the total stays the same even when the trade is done;
        // the coins show whether it was.
        EXPECT_EQ(a.cards(), cards) << c.what << ": one given, one come, or none";
    }
}

} // namespace
} // namespace tavrin::online
