// The club ledger; see ClubLedger.h.
#include "data/ClubLedger.h"

#include "data/ClubRecovery.h"
#include "data/Schema.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"

#include <sqlite3.h>

#include <cstdio>

namespace tavrin::data {

namespace {

std::string nowText() {
    return calendar::now().text();
}

// SQLite turns autocommit off between BEGIN and the COMMIT or ROLLBACK that ends it, so a nonzero
// answer means no transaction is open. A null connection is refused before SQLite is asked about
// it.
void requireTransaction(const Connection& saved, std::string_view what) {
    if (!saved || sqlite3_get_autocommit(saved.get()) != 0)
        throw DbError(std::string(what) + " outside a transaction");
}

bool hasTable(const Connection& saved, std::string_view name) {
    Statement s(saved, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    s.bind(1, std::string(name));
    return s.step();
}

bool hasClubTable(const Connection& saved) {
    return hasTable(saved, "club");
}

// The club row's balance and mark; a missing row reads as 0 and not started.
struct ClubRow {
    std::int64_t balance = 0;
    bool started = false;
};

ClubRow readClub(const Connection& saved) {
    Statement s(saved, "SELECT balance, started FROM club WHERE id = 1");
    ClubRow row;
    if (s.step()) {
        row.balance = s.columnInt(0);
        row.started = s.columnInt(1) != 0;
    }
    return row;
}

// Writes the history row only and leaves club.balance alone. A caller has to store the matching
// balance in the same transaction, or the ledger no longer sums to it.
void appendRow(const Connection& saved, std::int64_t amount, std::string_view reason,
               std::string_view paidFor, std::int64_t after) {
    Statement s(saved, "INSERT INTO ledger (at, reason, amount, balanceAfter, paidFor) "
                       "VALUES (?, ?, ?, ?, ?)");
    s.bindAll({nowText(), std::string(reason), amount, after, std::string(paidFor)});
    s.run();
}

} // namespace

std::int64_t clubBalance(const Connection& saved) {
    return readClub(saved).balance;
}

// All checks come before the first write, so a refusal leaves both tables as they were. The
// balance and its ledger row are then written one after the other, and the caller's commit makes
// them final.
std::int64_t moveCoins(const Connection& saved, std::int64_t amount, std::string_view reason,
                       std::string_view paidFor) {
    requireTransaction(saved, "coin movement");
    const std::string what = std::string(reason) + (paidFor.empty() ? "" : " (" + std::string(paidFor) + ")");
    // Checked before the addition: with a balance of 0 to 2,000,000,000, the sum stays between
    // -2,000,000,000 and 4,000,000,000. The bound also keeps the negation in the message below
    // from overflowing.
    if (amount > kMaxBalance || amount < -kMaxBalance) {
        log::error("coins refused: " + std::to_string(amount) + " for " + what +
                   " is past the bound of " + std::to_string(kMaxBalance));
        throw LedgerError("an amount of " + std::to_string(amount) + " coins is out of bounds");
    }
    const std::int64_t before = clubBalance(saved);
    const std::int64_t after = before + amount; // both bounded: cannot overflow
    // With 300 held and an amount of -500, after is -200 and the message reads 300 held, 500
    // asked. A plain lack of coins is thrown without an error line, unlike the two bound refusals.
    if (after < 0)
        throw LedgerError("not enough coins: " + std::to_string(before) + " held, " +
                          std::to_string(-amount) + " asked");
    if (after > kMaxBalance) {
        log::error("coins refused: " + std::to_string(amount) + " for " + what + " would take " +
                   std::to_string(before) + " past the bound of " + std::to_string(kMaxBalance));
        throw LedgerError("the balance cannot go past " + std::to_string(kMaxBalance) + " coins");
    }
    // The first movement creates the row, later ones replace the balance. The started column is
    // not named here, so an existing mark survives, and a row alone does not prove that the club
    // was started.
    Statement s(saved, "INSERT INTO club (id, balance) VALUES (1, ?1) "
                       "ON CONFLICT (id) DO UPDATE SET balance = ?1");
    s.bind(1, after);
    s.run();
    appendRow(saved, amount, reason, paidFor, after);
    return after;
}

bool clubStarted(const Connection& saved) {
    return readClub(saved).started;
}

// Depends on the exact reason text that startClub hands to moveCoins; the two must change
// together. A balance taken over by upgradeClubFile has the reason 'carried over' and does not
// match.
bool startedHere(const Connection& saved) {
    Statement s(saved, "SELECT 1 FROM ledger WHERE reason = 'start balance' LIMIT 1");
    return s.step();
}

bool clubStartedIn(const std::filesystem::path& dataFolder) {
    try {
        const auto file = dataFolder / savedDb;
        if (!std::filesystem::exists(file))
            return false;
        Connection saved(file);
        // A file without the club table is answered here, before clubStarted would query a table
        // that does not exist.
        return hasClubTable(saved) && clubStarted(saved);
    } catch (const std::exception&) {
        return false;
    }
}

bool startClub(const Connection& saved, std::int64_t startCoins) {
    Transaction tx(saved);
    // The mark is read inside the transaction that sets it, so the test and the payment belong
    // together. The early return leaves the transaction uncommitted with nothing written.
    if (clubStarted(saved))
        return false;
    // Must run before the UPDATE: on a new club this call creates row 1, even for 0 coins. The
    // other way round, the UPDATE would match no row and the mark would be lost.
    moveCoins(saved, startCoins, "start balance", "new club");
    Statement(saved, "UPDATE club SET started = 1 WHERE id = 1").run();
    tx.commit();
    return true;
}

// Each name needs a schema statement that begins exactly with "CREATE TABLE name (".
// upgradeClubFile passes over a name without one and reports nothing.
const std::vector<std::string_view>& addedClubTables() {
    static const std::vector<std::string_view> tables = {"club", "ledger", "clubLog", "packHistory",
                                                         "packHistoryCards", "pendingTrade"};
    return tables;
}

namespace {

// Rebuilds a count table of an earlier schema (no CHECK on its counts) from
// today's statement, rows and rowids kept, so a negative count can never be
// stored again. A table with other columns than the schema's is left as it
// is (a later version's columns must not be dropped).
// True when `table` is there without the CHECK on its counts (a table of an
// earlier schema).
bool lacksCountCheck(const Connection& saved, std::string_view table) {
    Statement s(saved, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?");
    s.bind(1, std::string(table));
    // Searches the stored CREATE text for the word in capitals, whichever column it belongs to. A
    // table that does not exist gives false, so there is nothing to repair or rebuild.
    return s.step() && s.column(0).value_or("").find("CHECK") == std::string::npos;
}

// Builds the checked table beside the old one, copies the rows, drops the old table and renames
// the new one. Negative counts must be gone by then, since the copy would fail the new CHECK and
// end the upgrade. The caller's transaction keeps the steps together.
void addCountCheck(const Connection& saved, std::string_view table) {
    if (!lacksCountCheck(saved, table))
        return;
    // The head serves twice: it finds the schema statement, and its length marks where the column
    // list starts, so that list can be put behind another table name.
    const std::string head = "CREATE TABLE " + std::string(table) + " (";
    std::string create;
    for (const auto& statement : schemaStatements(savedDb))
        if (statement.starts_with(head))
            create = statement;
    if (create.empty())
        return;
    auto columns = [&saved](std::string_view t) {
        std::vector<std::string> out;
        Statement s(saved, "SELECT name FROM pragma_table_info(?)");
        s.bind(1, std::string(t));
        while (s.step())
            out.push_back(s.column(0).value_or(""));
        return out;
    };
    const std::string fresh = std::string(table) + "_checked";
    // A leftover table of this name would make the CREATE fail.
    saved.exec("DROP TABLE IF EXISTS " + quoteIdentifier(fresh));
    saved.exec("CREATE TABLE " + quoteIdentifier(fresh) + " (" + create.substr(head.size()));
    const auto have = columns(table);
    // Compares names and their order, not types or constraints. The same columns in another order
    // also count as different and keep the old table.
    if (have != columns(fresh)) {
        saved.exec("DROP TABLE " + quoteIdentifier(fresh));
        log::warning(std::string(table) + " has columns of its own; its counts stay unchecked");
        return;
    }
    std::string list;
    for (const auto& c : have)
        list += (list.empty() ? "" : ", ") + quoteIdentifier(c);
    // Columns are listed by name, and rowid is copied explicitly because SQLite would otherwise
    // number the rows afresh, closing gaps left by deleted ones.
    saved.exec("INSERT INTO " + quoteIdentifier(fresh) + " (rowid, " + list + ") SELECT rowid, " + list +
               " FROM " + quoteIdentifier(table) + " ORDER BY rowid");
    // SQLite drops a table's indexes along with it, which is why upgradeClubFile calls
    // upgradeIndexes after both rebuilds and not before.
    saved.exec("DROP TABLE " + quoteIdentifier(table));
    saved.exec("ALTER TABLE " + quoteIdentifier(fresh) + " RENAME TO " + quoteIdentifier(table));
}

// No row and a stored 0 look alike here, so it suits queries that give exactly one row, such as
// EXISTS, COUNT or a SUM inside COALESCE.
std::int64_t single(const Connection& saved, const char* sql) {
    Statement s(saved, sql);
    return s.step() ? s.columnInt(0) : 0;
}

// A club log created just now, or one left empty by an earlier version's
// upgrade, while the club holds cards or packs: the club was carried over
// from the layout before the log, and its holdings are written down as
// carried over so the log accounts for them.
void logCarriedHoldings(const Connection& saved) {
    if (single(saved, "SELECT EXISTS (SELECT 1 FROM clubLog)") != 0)
        return;
    // The packs are collected first so that the SELECT is finalized before the inserts begin.
    // Three copies of pack 5 become one row with packs 3 and cards 0.
    std::vector<std::pair<std::string, std::int64_t>> packs;
    {
        Statement s(saved, "SELECT CAST(ID AS TEXT), COUNT FROM savedMyPacks WHERE COUNT <> 0 ORDER BY rowid");
        while (s.step())
            packs.emplace_back(s.column(0).value_or(""), s.columnInt(1));
    }
    for (const auto& [id, n] : packs)
        logClubChange(saved, "carried over", id, n, 0);
    // Cards are logged as one total under an empty pack id, not one row per player.
    const std::int64_t cards = single(saved, "SELECT COALESCE(SUM(COUNT), 0) FROM savedPlayers");
    if (cards != 0)
        logClubChange(saved, "carried over", "", 0, cards);
}

} // namespace

// The order matters: the added tables come first because the count repair writes to clubLog, the
// repair precedes the CHECK rebuild, and the balance is settled last, when club and ledger surely
// exist.
bool upgradeClubFile(const Connection& saved, std::int64_t legacyCoins, bool legacyStarted) {
    Transaction tx(saved);
    for (std::string_view table : addedClubTables()) {
        if (hasTable(saved, table))
            continue;
        // The trailing " (" keeps packHistory from also matching the statement of
        // packHistoryCards.
        const std::string head = "CREATE TABLE " + std::string(table) + " (";
        for (const auto& statement : schemaStatements(savedDb))
            if (statement.starts_with(head))
                saved.exec(statement);
    }
    // Only tables of an earlier schema can hold a negative count (a checked
    // one that does is reported by the integrity check and mended there),
    // so a start does not scan the club for them.
    if (lacksCountCheck(saved, "savedPlayers") || lacksCountCheck(saved, "savedMyPacks"))
        repairNegativeCounts(saved);
    addCountCheck(saved, "savedPlayers");
    addCountCheck(saved, "savedMyPacks");
    upgradeIndexes(saved, savedDb);
    logCarriedHoldings(saved);
    Statement row(saved, "SELECT 1 FROM club WHERE id = 1");
    const bool hasRow = row.step();
    // A SELECT that has returned a row stays active until it is reset or finalized; ending it here
    // keeps it from staying open through the writes and commits below.
    row.finalize();
    // The club row lost while its ledger stayed: the ledger is the record
    // of every coin, so the balance is what it sums to.
    const std::int64_t ledgerRows = single(saved, "SELECT COUNT(*) FROM ledger");
    if (!hasRow && ledgerRows > 0) {
        const std::int64_t sum = single(saved, "SELECT COALESCE(SUM(amount), 0) FROM ledger");
        // A sum of -50 gives 0 coins and a correcting row of +50; a sum of 2,000,000,300 gives
        // 2,000,000,000 and a row of -300. Either way the ledger sums to the stored balance again.
        const std::int64_t coins = sum < 0 ? 0 : sum > kMaxBalance ? kMaxBalance : sum;
        // The row is marked as started, so startClub does not pay the start balance on top of the
        // recovered one.
        Statement put(saved, "INSERT INTO club (id, balance, started) VALUES (1, ?, 1)");
        put.bind(1, coins);
        put.run();
        put.finalize();
        // Uses appendRow because the balance is already stored; moveCoins would add the correction
        // to it a second time.
        if (coins != sum)
            appendRow(saved, coins - sum, "repaired", "the ledger summed past the bounds", coins);
        tx.commit();
        log::warning("club row missing: the balance of " + std::to_string(coins) + " is taken from the " +
                     std::to_string(ledgerRows) + " ledger movements");
        return true;
    }
    // The commit keeps the new tables and repairs although nothing is carried over. With no row
    // and no old balance or mark, the row stays absent, so startClub can still pay the start
    // coins.
    if (hasRow || (legacyCoins == 0 && !legacyStarted)) {
        tx.commit();
        return false;
    }
    std::int64_t coins = legacyCoins < 0 ? 0 : legacyCoins > kMaxBalance ? kMaxBalance : legacyCoins;
    if (coins != legacyCoins)
        log::warning("carried-over balance " + std::to_string(legacyCoins) + " kept as " +
                     std::to_string(coins));
    // There is no club row and no ledger row at this point, so the movement starts from 0 and ends
    // at exactly coins. For 0 coins no ledger row is written.
    if (coins > 0)
        moveCoins(saved, coins, "carried over", "balance of the earlier version");
    // Inserts the row when moveCoins was skipped. Otherwise the row exists and only its mark is
    // set, leaving the balance from moveCoins in place.
    Statement mark(saved, "INSERT INTO club (id, balance, started) VALUES (1, ?, 1) "
                          "ON CONFLICT (id) DO UPDATE SET started = 1");
    mark.bind(1, coins);
    mark.run();
    mark.finalize();
    tx.commit();
    // Logged after the commit, so a failed upgrade never reports success.
    log::line("club upgraded: a balance of " + std::to_string(coins) + " carried over");
    return true;
}

void logClubChange(const Connection& saved, std::string_view reason, std::string_view packId,
                   std::int64_t packs, std::int64_t cards) {
    requireTransaction(saved, "club change");
    Statement s(saved, "INSERT INTO clubLog (at, reason, packId, packs, cards) VALUES (?, ?, ?, ?, ?)");
    s.bindAll({nowText(), std::string(reason), std::string(packId), packs, cards});
    s.run();
}

std::string lastLoggedOn(const Connection& saved, std::string_view reason) {
    // Newest means the highest id, not the latest time, so a clock set back does not bring an
    // older row forward. The first ten characters of the time text are the date.
    Statement s(saved, "SELECT substr(at, 1, 10) FROM clubLog WHERE reason = ? ORDER BY id DESC LIMIT 1");
    s.bind(1, std::string(reason));
    return s.step() ? s.column(0).value_or("") : std::string();
}

// A missing file or clubLog table is a normal case and stays silent; a failed read is logged
// before the empty text is returned.
std::string lastLoggedOnIn(const std::filesystem::path& dataFolder, std::string_view reason) {
    try {
        const auto file = dataFolder / savedDb;
        if (!std::filesystem::exists(file))
            return {};
        Connection saved(file);
        if (!hasTable(saved, "clubLog"))
            return {};
        return lastLoggedOn(saved, reason);
    } catch (const std::exception& e) {
        log::error(std::string("cannot read the club log: ") + e.what());
        return {};
    }
}

std::vector<LedgerEntry> recentMovements(const Connection& saved, int limit) {
    Statement s(saved, "SELECT id, at, reason, amount, balanceAfter, paidFor FROM ledger "
                       "ORDER BY id DESC LIMIT ?");
    // SQLite takes a negative LIMIT as no limit at all, so a negative value is turned into 0 and
    // gives an empty list.
    s.bind(1, static_cast<std::int64_t>(limit < 0 ? 0 : limit));
    std::vector<LedgerEntry> out;
    while (s.step()) {
        LedgerEntry e;
        e.id = s.columnInt(0);
        e.at = s.column(1).value_or("");
        e.reason = s.column(2).value_or("");
        e.amount = s.columnInt(3);
        e.balanceAfter = s.columnInt(4);
        e.paidFor = s.column(5).value_or("");
        out.push_back(std::move(e));
    }
    return out;
}

LedgerCheck checkLedger(const Connection& saved) {
    LedgerCheck check;
    check.balance = clubBalance(saved);
    // SUM over no rows is NULL in SQL, hence the COALESCE: a club never started compares 0 with 0
    // and passes.
    Statement s(saved, "SELECT COALESCE(SUM(amount), 0), COUNT(*) FROM ledger");
    if (s.step()) {
        check.ledgerSum = s.columnInt(0);
        check.rows = s.columnInt(1);
    }
    return check;
}

LedgerCheck checkLedgerAtStartup(const std::filesystem::path& dataFolder) {
    try {
        // A missing file is thrown into the handler below, so it is logged the same way as an
        // unreadable one.
        if (!std::filesystem::exists(dataFolder / savedDb))
            throw DbError("no " + std::string(savedDb));
        Connection saved(dataFolder / savedDb);
        LedgerCheck check = checkLedger(saved);
        if (check.ok())
            log::line("ledger check: " + std::to_string(check.rows) + " movements sum to the balance of " +
                      std::to_string(check.balance));
        else
            log::error("ledger check: the balance is " + std::to_string(check.balance) +
                       " but the " + std::to_string(check.rows) + " movements sum to " +
                       std::to_string(check.ledgerSum));
        return check;
    } catch (const std::exception& e) {
        log::error(std::string("ledger check: cannot read the club: ") + e.what());
        return {};
    }
}

} // namespace tavrin::data
