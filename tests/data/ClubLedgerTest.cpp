// The club ledger: the balance bound, movements that commit with the club
// change or not at all, the first start, the carry-over from an earlier
// version, the start-up check, and a locked file.
#include "data/ClubLedger.h"

#include "DataTestSupport.h"
#include "data/ClubChange.h"
#include "data/DatabaseInstall.h"
#include "data/PreferenceKeys.h"

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

namespace tavrin::data {
namespace {

class Ledger : public test::DataTest {
protected:
    Connection saved() { return Connection(folder_.path() / savedDb); }
    std::int64_t count(const std::string& sql) {
        Connection c = saved();
        Statement s(c, sql);
        return s.step() ? s.columnInt(0) : -1;
    }
    std::int64_t rows() { return count("SELECT COUNT(*) FROM ledger"); }
    std::int64_t packs(const std::string& id) {
        return count("SELECT COALESCE(SUM(COUNT), 0) FROM savedMyPacks WHERE ID = '" + id + "'");
    }
    // One movement in its own transaction.
    void move(std::int64_t amount) {
        Connection c = saved();
        Transaction tx(c);
        moveCoins(c, amount, "test", "");
        tx.commit();
    }
};

TEST_F(Ledger, TheBoundRefusesWithoutWriting) {
    struct Case {
        std::int64_t start, amount;
        bool allowed;
    };
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    for (const Case& c : {Case{0, 0, true}, Case{100, -100, true}, Case{100, -101, false},
                          Case{0, kMaxBalance, true}, Case{1, kMaxBalance, false},
                          Case{kMaxBalance - 500, 500, true}, Case{kMaxBalance - 499, 500, false},
                          Case{10, big, false}, Case{10, -big, false},
                          Case{10, std::numeric_limits<std::int64_t>::min(), false},
                          Case{kMaxBalance, -kMaxBalance, true}}) {
        fixture::setClubBalance(folder_.path(), c.start);
        const std::int64_t before = rows();
        Connection db = saved();
        Transaction tx(db);
        if (c.allowed) {
            EXPECT_EQ(moveCoins(db, c.amount, "case", "x"), c.start + c.amount) << c.amount;
            tx.commit();
            EXPECT_EQ(rows(), before + 1);
        } else {
            EXPECT_THROW(moveCoins(db, c.amount, "case", "x"), LedgerError) << c.start << " " << c.amount;
            tx.commit(); // a refusal wrote nothing, even with the commit
            EXPECT_EQ(rows(), before);
        }
        EXPECT_EQ(clubBalance(db), c.allowed ? c.start + c.amount : c.start);
        EXPECT_TRUE(checkLedger(db).ok());
    }
    // A grant past the bound says so in the log.
    EXPECT_TRUE(log::journalContains("past the bound"));
}

TEST_F(Ledger, AMovementNeedsATransactionAndRollsBackWithIt) {
    Connection db = saved();
    EXPECT_THROW(moveCoins(db, 100, "loose", ""), DbError);
    EXPECT_EQ(rows(), 0);
    {
        Transaction tx(db);
        moveCoins(db, 700, "pack reward", "pack 1 opened");
        db.exec("INSERT INTO savedMyPacks (ID, COUNT) VALUES (5, 1)");
        // no commit: the coins go with the pack
    }
    EXPECT_EQ(clubBalance(db), 0);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(packs("5"), 0);
}

TEST_F(Ledger, AClubChangeWithASwallowedFailureChangesNothing) {
    fixture::setClubBalance(folder_.path(), 5000);
    dbAccess db(folder_.path());
    // insertOrUpdateMyPack logs and carries on; the change must still fail.
    ClubChangeResult r = changeClub(db, [](dbAccess& club) {
        moveCoins(club.dbcon(), -2500, "pack bought", "pack 5 x1");
        club.dbcon().exec("CREATE TEMP TRIGGER boom BEFORE INSERT ON savedMyPacks "
                          "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        club.insertOrUpdateMyPack("5", 1);
    });
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.refused);
    EXPECT_NE(r.error.find("disk full"), std::string::npos) << r.error;
    EXPECT_EQ(fixture::clubBalanceIn(folder_.path()), 5000);
    EXPECT_EQ(packs("5"), 0);

    r = changeClub(db, [](dbAccess& club) {
        moveCoins(club.dbcon(), -9000, "pack bought", "pack 5 x1");
        club.insertOrUpdateMyPack("5", 1);
    });
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(packs("5"), 0);
}

TEST_F(Ledger, FirstStartGivesTheBalanceAndTheMarkTogether) {
    Connection db = saved();
    EXPECT_FALSE(clubStarted(db));
    EXPECT_FALSE(clubStartedIn(folder_.path()));
    // A first start cut short between the balance and the mark leaves a new
    // club, which the next start starts properly.
    db.exec("CREATE TEMP TRIGGER cut BEFORE UPDATE OF started ON club "
            "BEGIN SELECT RAISE(ABORT, 'killed'); END");
    EXPECT_THROW(startClub(db, 20000), DbError);
    EXPECT_EQ(clubBalance(db), 0);
    EXPECT_FALSE(clubStarted(db));
    EXPECT_EQ(rows(), 0);
    db.exec("DROP TRIGGER cut");

    EXPECT_TRUE(startClub(db, 20000));
    EXPECT_FALSE(startClub(db, 20000)) << "never paid twice";
    EXPECT_EQ(clubBalance(db), 20000);
    EXPECT_TRUE(clubStartedIn(folder_.path()));
    EXPECT_EQ(rows(), 1);
}

// A saved20.db of the last version: no club or ledger tables, the balance and
// mark in the preferences.
TEST_F(Ledger, TheLastVersionsClubKeepsItsBalanceOnce) {
    {
        Connection db = saved();
        db.exec("DROP TABLE club");
        db.exec("DROP TABLE ledger");
        db.exec("INSERT INTO savedMyPacks (ID, COUNT) VALUES (5, 2)");
    }
    prefs::coins.set(*prefs_, 15000);
    prefs::firstStartGame.set(*prefs_, true);
    EXPECT_TRUE(carryOverClub(folder_.path() / savedDb, *prefs_));
    EXPECT_FALSE(prefs_->hasKey("coins"));
    EXPECT_FALSE(prefs_->hasKey("firstStartGame"));
    Connection db = saved();
    EXPECT_EQ(clubBalance(db), 15000);
    EXPECT_TRUE(clubStarted(db));
    EXPECT_TRUE(checkLedger(db).ok());
    EXPECT_EQ(packs("5"), 2);
    auto history = recentMovements(db);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].reason, "carried over");

    // Taken once: a preference written again later (an older build run on
    // the same folder) does not add to the club.
    prefs::coins.set(*prefs_, 99999);
    EXPECT_FALSE(carryOverClub(folder_.path() / savedDb, *prefs_));
    EXPECT_EQ(clubBalance(db), 15000);
    EXPECT_FALSE(prefs_->hasKey("coins"));

    // Out-of-range old balances are clamped into the bound.
    struct Case {
        std::int64_t legacy, kept;
    };
    for (const Case& c : {Case{-200, 0}, Case{std::numeric_limits<std::int64_t>::max(), kMaxBalance},
                          Case{0, 0}}) {
        Connection fresh = saved();
        fresh.exec("DELETE FROM club");
        fresh.exec("DELETE FROM ledger");
        EXPECT_TRUE(upgradeClubFile(fresh, c.legacy, true));
        EXPECT_EQ(clubBalance(fresh), c.kept) << c.legacy;
        EXPECT_TRUE(checkLedger(fresh).ok());
    }
}

TEST_F(Ledger, TheStartUpCheckFindsADifference) {
    move(1200);
    move(-200);
    EXPECT_TRUE(checkLedgerAtStartup(folder_.path()).ok());
    EXPECT_TRUE(log::journalContains("2 movements sum to the balance of 1000"));
    {
        Connection db = saved();
        db.exec("UPDATE club SET balance = 5000");
    }
    LedgerCheck check = checkLedgerAtStartup(folder_.path());
    EXPECT_FALSE(check.ok());
    EXPECT_EQ(check.ledgerSum, 1000);
    EXPECT_TRUE(log::journalContains("ERROR:ledger check: the balance is 5000 but the 2 movements sum to 1000"));
}

TEST_F(Ledger, HistoryIsNewestFirstAndLimited) {
    for (int i = 1; i <= 60; ++i) move(i);
    Connection db = saved();
    auto history = recentMovements(db);
    ASSERT_EQ(history.size(), 50u);
    EXPECT_EQ(history.front().amount, 60);
    EXPECT_EQ(history.front().balanceAfter, 60 * 61 / 2);
    EXPECT_EQ(history.back().amount, 11);
    EXPECT_EQ(history.front().at.size(), 19u) << history.front().at;
}

// A backup tool reading the club: a short read waits, a long one fails the
// purchase and changes nothing.
TEST_F(Ledger, AReaderHoldingTheFile) {
    fixture::setClubBalance(folder_.path(), 5000);
    Connection::setBusyTimeoutMs(1500);
    auto buy = [this] {
        dbAccess db(folder_.path());
        return changeClub(db, [](dbAccess& club) {
            moveCoins(club.dbcon(), -2500, "pack bought", "pack 5 x1");
            club.insertOrUpdateMyPack("5", 1);
        });
    };
    {
        Connection reader = saved();
        reader.exec("BEGIN");
        reader.exec("SELECT COUNT(*) FROM savedPlayers");
        // The reader lets go only once the purchase waits for it: the
        // purchase runs on this thread's pooled connection to the club,
        // whose wait for a lock is watched here.
        std::shared_ptr<Connection> club = ConnectionPool::acquire(folder_.path() / savedDb);
        std::atomic<bool> waiting{false};
        sqlite3_busy_handler(
            club->get(),
            [](void* flag, int tries) {
                static_cast<std::atomic<bool>*>(flag)->store(true);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return tries < 1500 ? 1 : 0;
            },
            &waiting);
        std::atomic<bool> bought{false};
        std::thread release([&reader, &waiting, &bought] {
            while (!waiting && !bought)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            reader.exec("COMMIT");
        });
        ClubChangeResult r = buy();
        bought = true;
        release.join();
        sqlite3_busy_timeout(club->get(), Connection::busyTimeoutMs());
        ConnectionPool::release(club);
        EXPECT_TRUE(waiting) << "the purchase never waited for the reader";
        EXPECT_TRUE(r.ok) << r.error;
    }
    EXPECT_EQ(fixture::clubBalanceIn(folder_.path()), 2500);
    EXPECT_EQ(packs("5"), 1);

    Connection::setBusyTimeoutMs(100);
    Connection reader = saved();
    reader.exec("BEGIN");
    reader.exec("SELECT COUNT(*) FROM savedPlayers");
    ClubChangeResult r = buy();
    reader.exec("COMMIT");
    Connection::setBusyTimeoutMs(Connection::kDefaultBusyTimeoutMs);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("locked"), std::string::npos) << r.error;
    EXPECT_EQ(fixture::clubBalanceIn(folder_.path()), 2500);
    EXPECT_EQ(packs("5"), 1);
}

} // namespace
} // namespace tavrin::data
