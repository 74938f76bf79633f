// The after-kill checks catch what a kill could do wrong: coins taken
// without their pack, a pack or cards from nowhere, a ledger that does not
// sum, a pack history that does not match the packs opened, a damaged file.
#include "ClubCheck.h"
#include "../support/TempFolder.h"

#include "data/ClubLedger.h"
#include "data/PackHistory.h"
#include "data/Schema.h"
#include "data/fixture/DataFixture.h"
#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>

namespace tavrin::crash {
namespace {

namespace fs = std::filesystem;

// Each test gets a new fixture object, so a temporary folder of its own. The helpers open their
// own connections and close them before returning, so checkClubFolder reads only what was
// committed.
class ClubCheck : public ::testing::Test {
protected:
    void SetUp() override {
        log::setEcho(false);
        // The catalogue goes in before any purchase, since buy() reads the price of pack 3 from
        // the info database.
        data::fixture::Catalogue::standard().write(dir);
        data::Connection saved(dir / data::savedDb);
        data::startClub(saved, 20000);
    }
    // Runs f inside one transaction on a connection of its own, so everything a case writes lands
    // in a single commit. If f throws, the commit is never reached.
    void change(const std::function<void(const data::Connection&)>& f) {
        data::Connection saved(dir / data::savedDb);
        // Declared after the connection, so it is destroyed first, while the connection is still
        // open.
        data::Transaction tx(saved);
        f(saved);
        tx.commit();
    }
    // A sound purchase of n packs of the fixture's pack 3.
    void buy(int n) {
        data::Connection info(dir / data::infoDb);
        data::Statement s(info, "SELECT price FROM packs WHERE Id = 3");
        // A failed ASSERT returns from buy() only; the calling test carries on without the
        // purchase.
        ASSERT_TRUE(s.step());
        const std::int64_t price = s.columnInt(0);
        // Coins, owned packs and club log change together, because the check compares them with
        // one another: buy(2) takes twice the price, adds 2 to COUNT and logs 2 packs.
        change([&](const data::Connection& saved) {
            data::moveCoins(saved, -price * n, "pack bought", "pack 3 x" + std::to_string(n));
            // A repeat purchase adds to the row already there: buy(1) followed by buy(2) leaves a
            // COUNT of 3.
            saved.exec("INSERT INTO savedMyPacks (ID, COUNT) VALUES (3, " + std::to_string(n) +
                       ") ON CONFLICT (ID) DO UPDATE SET COUNT = COUNT + " + std::to_string(n));
            data::logClubChange(saved, "bought", "3", n, 0);
        });
    }
    // Must stay above dir, which is initialised from it; members are initialised in the order they
    // are declared.
    test::TempFolder folder{"tavrin-check-"};
    fs::path dir = folder.path();
};

TEST_F(ClubCheck, ASoundClubPasses) {
    buy(2);
    auto r = checkClubFolder(dir);
    // The message after << is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(r.problems.empty()) << r.problems.front();
}

TEST_F(ClubCheck, EachFaultIsFound) {
    // One fault: damage is committed on top of a sound club that has bought one pack, and says is
    // the text the first reported problem must contain.
    struct Case {
        const char* what;
        std::function<void(const data::Connection&)> damage;
        const char* says;
    };
    // Most entries change one side of an account and leave the other alone. With one pack already
    // bought, setting COUNT to 3 gives 3 owned against 1 recorded.
    const std::vector<Case> cases = {
        {"coins taken, no pack",
         [](const data::Connection& s) { data::moveCoins(s, -1000, "pack bought", "pack 3 x1"); },
         "coins paid for packs worth"},
        {"a pack from nowhere", [](const data::Connection& s) { s.exec("UPDATE savedMyPacks SET COUNT = 3"); },
         "pack 3: 3 owned"},
        {"cards from nowhere",
         [](const data::Connection& s) {
             s.exec("INSERT INTO savedPlayers (ID, CLASSID, COUNT) VALUES (1, 'gr', 1)");
         },
         "1 cards in the club"},
        {"a balance the ledger does not give",
         [](const data::Connection& s) { s.exec("UPDATE club SET balance = balance + 5"); }, "ledger sums to"},
        {"a daily reward paid twice on one day",
         [](const data::Connection& s) {
             data::logClubChange(s, "daily reward", "", 0, 0);
             data::logClubChange(s, "daily reward", "", 0, 0);
         },
         "was paid 2 times"},
        {"a second start balance",
         [](const data::Connection& s) { data::moveCoins(s, 20000, "start balance", "new club"); },
         "start balance was paid 2 times"},
        {"a market card without its coins",
         [](const data::Connection& s) {
             // The card and its log row agree, so the card count still adds up and what remains is
             // the missing payment: 1 bought, 0 paid for.
             s.exec("INSERT INTO savedPlayers (ID, CLASSID, COUNT) VALUES (1, 'gr', 1)");
             data::logClubChange(s, "market bought", "", 0, 1);
         },
         "1 cards bought on the market, 0 paid for"},
        {"a market card bought under its value",
         [](const data::Connection& s) {
             s.exec("INSERT INTO savedPlayers (ID, CLASSID, COUNT) VALUES (1, 'gr', 1)");
             data::logClubChange(s, "market bought", "", 0, 1);
             // Card, log row and payment now match in number; the amount alone is wrong, 100 coins
             // against a value of 1100.
             data::moveCoins(s, -100, "player bought", "card 1:gr");
         },
         "'card 1:gr' bought for 100 coins, its value is 1100"},
        {"a sale paid, the copy kept",
         [](const data::Connection& s) { data::moveCoins(s, 200, "player sold", "card 1:gr x1"); },
         "0 market sales, 1 paid out"},
        {"a duel paid without its fee",
         [](const data::Connection& s) {
             data::moveCoins(s, 7500, "duel reward", "duel won: co#7500");
             data::logClubChange(s, "duel won", "", 0, 0);
         },
         "1 duels paid out, 0 fees taken"},
        {"a duel fee of another amount",
         [](const data::Connection& s) { data::moveCoins(s, -10000, "duel fee", "duel against the computer"); },
         "1 duel fees that are not 20,000 coins"},
        {"a duel win paid twice",
         [](const data::Connection& s) {
             data::moveCoins(s, -20000, "duel fee", "duel against the computer");
             // The fee is right and one win is logged, but 15000 is twice the 7500 that the text
             // co#7500 names for a win.
             data::moveCoins(s, 15000, "duel reward", "duel won: co#7500");
             data::logClubChange(s, "duel won", "", 0, 0);
         },
         "15000 coins of duel rewards for 1 wins and 0 draws"},
        {"a trade's coins without its cards",
         [](const data::Connection& s) { data::moveCoins(s, 500, "trade received", "trade 7"); },
         "coins of trade 7 moved without the trade's cards"},
        {"a trade applied twice",
         [](const data::Connection& s) {
             data::logClubChange(s, "trade 7", "", 0, 0);
             data::logClubChange(s, "trade 7", "", 0, 0);
         },
         "trade 7 applied more than once"},
        {"a challenge recorded, nothing paid for it",
         [](const data::Connection& s) {
             s.exec("INSERT INTO savedSBC (id, Category, SubCategory) VALUES ('3', '', '2')");
         },
         "challenge 3 recorded with 0 paid changes"},
        {"a challenge paid, never recorded",
         [](const data::Connection& s) {
             data::logClubChange(s, "challenge 3", "", 0, 0);
             data::moveCoins(s, 5000, "challenge reward", "challenge 3: co#5000");
         },
         "challenge 3 paid 1 times, never recorded"},
        {"a challenge reward paid twice",
         [](const data::Connection& s) {
             s.exec("INSERT INTO savedSBC (id, Category, SubCategory) VALUES ('3', '', '2')");
             data::logClubChange(s, "challenge 3", "", 0, 0);
             // One record and one log row allow one payment of 5000, as co#5000 says; 10000 is
             // twice that.
             data::moveCoins(s, 10000, "challenge reward", "challenge 3: co#5000");
         },
         "challenge 3 paid 10000 coins for 1 x 5000"},
        {"challenge coins without a challenge",
         [](const data::Connection& s) { data::moveCoins(s, 700, "challenge reward", "challenge 9: co#700"); },
         "700 coins of challenge rewards, the challenges paid 0"},
        {"a pack opened, missing from the pack history",
         [](const data::Connection& s) {
             // The card and the "opened" row balance each other, which leaves the absent history
             // entry as the fault.
             s.exec("INSERT INTO savedPlayers (ID, CLASSID, COUNT) VALUES (1, 'gr', 1)");
             data::logClubChange(s, "opened", "70", 0, 1);
         },
         "1 packs opened, 0 in the pack history"},
        {"a pack in the history that was never opened",
         [](const data::Connection& s) {
             data::recordOpenedPack(s, {"70", "advert", "0:0:0", {{"1:gr", "gr", "Gr Player 1", 61, 1, false}}});
         },
         "0 packs opened, 1 in the pack history"},
    };
    for (const auto& c : cases) {
        // Every case needs a fresh club, or the damage of an earlier one could be reported first.
        data::fixture::Catalogue::standard().write(dir);
        {
            data::Connection saved(dir / data::savedDb);
            data::startClub(saved, 20000);
        }
        buy(1);
        change(c.damage);
        auto r = checkClubFolder(dir);
        EXPECT_TRUE(r.accountingFault) << c.what;
        // Stops here on an empty list, because front() below would be undefined.
        ASSERT_FALSE(r.problems.empty()) << c.what;
        // Looks at the first problem only, so the order in which checkClubFolder reports matters
        // when one fault causes several.
        EXPECT_NE(r.problems.front().find(c.says), std::string::npos) << c.what << ": " << r.problems.front();
    }
}

TEST_F(ClubCheck, ADamagedFileIsCorrupt) {
    // The text matches the first 15 bytes of a SQLite header, but the 16th must be zero and is 'x'
    // here. The temporary stream closes at the end of the statement, so the bytes are on disk
    // before the check.
    std::ofstream(dir / data::infoDb, std::ios::binary | std::ios::trunc) << "SQLite format 3" << std::string(4000, 'x');
    auto r = checkClubFolder(dir);
    EXPECT_TRUE(r.corruptDatabase);
}

// The cases share one folder and run in order without a reset: the third deletes a ledger row of
// the club the second started. Each must leave a club that the next snapshot accepts.
TEST_F(ClubCheck, AClubSetAsideOrRestartedLosesItsHistory) {
    buy(1);
    const struct {
        const char* name;
        std::function<void()> run; // what happened between the snapshot and the check
        bool lost;
    } cases[] = {
        {"a run that adds to the club", [this] { buy(2); }, false},
        {"the club started anew",
         [this] {
             // The new club has a start balance again, but the purchase rows in the snapshot are
             // gone, and that counts as lost history.
             fs::remove(dir / data::savedDb);
             data::fixture::Catalogue::standard().write(dir);
             data::Connection saved(dir / data::savedDb);
             data::startClub(saved, 20000);
         },
         true},
        {"a commit undone", [this] { change([](const data::Connection& s) { s.exec("DELETE FROM ledger WHERE id = (SELECT MAX(id) FROM ledger)"); }); }, true},
        {"the club file set aside",
         [this] { std::ofstream(dir / "saved20.db.damaged-20270103-101010") << "old club"; }, true},
    };
    for (const auto& c : cases) {
        // Taken anew for each case, so losses from an earlier case are not counted again.
        const ClubSnapshot before = snapshotClub(dir);
        ASSERT_TRUE(before.club);
        c.run();
        const auto problems = continuityProblems(before, dir);
        // Added rows must give no problem, lost ones at least one. The list may be empty when this
        // fails, hence the guard before front().
        EXPECT_EQ(!problems.empty(), c.lost) << c.name << ": " << (problems.empty() ? "" : problems.front());
    }
}

} // namespace
} // namespace tavrin::crash
