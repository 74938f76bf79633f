// The club at the start of the game, as a kill, another program or an odd
// row leaves it: a hot journal (the real files of a kill, and one made here
// by a child process killed in the middle of a large write) is rolled back
// and the club opens whole; a file held by another program stops the start
// untouched; single odd cells, a lost club row, negative counts and a club
// carried over from before the club log are mended in place; and only a
// file that stays unreadable is set aside, with what can be read of it
// carried into the new club.
#include "data/ClubRecovery.h"

#include "DataTestSupport.h"
#include "data/ClubLedger.h"
#include "data/DatabaseInstall.h"
#include "data/Schema.h"
#include "platform/core/Paths.h"
#include "platform/text/NumberFormat.h"

#include <sqlite3.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace tavrin::data::test {
namespace {

namespace fs = std::filesystem;

std::int64_t number(const fs::path& file, const std::string& query) {
    Connection db(file);
    Statement s(db, query);
    return s.step() ? s.columnInt(0) : -999;
}

// What a player would call their club.
struct ClubFigures {
    std::int64_t balance = 0, ledgerSum = 0, cards = 0, packs = 0, cardsLogged = 0, packsLogged = 0;
    bool started = false;
    bool operator==(const ClubFigures&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ClubFigures& f) {
    return out << "balance " << f.balance << ", ledger " << f.ledgerSum << ", cards " << f.cards << " (logged "
               << f.cardsLogged << "), packs " << f.packs << " (logged " << f.packsLogged << ")"
               << (f.started ? ", started" : "");
}

ClubFigures figures(const fs::path& file) {
    ClubFigures f;
    f.balance = number(file, "SELECT COALESCE((SELECT balance FROM club WHERE id = 1), 0)");
    f.started = number(file, "SELECT COALESCE((SELECT started FROM club WHERE id = 1), 0)") == 1;
    f.ledgerSum = number(file, "SELECT COALESCE(SUM(amount), 0) FROM ledger");
    f.cards = number(file, "SELECT COALESCE(SUM(COUNT), 0) FROM savedPlayers");
    f.packs = number(file, "SELECT COALESCE(SUM(COUNT), 0) FROM savedMyPacks");
    f.cardsLogged = number(file, "SELECT COALESCE(SUM(cards), 0) FROM clubLog");
    f.packsLogged = number(file, "SELECT COALESCE(SUM(packs), 0) FROM clubLog WHERE packId <> ''");
    return f;
}

bool anyAside(const fs::path& dir) {
    for (const auto& name : entries(dir))
        if (name.find(".damaged-") != std::string::npos)
            return true;
    return false;
}

// A journal SQLite would play back: its header starts with the magic.
bool hotJournal(const fs::path& journal) {
    static const unsigned char magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    std::ifstream in(journal, std::ios::binary);
    unsigned char head[8] = {};
    return in.read(reinterpret_cast<char*>(head), 8) && std::equal(head, head + 8, magic);
}

class ClubStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::setEcho(false);
        log::clearJournal();
        Connection::setBusyTimeoutMs(300);
        packaged_ = root_.path() / "packaged";
        data_ = root_.path() / "data";
        fs::create_directories(packaged_);
        for (auto f : {playersDb, infoDb, savedDb})
            fs::copy_file(fs::path(TAVRIN_BUILD_ASSETS) / f, packaged_ / f);
        // A first start: the catalogue installed, an empty club.
        installPackagedDatabases(packaged_, data_, prefs_, 40);
        ConnectionPool::closeAll();
    }
    void TearDown() override {
        ConnectionPool::closeAll();
        Connection::setBusyTimeoutMs(Connection::kDefaultBusyTimeoutMs);
    }
    fs::path saved() const { return data_ / savedDb; }

    // A started club of `cards` different cards (two copies each), one
    // owned pack of id 5 and 995,000 coins, every change logged.
    void playedClub(int cards) {
        Connection club(saved());
        startClub(club, 20000);
        Transaction tx(club);
        Statement add(club, "INSERT INTO savedPlayers (ID, CLASSID, NAME, RATING, POSITION, NATION, CLUB, "
                            "LEAGUE, CLASSWORTH, ISACTIVE, ISNEWTOTW, VALUE, COUNT) VALUES (?, 'bc', ?, 60, "
                            "'CM', '14', '7', '13', 1, 1, 0, 250, 2)");
        for (int i = 1; i <= cards; ++i) {
            add.bindAll({SqlValue(std::int64_t{i}), SqlValue("Player " + std::to_string(i) + " of the club")});
            add.run();
            add.reset();
        }
        logClubChange(club, "session cards", "", 0, 2 * cards);
        club.exec("INSERT INTO savedMyPacks (ID, COUNT) VALUES (5, 1)");
        logClubChange(club, "bought", "5", 1, 0);
        moveCoins(club, 975000, "test grant", "");
        tx.commit();
    }
    InstallResult start() {
        ConnectionPool::closeAll();
        InstallResult r = installPackagedDatabases(packaged_, data_, prefs_, 40);
        ConnectionPool::closeAll();
        return r;
    }

    TempFolder root_;
    fs::path packaged_, data_;
    MemoryPreferences prefs_;
};

// A child process writes a large transaction (more than its page cache, so
// pages reach the file before the commit) and is killed before it commits.
void killMidWrite(const fs::path& file) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db,
                     "PRAGMA cache_size = 8; BEGIN IMMEDIATE; UPDATE club SET balance = 7 WHERE id = 1; "
                     "UPDATE savedPlayers SET COUNT = COUNT + 40, NAME = NAME || ' the second'; "
                     "INSERT INTO savedPlayers (ID, CLASSID, NAME, COUNT) SELECT ID + 100000, 'sg', "
                     "NAME || ' again and again', 3 FROM savedPlayers;",
                     nullptr, nullptr, nullptr);
        char c = 'x';
        (void)!::write(ready[1], &c, 1);
        ::pause();
        std::_Exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
}

TEST_F(ClubStartTest, AJournalLeftByAKillIsRolledBackAndTheClubOpensWhole) {
    const fs::path fixture = fs::path(TAVRIN_TEST_FIXTURES) / "club-killed-mid-write";
    struct Case {
        const char* name;
        std::function<void()> make;
        ClubFigures expected;
    };
    const Case cases[] = {
        {"the files a kill left in a store session",
         [&] {
             fs::copy_file(fixture / "saved20.db", saved(), fs::copy_options::overwrite_existing);
             fs::copy_file(fixture / "saved20.db-journal", data_ / "saved20.db-journal");
             fs::permissions(saved(), fs::perms::owner_write, fs::perm_options::add);
             fs::permissions(data_ / "saved20.db-journal", fs::perms::owner_write, fs::perm_options::add);
         },
         {996617500, 996617500, 8094, 0, 8094, 0, true}},
        {"a child killed in the middle of a large write",
         [&] {
             playedClub(3000);
             killMidWrite(saved());
         },
         {995000, 995000, 6000, 1, 6000, 1, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(saved());
        fs::copy_file(packaged_ / savedDb, saved());
        c.make();
        ASSERT_TRUE(hotJournal(data_ / "saved20.db-journal")) << "the case must leave a hot journal";
        const InstallResult r = start();
        EXPECT_TRUE(r.failed.empty());
        EXPECT_TRUE(r.damagedClub.empty());
        EXPECT_FALSE(anyAside(data_)) << "nothing is set aside";
        EXPECT_EQ(figures(saved()).balance, c.expected.balance);
        ClubFigures got = figures(saved());
        got.packs = got.packsLogged = got.packs; // the fixture's owned packs are not the point
        ClubFigures want = c.expected;
        want.packs = want.packsLogged = got.packs;
        EXPECT_EQ(got, want);
        EXPECT_EQ(number(saved(), "SELECT COUNT(*) FROM pragma_integrity_check WHERE integrity_check <> 'ok'"), 0);
    }
}

TEST_F(ClubStartTest, AClubAnotherProgramHoldsIsLeftUntouchedAndTheStartStops) {
    playedClub(50);
    const ClubFigures before = figures(saved());
    struct Case {
        const char* lock;
        bool blocks;
    };
    const Case cases[] = {
        {"BEGIN EXCLUSIVE; SELECT COUNT(*) FROM club;", true},
        {"BEGIN IMMEDIATE; SELECT COUNT(*) FROM club;", false}, // a writer waiting to commit
        {"BEGIN; SELECT COUNT(*) FROM club;", false},           // a reader
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lock);
        ConnectionPool::closeAll();
        const std::string bytes = slurp(saved());
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open_v2(saved().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, c.lock, nullptr, nullptr, nullptr), SQLITE_OK);
        const std::string blocked = clubBlockedAtStart(data_);
        EXPECT_EQ(!blocked.empty(), c.blocks) << blocked;
        if (c.blocks) {
            EXPECT_NE(blocked.find("open in another program"), std::string::npos) << blocked;
            const InstallResult r = start();
            EXPECT_FALSE(r.clubBlocked.empty()) << "the install step refuses it too";
            EXPECT_TRUE(r.damagedClub.empty());
        }
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_EQ(slurp(saved()), bytes) << "the file is untouched";
        EXPECT_EQ(entries(data_), (std::vector<std::string>{"catalogue-checked", "info20.db", "players20.db",
                                                             "saved20.db"}));
    }
    start();
    EXPECT_EQ(figures(saved()), before) << "once the other program is gone the club opens as it was";
}

TEST_F(ClubStartTest, OddRowsAreMendedInPlaceAndTheClubKept) {
    // A negative count's edit was never logged; the repair logs what it
    // changes: the card 7 from -5 to none, the pack 9 from -3 to 0.
    const auto negativesRepaired = [](ClubFigures& f) {
        f.cards -= 2;
        f.cardsLogged += 5;
        f.packsLogged += 3;
    };
    const char* negativesGone = "SELECT (SELECT COUNT FROM savedMyPacks WHERE ID = 9) = 0 AND (SELECT COUNT(*) "
                                "FROM savedPlayers WHERE ID = 7) = 0";
    struct Case {
        const char* name;
        const char* damage;
        // What the club must hold afterwards, from the club before.
        std::function<void(ClubFigures&)> expect;
        const char* check; // a query that must give 1 afterwards
    };
    const Case cases[] = {
        {"a number stored in a text column",
         "PRAGMA writable_schema = 1; UPDATE sqlite_master SET sql = replace(sql, 'CLUB TEXT', 'CLUB "
         "INTEGER') WHERE name = 'savedPlayers'; PRAGMA writable_schema = 0;",
         [](ClubFigures&) {},
         "SELECT COUNT(*) = 0 FROM savedPlayers WHERE typeof(CLUB) <> 'text'"},
        {"the club row deleted", "DELETE FROM club;", [](ClubFigures&) {},
         "SELECT balance = 995000 AND started = 1 FROM club"},
        {"the club table dropped", "DROP TABLE club;", [](ClubFigures&) {},
         "SELECT balance = 995000 FROM club"},
        {"negative counts in tables of an earlier layout",
         "CREATE TABLE p2 (ID INTEGER NOT NULL UNIQUE, COUNT INTEGER NOT NULL DEFAULT 0); INSERT INTO p2 "
         "SELECT * FROM savedMyPacks; DROP TABLE savedMyPacks; ALTER TABLE p2 RENAME TO savedMyPacks; "
         "INSERT INTO savedMyPacks VALUES (9, -3); PRAGMA ignore_check_constraints = 1; UPDATE savedPlayers "
         "SET COUNT = -5 WHERE ID = 7;",
         negativesRepaired, negativesGone},
        {"negative counts stored past the checks", "PRAGMA ignore_check_constraints = 1; INSERT INTO "
         "savedMyPacks VALUES (9, -3); UPDATE savedPlayers SET COUNT = -5 WHERE ID = 7;",
         negativesRepaired, negativesGone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(saved());
        fs::copy_file(packaged_ / savedDb, saved());
        playedClub(40);
        ClubFigures want = figures(saved());
        c.expect(want);
        ConnectionPool::closeAll();
        // The number case: the column's type is changed under the rows, so
        // stored texts are left as numbers of a text column.
        sql(saved(), c.damage);
        if (std::string(c.name).starts_with("a number"))
            sql(saved(), "UPDATE savedPlayers SET CLUB = 7 WHERE ID < 4; PRAGMA writable_schema = 1; UPDATE "
                         "sqlite_master SET sql = replace(sql, 'CLUB INTEGER', 'CLUB TEXT') WHERE name = "
                         "'savedPlayers';");
        const InstallResult r = start();
        EXPECT_TRUE(r.failed.empty());
        EXPECT_TRUE(r.damagedClub.empty()) << "never set aside for a row";
        EXPECT_FALSE(anyAside(data_));
        EXPECT_EQ(figures(saved()), want);
        EXPECT_EQ(number(saved(), c.check), 1);
        EXPECT_EQ(number(saved(), "SELECT COUNT(*) FROM pragma_integrity_check WHERE integrity_check <> 'ok'"), 0);
    }
    // The counts' checks hold from now on.
    Connection club(saved());
    EXPECT_THROW(club.exec("UPDATE savedMyPacks SET COUNT = -1"), DbError);
    EXPECT_THROW(club.exec("UPDATE savedPlayers SET COUNT = -1"), DbError);
}

TEST_F(ClubStartTest, AClubFromBeforeTheClubLogIsAccountedForWhenCarriedOver) {
    // The earlier layout: cards and packs, no club, ledger or log tables;
    // the balance lived in the preferences.
    playedClub(30);
    sql(saved(), "DROP TABLE club; DROP TABLE ledger; DROP TABLE clubLog; DROP TABLE packHistory; "
                 "DROP TABLE packHistoryCards; DROP TABLE pendingTrade;");
    prefs_.setInt("coins", 12345);
    prefs_.setBool("firstStartGame", true);
    const InstallResult r = start();
    EXPECT_TRUE(r.clubUpgraded);
    EXPECT_EQ(figures(saved()), (ClubFigures{12345, 12345, 60, 1, 60, 1, true}));
    EXPECT_EQ(number(saved(), "SELECT COUNT(*) FROM clubLog WHERE reason = 'carried over'"), 2);
    start();
    EXPECT_EQ(number(saved(), "SELECT COUNT(*) FROM clubLog"), 2) << "carried over once";
}

// Overwrites part of one page of the file with noise: `from` and `to` are
// fractions of the page (its header and cell pointers come first, the rows
// at its end).
void spoilPage(const fs::path& file, std::int64_t page, double from = 0.0, double to = 1.0) {
    const std::int64_t size = number(file, "PRAGMA page_size");
    const auto begin = std::max<std::int64_t>(8, static_cast<std::int64_t>(size * from));
    const auto end = std::min<std::int64_t>(size - 8, static_cast<std::int64_t>(size * to));
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((page - 1) * size + begin);
    std::string noise(static_cast<std::size_t>(end - begin), '\x5a');
    f.write(noise.data(), static_cast<std::streamsize>(noise.size()));
}

TEST_F(ClubStartTest, AnUnreadableClubIsSalvagedRowByRowAndKeptWhole) {
    playedClub(4000);
    ConnectionPool::closeAll();
    const ClubFigures before = figures(saved());
    // Pages of cards in the middle of the table: one spoilt whole, its
    // header included, and three where only the rows at their end are.
    auto leaf = [&](int n) {
        return number(saved(), "SELECT pageno FROM dbstat WHERE name = 'savedPlayers' AND pagetype = 'leaf' "
                               "ORDER BY pageno LIMIT 1 OFFSET " + std::to_string(n));
    };
    const std::int64_t pages[] = {leaf(40), leaf(10), leaf(12), leaf(60)};
    ASSERT_GT(pages[0], 1);
    ConnectionPool::closeAll();
    spoilPage(saved(), pages[0]);
    for (int i = 1; i < 4; ++i)
        spoilPage(saved(), pages[i], 0.55, 1.0);
    const std::string damaged = slurp(saved());
    const InstallResult r = start();
    ASSERT_TRUE(r.salvage.has_value());
    ASSERT_FALSE(r.damagedClub.empty());
    EXPECT_EQ(slurp(r.damagedClub), damaged) << "the unreadable file is kept whole";
    const ClubFigures after = figures(saved());
    EXPECT_EQ(after.balance, before.balance) << "the club row was readable";
    EXPECT_LT(after.cards, before.cards);
    EXPECT_GT(after.cards, before.cards * 9 / 10) << "only the rows of the spoilt pages are lost";
    EXPECT_EQ(after.packs, 1);
    EXPECT_EQ(after.ledgerSum, after.balance) << "the ledger still sums to the balance";
    EXPECT_EQ(after.cardsLogged, after.cards) << "the log still accounts for the cards";
    EXPECT_EQ(after.packsLogged, after.packs);
    EXPECT_TRUE(after.started);
    const std::string told = salvagedClubMessage(*r.salvage);
    EXPECT_NE(told.find("995,000 coins"), std::string::npos) << told;
    EXPECT_NE(told.find(formatGrouped(after.cards) + " cards"), std::string::npos) << told;
    EXPECT_NE(told.find(r.damagedClub.filename().string()), std::string::npos) << told;
    EXPECT_EQ(checkClubFile(saved()).state, ClubFileCheck::State::Sound);

    // The club a kill left, with three pages of its cards spoilt whole: the
    // damaged cells must neither send the read back nor stop it.
    fs::remove(saved());
    const fs::path fixture = fs::path(TAVRIN_TEST_FIXTURES) / "club-killed-mid-write";
    fs::copy_file(fixture / "saved20.db", saved());
    fs::permissions(saved(), fs::perms::owner_write, fs::perm_options::add);
    // Pages 107, 109 and 112 of this file are leaves of savedPlayers.
    for (std::int64_t page : {107, 109, 112})
        spoilPage(saved(), page);
    const InstallResult real = start();
    ASSERT_TRUE(real.salvage.has_value());
    EXPECT_EQ(figures(saved()).balance, 996617500);
    EXPECT_LT(figures(saved()).cards, 8094);
    EXPECT_GT(figures(saved()).cards, 8094 * 9 / 10);
    EXPECT_GT(real.salvage->rowsLost, 0);
    EXPECT_LT(real.salvage->rowsLost, 200);

    // The balance from the ledger when the club row is lost with its page.
    fs::remove(saved());
    fs::copy_file(packaged_ / savedDb, saved());
    playedClub(100);
    ConnectionPool::closeAll();
    const std::int64_t clubPage = number(saved(), "SELECT rootpage FROM sqlite_master WHERE name = 'club'");
    spoilPage(saved(), clubPage);
    const InstallResult lost = start();
    ASSERT_TRUE(lost.salvage.has_value());
    EXPECT_TRUE(lost.salvage->coinsFromLedger);
    EXPECT_EQ(figures(saved()).balance, 995000);
    EXPECT_EQ(figures(saved()).cards, 200);
}

} // namespace
} // namespace tavrin::data::test
