// Connections kept across OpenDB/CloseDB: reused with their statements while
// the file is the same, opened anew when it was replaced or deleted (never a
// stale read), shared by every dbAccess of one file so transaction brackets
// span them, and a transaction left open by raw SQL rolled back as closing
// did.
#include "DataTestSupport.h"

#include "data/Sqlite.h"
#include "platform/core/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tavrin::data::test {
namespace {

namespace fs = std::filesystem;

struct PoolTest : ::testing::Test {
    TempFolder folder;
    void SetUp() override { ConnectionPool::closeAll(); }
    void TearDown() override { ConnectionPool::closeAll(); }

    // A file named `name` in the folder with one table `t` holding `value`.
    fs::path makeFile(const std::string& name, const std::string& value, const std::string& extraTable = "") {
        fs::path file = folder.path() / name;
        Connection db(file, OpenMode::CreateMissing);
        db.exec("CREATE TABLE t(v TEXT)");
        if (!extraTable.empty()) db.exec("CREATE TABLE " + extraTable + "(x)");
        Statement s(db, "INSERT INTO t VALUES (?)");
        s.bind(1, SqlValue(value)).run();
        return file;
    }
    std::string read(dbAccess& db, const std::string& name) {
        db.OpenDB(name);
        RecordList rows = db.query("SELECT v FROM t");
        db.CloseDB();
        return rows.empty() ? "" : text(rows[0], 0);
    }
};

TEST_F(PoolTest, ABracketReusesTheConnectionAndItsStatements) {
    makeFile("a.db", "one");
    dbAccess db(folder.path());
    db.OpenDB("a.db");
    const sqlite3* first = db.dbcon().get();
    db.query("SELECT v FROM t");
    std::size_t prepared = db.dbcon().cachedCount();
    db.CloseDB();
    db.OpenDB("a.db");
    EXPECT_EQ(db.dbcon().get(), first);
    db.query("SELECT v FROM t");
    EXPECT_EQ(db.dbcon().cachedCount(), prepared);
    // A second holder of the same file shares it.
    dbAccess other(folder.path());
    other.OpenDB("a.db");
    EXPECT_EQ(other.dbcon().get(), first);
    other.CloseDB();
    db.CloseDB();
    EXPECT_EQ(ConnectionPool::size(), 1u);
}

TEST_F(PoolTest, AReplacedOrDeletedFileIsNeverReadThroughTheOldConnection) {
    struct Case {
        const char* what;
        void (*replace)(const fs::path& file, const fs::path& fresh);
    };
    const Case cases[] = {
        {"renamed over (install step, download, restore)",
         [](const fs::path& file, const fs::path& fresh) { fs::rename(fresh, file); }},
        {"deleted, then copied anew",
         [](const fs::path& file, const fs::path& fresh) {
             fs::remove(file);
             fs::copy_file(fresh, file);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConnectionPool::closeAll();
        fs::remove(folder.path() / "p.db");
        fs::path file = makeFile("p.db", "old", "gr");
        dbAccess db(folder.path());
        ASSERT_EQ(read(db, "p.db"), "old");
        db.OpenDB("p.db");
        EXPECT_TRUE(db.hasTable("gr"));
        db.CloseDB();
        fs::path fresh = makeFile("fresh.db", "new", "gc");
        c.replace(file, fresh);
        fs::remove(fresh);
        EXPECT_EQ(read(db, "p.db"), "new");
        // The table names are the new file's.
        db.OpenDB("p.db");
        EXPECT_FALSE(db.hasTable("gr"));
        EXPECT_TRUE(db.hasTable("gc"));
        db.CloseDB();
    }
}

TEST_F(PoolTest, TableNamesFollowTablesMadeLaterOnTheFile) {
    makeFile("c.db", "x");
    dbAccess db(folder.path());
    db.OpenDB("c.db");
    EXPECT_FALSE(db.hasTable("ic"));
    {
        Connection writer(folder.path() / "c.db"); // another connection
        writer.exec("CREATE TABLE ic(x)");
    }
    EXPECT_TRUE(db.hasTable("ic"));
    EXPECT_FALSE(db.hasTable("sqlite_master"));
    db.CloseDB();
}

TEST_F(PoolTest, BracketsSpanEveryHolderOfTheFileAndLooseTransactionsRollBack) {
    makeFile("s.db", "start");
    dbAccess a(folder.path()), b(folder.path());
    auto count = [&] {
        dbAccess c(folder.path());
        c.OpenDB("s.db");
        auto n = c.query("SELECT COUNT(*) FROM t");
        c.CloseDB();
        return text(n[0], 0);
    };
    // A bracket on one holder covers writes made through another: rolled
    // back together, committed together.
    for (bool commit : {false, true}) {
        a.OpenDB("s.db");
        {
            Transaction tx(a.dbcon());
            b.OpenDB("s.db");
            b.query("INSERT INTO t VALUES ('more')");
            b.CloseDB();
            if (commit) tx.commit();
        }
        a.CloseDB();
    }
    EXPECT_EQ(count(), "2");

    // A bracket still open when its dbAccess closes ends on its own connection.
    a.OpenDB("s.db");
    {
        Transaction tx(a.dbcon());
        a.query("INSERT INTO t VALUES ('late')");
        a.CloseDB();
        a.OpenDB("s.db");
        a.CloseDB();
        tx.commit();
    }
    EXPECT_EQ(count(), "3");

    // Raw SQL that begins and never ends: giving the file back rolls it
    // back, as closing the connection did, and frees the write lock.
    a.OpenDB("s.db");
    a.query("BEGIN IMMEDIATE");
    a.query("INSERT INTO t VALUES ('lost')");
    a.CloseDB();
    EXPECT_EQ(count(), "3");
    Connection other(folder.path() / "s.db");
    EXPECT_NO_THROW(other.exec("BEGIN IMMEDIATE; COMMIT"));
}

TEST_F(PoolTest, AStatementInUseIsNotHandedOutTwice) {
    makeFile("n.db", "x");
    Connection db(folder.path() / "n.db");
    db.exec("INSERT INTO t VALUES ('y')");
    Statement outer = db.cached("SELECT v FROM t ORDER BY v");
    ASSERT_TRUE(outer.step());
    EXPECT_EQ(text(outer.row(), 0), "x");
    {
        Statement inner = db.cached("SELECT v FROM t ORDER BY v");
        ASSERT_TRUE(inner.step());
        EXPECT_EQ(text(inner.row(), 0), "x");
    }
    ASSERT_TRUE(outer.step());
    EXPECT_EQ(text(outer.row(), 0), "y");
    outer.finalize();
    // Given back reset and unbound: the next borrower starts afresh.
    Statement again = db.cached("SELECT v FROM t ORDER BY v");
    ASSERT_TRUE(again.step());
    EXPECT_EQ(text(again.row(), 0), "x");
    // Closing the connection while one is borrowed leaves the borrower safe.
    db.close();
    EXPECT_NO_THROW(again.finalize());
}

TEST_F(PoolTest, OnlyAFewIdleFilesStayOpen) {
    dbAccess db(folder.path());
    for (int i = 0; i < 10; ++i) {
        std::string name = "f" + std::to_string(i) + ".db";
        makeFile(name, "v");
        EXPECT_EQ(read(db, name), "v");
    }
    EXPECT_LE(ConnectionPool::size(), ConnectionPool::kIdle);
}

// A connection given back more often than it was taken would let the pool
// close it under a holder that still uses it: the program stops instead.
TEST_F(PoolTest, AConnectionGivenBackTwiceStopsTheProgram) {
    const fs::path file = makeFile("a.db", "one");
    EXPECT_DEATH(
        {
            auto held = ConnectionPool::acquire(file);
            auto copy = held;
            ConnectionPool::release(held);
            ConnectionPool::release(copy);
        },
        "given back more often than it was taken");
}

} // namespace
} // namespace tavrin::data::test
