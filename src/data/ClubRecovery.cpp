// The club file at the start; see ClubRecovery.h.
#include "data/ClubRecovery.h"

#include "data/CheckedFiles.h"
#include "data/ClubLedger.h"
#include "data/Schema.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/text/NumberFormat.h"

#include <sqlite3.h>

#include <climits>
#include <map>
#include <memory>
#include <random>
#include <set>

namespace tavrin::data {

namespace fs = std::filesystem;

namespace {

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

Stmt prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return Stmt();
    }
    return Stmt(st);
}

using State = ClubFileCheck::State;

// What an SQLite error at the first reads of the club means for it.
State stateOfError(int rc) {
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return State::InUse;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
    case SQLITE_RANGE:
        return State::Damaged;
    default: // read-only, cannot open, I/O, full disk, out of memory
        return State::Inaccessible;
    }
}

bool startsWith(const std::string& s, std::string_view head) {
    return s.compare(0, head.size(), head) == 0;
}

// Integrity-check lines about one cell of one row: the page structure is
// sound, only a value is not what its column declares.
bool isCellIssue(const std::string& line) {
    return startsWith(line, "NULL value in ") || startsWith(line, "NUMERIC value in ") ||
           startsWith(line, "TEXT value in ") || startsWith(line, "CHECK constraint failed in ") ||
           (startsWith(line, "non-") && line.find(" value in ") != std::string::npos);
}

// Lines about an index that disagrees with its table: REINDEX rebuilds it
// from the rows.
bool isIndexIssue(const std::string& line) {
    return (startsWith(line, "row ") && line.find(" missing from index ") != std::string::npos) ||
           startsWith(line, "wrong # of entries in index ") ||
           startsWith(line, "non-unique entry in index ");
}

// The lines of PRAGMA integrity_check (just "ok" for a sound file); false
// with `rc` set when the check itself could not run.
bool integrityLines(sqlite3* db, std::vector<std::string>& lines, int& rc) {
    Stmt st = prepare(db, "PRAGMA integrity_check(200)");
    if (!st) {
        rc = sqlite3_extended_errcode(db);
        return false;
    }
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st.get(), 0);
        lines.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
    }
    if (rc != SQLITE_DONE)
        return false;
    rc = SQLITE_OK;
    return true;
}

bool anyRows(sqlite3* db) {
    std::vector<std::string> tables;
    {
        Stmt st = prepare(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
        while (st && sqlite3_step(st.get()) == SQLITE_ROW)
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
    }
    for (const auto& t : tables) {
        Stmt st = prepare(db, "SELECT 1 FROM " + quoteIdentifier(t) + " LIMIT 1");
        if (st && sqlite3_step(st.get()) == SQLITE_ROW)
            return true;
    }
    return false;
}

} // namespace

namespace {

// Opens the club read-write and reads its schema, which rolls a hot journal
// back; `db` stays open for the checks that follow. State Sound here only
// means that the first read went through.
ClubFileCheck openForCheck(const fs::path& saved, Db& db) {
    ClubFileCheck r;
    std::error_code ec;
    if (!fs::exists(saved, ec)) {
        r.state = State::Missing;
        return r;
    }
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(saved.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    db.reset(raw);
    auto fail = [&](int code, const std::string& what) {
        r.state = stateOfError(code);
        r.problem = what + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(code));
        return r;
    };
    if (rc != SQLITE_OK)
        return fail(rc, "cannot open");
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, Connection::busyTimeoutMs());
    // The first read takes a shared lock, and a hot journal left by a kill
    // is rolled back here, on a connection that may write.
    Stmt st = prepare(raw, "SELECT count(*) FROM sqlite_master");
    if (!st)
        return fail(sqlite3_extended_errcode(raw), "cannot read");
    rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW)
        return fail(rc, "cannot read");
    r.state = State::Sound;
    return r;
}

} // namespace

ClubFileCheck recoverClubFile(const fs::path& saved) {
    Db db;
    return openForCheck(saved, db);
}

ClubFileCheck checkClubFile(const fs::path& saved) {
    Db db;
    ClubFileCheck r = openForCheck(saved, db);
    if (r.state != State::Sound)
        return r;
    sqlite3* raw = db.get();
    int rc = SQLITE_OK;
    auto fail = [&](int code, const std::string& what) {
        r.state = stateOfError(code);
        r.problem = what + ": " + sqlite3_errmsg(raw);
        return r;
    };
    std::vector<std::string> lines;
    if (!integrityLines(raw, lines, rc))
        return fail(rc, "integrity check failed");
    auto sort = [&r](const std::vector<std::string>& check, bool& structural, bool& index) {
        structural = index = false;
        r.cellIssues.clear();
        for (const auto& line : check) {
            if (line == "ok")
                continue;
            if (isCellIssue(line))
                r.cellIssues.push_back(line);
            else if (isIndexIssue(line))
                index = true;
            else
                structural = true;
        }
    };
    bool structural = false, index = false;
    sort(lines, structural, index);
    if (!structural && index) {
        // Indexes are built from the rows; the rows are what counts.
        log::warning("saved20.db: an index disagrees with its table; rebuilding the indexes");
        if (sqlite3_exec(raw, "REINDEX", nullptr, nullptr, nullptr) == SQLITE_OK) {
            lines.clear();
            if (!integrityLines(raw, lines, rc))
                return fail(rc, "integrity check failed");
            sort(lines, structural, index);
        } else {
            structural = true;
        }
    }
    if (structural || index) {
        r.state = State::Damaged;
        for (const auto& line : lines)
            if (line != "ok" && !isCellIssue(line)) {
                r.problem = "integrity check failed: " + line;
                break;
            }
        return r;
    }
    std::string layout = databaseLayoutProblem(raw, savedDb);
    if (!layout.empty()) {
        r.problem = layout;
        r.state = anyRows(raw) ? State::OlderLayout : State::NoClub;
        return r;
    }
    r.state = State::Sound;
    return r;
}

namespace {

// The columns of a table: name, declared type, NOT NULL, default text.
struct ColumnInfo {
    std::string name;
    std::string type;
    bool notNull = false;
    std::optional<std::string> defaultText;
};

std::vector<ColumnInfo> columnsOf(sqlite3* db, const std::string& table) {
    std::vector<ColumnInfo> out;
    Stmt st = prepare(db, "PRAGMA table_info(" + quoteIdentifier(table) + ")");
    while (st && sqlite3_step(st.get()) == SQLITE_ROW) {
        ColumnInfo c;
        auto text = [&](int i) -> std::optional<std::string> {
            const unsigned char* t = sqlite3_column_text(st.get(), i);
            if (!t)
                return std::nullopt;
            return std::string(reinterpret_cast<const char*>(t));
        };
        c.name = text(1).value_or("");
        c.type = text(2).value_or("");
        c.notNull = sqlite3_column_int(st.get(), 3) != 0;
        c.defaultText = text(4);
        out.push_back(std::move(c));
    }
    return out;
}

// A default the repair may write: a whole number or an empty text, the
// only defaults the club's schema has.
bool plainDefault(const std::string& d) {
    if (d == "''")
        return true;
    std::size_t i = d.size() > 1 && d[0] == '-' ? 1 : 0;
    if (i >= d.size())
        return false;
    for (; i < d.size(); ++i)
        if (d[i] < '0' || d[i] > '9')
            return false;
    return true;
}

// The cards and each pack's owned count, to log what a repair changed.
struct Holdings {
    std::int64_t cards = 0;
    std::map<std::string, std::int64_t> packs;
};

Holdings holdings(const Connection& saved) {
    Holdings h;
    if (saved.hasTable("savedPlayers")) {
        Statement s(saved, "SELECT COALESCE(SUM(COUNT), 0) FROM savedPlayers");
        if (s.step())
            h.cards = s.columnInt(0);
    }
    if (saved.hasTable("savedMyPacks")) {
        Statement s(saved, "SELECT CAST(ID AS TEXT), COALESCE(COUNT, 0) FROM savedMyPacks");
        while (s.step())
            h.packs[s.column(0).value_or("")] += s.columnInt(1);
    }
    return h;
}

// Club log rows for what changed between two holdings, so the log still
// accounts for every card and pack.
void logDifference(const Connection& saved, std::string_view reason, const Holdings& before,
                   const Holdings& after) {
    if (!saved.hasTable("clubLog"))
        return;
    std::set<std::string> ids;
    for (const auto& [id, n] : before.packs)
        ids.insert(id);
    for (const auto& [id, n] : after.packs)
        ids.insert(id);
    for (const auto& id : ids) {
        auto count = [&id](const Holdings& h) {
            auto it = h.packs.find(id);
            return it == h.packs.end() ? std::int64_t{0} : it->second;
        };
        if (count(after) != count(before))
            logClubChange(saved, reason, id, count(after) - count(before), 0);
    }
    if (after.cards != before.cards)
        logClubChange(saved, reason, "", 0, after.cards - before.cards);
}

} // namespace

int repairClubCells(const Connection& saved, const std::vector<std::string>& cellIssues) {
    if (cellIssues.empty())
        return 0;
    Transaction tx(saved);
    const Holdings before = holdings(saved);
    int mended = 0;
    bool negativeCounts = false;
    std::set<std::string> done;
    for (const auto& line : cellIssues) {
        if (line == "CHECK constraint failed in savedPlayers" || line == "CHECK constraint failed in savedMyPacks") {
            negativeCounts = true; // the only CHECK those tables have
            continue;
        }
        const bool numeric = startsWith(line, "NUMERIC value in ");
        const bool text = startsWith(line, "TEXT value in ");
        const bool null = startsWith(line, "NULL value in ");
        if (!numeric && !text && !null) {
            log::warning("saved20.db: " + line + " (left as it is)");
            continue;
        }
        if (!done.insert(line).second)
            continue;
        const std::string where = line.substr(line.find(" value in ") + 10);
        const auto dot = where.find('.');
        if (dot == std::string::npos)
            continue;
        const std::string table = where.substr(0, dot), column = where.substr(dot + 1);
        if (!saved.hasTable(table))
            continue;
        std::optional<ColumnInfo> info;
        for (auto& c : columnsOf(saved.get(), table))
            if (c.name == column)
                info = c;
        if (!info) {
            log::warning("saved20.db: " + line + " names no column of the club (left as it is)");
            continue;
        }
        const std::string t = quoteIdentifier(table), c = quoteIdentifier(column);
        std::string sql;
        if (numeric || text)
            // Storing the value again passes it through the column's
            // affinity: 16 in a text column becomes '16', '87' in a number
            // column becomes 87.
            sql = "UPDATE " + t + " SET " + c + " = " + c + " WHERE typeof(" + c + ") " +
                  (numeric ? "IN ('integer', 'real')" : "= 'text'");
        else if (info->defaultText && plainDefault(*info->defaultText))
            sql = "UPDATE " + t + " SET " + c + " = " + *info->defaultText + " WHERE " + c + " IS NULL";
        if (sql.empty()) {
            log::warning("saved20.db: " + line + " (no default to put in; left as it is)");
            continue;
        }
        saved.exec(sql);
        const int n = sqlite3_changes(saved.get());
        mended += n;
        log::warning("saved20.db: " + line + "; " + std::to_string(n) + " cells mended");
    }
    logDifference(saved, "repaired", before, holdings(saved));
    if (negativeCounts)
        mended += repairNegativeCounts(saved); // logs its own changes
    tx.commit();
    return mended;
}

int repairNegativeCounts(const Connection& saved) {
    int repaired = 0;
    if (saved.hasTable("savedMyPacks")) {
        std::vector<std::pair<std::string, std::int64_t>> negative;
        {
            Statement s(saved, "SELECT CAST(ID AS TEXT), COUNT FROM savedMyPacks WHERE CAST(COUNT AS INTEGER) < 0");
            while (s.step())
                negative.emplace_back(s.column(0).value_or(""), s.columnInt(1));
        }
        for (const auto& [id, count] : negative) {
            Statement fix(saved, "UPDATE savedMyPacks SET COUNT = 0 WHERE CAST(ID AS TEXT) = ?");
            fix.bind(1, SqlValue(id));
            fix.run();
            logClubChange(saved, "repaired", id, -count, 0);
            log::warning("saved20.db: pack " + id + " was owned " + std::to_string(count) +
                         " times; set to 0");
            ++repaired;
        }
    }
    if (saved.hasTable("savedPlayers")) {
        std::int64_t sum = 0, rows = 0;
        {
            Statement s(saved, "SELECT COALESCE(SUM(COUNT), 0), COUNT(*) FROM savedPlayers WHERE "
                               "CAST(COUNT AS INTEGER) < 0");
            if (s.step()) {
                sum = s.columnInt(0);
                rows = s.columnInt(1);
            }
        }
        if (rows > 0) {
            saved.exec("DELETE FROM savedPlayers WHERE CAST(COUNT AS INTEGER) < 0");
            logClubChange(saved, "repaired", "", 0, -sum);
            log::warning("saved20.db: " + std::to_string(rows) + " cards with a negative count (" +
                         std::to_string(sum) + ") removed");
            repaired += static_cast<int>(rows);
        }
    }
    return repaired;
}

fs::path asideName(const fs::path& file) {
    return paths::datedAside(file, "damaged");
}

namespace {

// "file:" URI of a path, every byte outside the plain set escaped.
std::string fileUri(const fs::path& p) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file:";
    for (unsigned char ch : fs::absolute(p).string()) {
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
            ch == '/' || ch == '-' || ch == '_' || ch == '.' || ch == '~')
            out += static_cast<char>(ch);
        else {
            out += '%';
            out += hex[ch >> 4];
            out += hex[ch & 15];
        }
    }
    return out;
}

// Copies every row of `table` that can be read from `from` into `to` (same
// columns by name), skipping past pages that cannot be read: after a failed
// step the read starts again further on, at growing distances, so the rows
// behind a damaged page are still found.
void scanRows(sqlite3* from, const Connection& to, const std::string& table, bool withoutRowid,
              SalvageResult& r) {
    std::vector<std::string> common;
    {
        std::set<std::string> have;
        for (const auto& c : columnsOf(from, table))
            have.insert(c.name);
        for (const auto& c : columnsOf(to.get(), table))
            if (have.count(c.name))
                common.push_back(c.name);
    }
    if (common.empty())
        return;
    std::string list, marks;
    for (const auto& c : common) {
        list += (list.empty() ? "" : ", ") + quoteIdentifier(c);
        marks += marks.empty() ? "?" : ", ?";
    }
    const std::string t = quoteIdentifier(table);
    Stmt insert = prepare(to.get(), "INSERT INTO " + t + " (" + list + ") VALUES (" + marks + ")");
    if (!insert)
        return;
    const int n = static_cast<int>(common.size());
    auto store = [&](sqlite3_stmt* row, int first) {
        for (int i = 0; i < n; ++i)
            sqlite3_bind_value(insert.get(), i + 1, sqlite3_column_value(row, first + i));
        const int rc = sqlite3_step(insert.get());
        sqlite3_reset(insert.get());
        sqlite3_clear_bindings(insert.get());
        if (rc == SQLITE_DONE)
            ++r.rowsKept;
        else
            ++r.rowsLost;
    };
    if (withoutRowid) {
        Stmt read = prepare(from, "SELECT " + list + " FROM " + t);
        if (!read)
            return;
        int rc;
        while ((rc = sqlite3_step(read.get())) == SQLITE_ROW)
            store(read.get(), 0);
        if (rc != SQLITE_DONE)
            ++r.rowsLost;
        return;
    }
    Stmt read = prepare(from, "SELECT rowid, " + list + " FROM " + t + " WHERE rowid > ? ORDER BY rowid");
    Stmt seek = prepare(from, "SELECT rowid FROM " + t + " WHERE rowid >= ? ORDER BY rowid LIMIT 1");
    Stmt single = prepare(from, "SELECT rowid, " + list + " FROM " + t + " WHERE rowid = ?");
    if (!read || !seek || !single)
        return;
    // The first rowid at or after `from`: a row, none (done) or an error.
    auto next = [&seek](sqlite3_int64 at, sqlite3_int64& found) {
        sqlite3_reset(seek.get());
        sqlite3_bind_int64(seek.get(), 1, at);
        const int rc = sqlite3_step(seek.get());
        if (rc == SQLITE_ROW)
            found = sqlite3_column_int64(seek.get(), 0);
        return rc;
    };
    sqlite3_int64 last = LLONG_MIN;
    // However damaged the table, the salvage ends: at most this many rows
    // stepped over (a club holds far fewer).
    constexpr std::int64_t kMaxSteps = 20'000'000;
    std::int64_t steps = 0;
    for (int stretches = 0; stretches < 100000; ++stretches) {
        sqlite3_reset(read.get());
        sqlite3_bind_int64(read.get(), 1, last);
        int rc;
        while ((rc = sqlite3_step(read.get())) == SQLITE_ROW) {
            // A damaged page can hand out cells of rowids already passed:
            // they are noise, and taking them would send the read back.
            const sqlite3_int64 rowid = sqlite3_column_int64(read.get(), 0);
            if (rowid <= last) {
                ++r.rowsLost;
                rc = SQLITE_CORRUPT;
                break;
            }
            last = rowid;
            store(read.get(), 1);
            if (++steps > kMaxSteps)
                return;
        }
        if (rc == SQLITE_DONE || last == LLONG_MAX)
            return;
        // A row that cannot be read: when its rowid can still be found, that
        // row alone is tried and left out if it fails; else the read starts
        // again further on, at growing distances, past the damaged page.
        sqlite3_int64 found = 0;
        int at = next(last + 1, found);
        if (at == SQLITE_ROW && found <= last)
            at = SQLITE_CORRUPT; // a rowid from the damaged page
        if (at == SQLITE_DONE)
            return;
        if (at == SQLITE_ROW) {
            sqlite3_reset(single.get());
            sqlite3_bind_int64(single.get(), 1, found);
            if (sqlite3_step(single.get()) == SQLITE_ROW)
                store(single.get(), 1);
            else
                ++r.rowsLost;
            last = found;
            continue;
        }
        ++r.rowsLost;
        bool moved = false;
        for (int k = 1; k < 63 && !moved; ++k) {
            const sqlite3_int64 step = sqlite3_int64{1} << k;
            if (last > LLONG_MAX - step)
                return;
            const int s = next(last + step, found);
            if (s == SQLITE_DONE)
                return; // nothing readable further on
            if (s == SQLITE_ROW && found >= last + step) {
                last = found - 1;
                moved = true;
            }
        }
        if (!moved)
            return;
    }
}

// scanRows, and then the rows the table's pages say they hold: a damaged
// page can hide its rows without an error, and what was lost is counted.
void copyRows(sqlite3* from, const Connection& to, const std::string& table, bool withoutRowid,
              SalvageResult& r) {
    const std::int64_t keptBefore = r.rowsKept, lostBefore = r.rowsLost;
    scanRows(from, to, table, withoutRowid, r);
    Stmt count = prepare(from, "SELECT count(*) FROM " + quoteIdentifier(table));
    if (count && sqlite3_step(count.get()) == SQLITE_ROW) {
        const std::int64_t missing = sqlite3_column_int64(count.get(), 0) - (r.rowsKept - keptBefore);
        if (missing > r.rowsLost - lostBefore)
            r.rowsLost = lostBefore + missing;
    }
}

std::int64_t one(const Connection& db, const std::string& sql) {
    Statement s(db, sql);
    return s.step() ? s.columnInt(0) : 0;
}

// Hard link where the file system has them (instant, whatever the size),
// else a copy.
bool keepAs(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (!ec)
        return true;
    fs::copy_file(from, to, ec);
    return !ec && paths::syncToDisk(to);
}

} // namespace

SalvageResult salvageClub(const fs::path& saved, const fs::path& packagedClub) {
    SalvageResult r;
    std::random_device rd;
    fs::path temp = saved;
    temp += ".tmp" + std::to_string(rd() % 1000000); // a start removes it if left
    std::error_code ec;
    try {
        fs::copy_file(packagedClub, temp, fs::copy_options::overwrite_existing, ec);
        if (ec)
            throw DbError("cannot copy the packaged club: " + ec.message());
        {
            Connection to(temp);
            to.exec("PRAGMA journal_mode = MEMORY");
            sqlite3* raw = nullptr;
            const std::string uri = fileUri(saved) + "?immutable=1";
            sqlite3_open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
            Db from(raw);
            Transaction tx(to);
            std::vector<std::pair<std::string, bool>> tables; // name, WITHOUT ROWID
            {
                Statement s(to, "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
                while (s.step()) {
                    const std::string sql = s.column(1).value_or("");
                    tables.emplace_back(s.column(0).value_or(""), sql.find("WITHOUT ROWID") != std::string::npos);
                }
            }
            if (from)
                for (const auto& [name, withoutRowid] : tables)
                    copyRows(from.get(), to, name, withoutRowid, r);
            from.reset();

            // The balance: the club row, else what the ledger sums to.
            const bool clubRow = one(to, "SELECT COUNT(*) FROM club WHERE id = 1") == 1;
            const std::int64_t ledgerRows = one(to, "SELECT COUNT(*) FROM ledger");
            const std::int64_t ledgerSum = one(to, "SELECT COALESCE(SUM(amount), 0) FROM ledger");
            if (!clubRow && ledgerRows > 0) {
                std::int64_t coins = ledgerSum < 0 ? 0 : ledgerSum > kMaxBalance ? kMaxBalance : ledgerSum;
                Statement put(to, "INSERT INTO club (id, balance, started) VALUES (1, ?, 1)");
                put.bind(1, SqlValue(coins));
                put.run();
                r.coinsFromLedger = true;
            }
            r.coinsKnown = clubRow || ledgerRows > 0;
            r.coins = clubBalance(to);
            // What could not be read is accounted for, so the ledger sums
            // to the balance and the club log to the cards and packs.
            if (r.coinsKnown && r.coins != ledgerSum) {
                Statement put(to, "INSERT INTO ledger (at, reason, amount, balanceAfter, paidFor) VALUES "
                                  "(?, 'salvaged', ?, ?, 'movements of the damaged club that could not be read')");
                put.bindAll({SqlValue(calendar::now().text()), SqlValue(r.coins - ledgerSum), SqlValue(r.coins)});
                put.run();
            }
            Holdings logged;
            {
                Statement s(to, "SELECT packId, COALESCE(SUM(packs), 0) FROM clubLog WHERE packId <> '' GROUP BY packId");
                while (s.step())
                    logged.packs[s.column(0).value_or("")] = s.columnInt(1);
                logged.cards = one(to, "SELECT COALESCE(SUM(cards), 0) FROM clubLog");
            }
            const Holdings held = holdings(to);
            if (r.rowsKept > 0)
                logDifference(to, "salvaged", logged, held);
            r.cards = held.cards;
            for (const auto& [id, n] : held.packs)
                r.ownedPacks += n;
            r.savedPacks = one(to, "SELECT COUNT(*) FROM savedPacks");
            r.squads = one(to, "SELECT COUNT(*) FROM savedSquads");
            tx.commit();
        }
        if (!paths::syncToDisk(temp))
            throw DbError("cannot flush the salvaged club to disk");
    } catch (const std::exception& e) {
        fs::remove(temp, ec);
        r.problem = e.what();
        return r;
    }

    // The damaged file is kept whole under its dated name before anything
    // replaces it; its journal goes with it (left beside the new club, it
    // would be played back into it).
    const fs::path aside = asideName(saved);
    if (!keepAs(saved, aside)) {
        fs::remove(temp, ec);
        r.problem = "cannot keep the damaged file as " + aside.filename().string();
        return r;
    }
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        fs::path j = saved;
        j += suffix;
        if (!fs::exists(j, ec))
            continue;
        fs::path ja = aside;
        ja += suffix;
        if (!keepAs(j, ja) || !fs::remove(j, ec)) {
            fs::remove(temp, ec);
            r.problem = "cannot move the journal of the damaged file";
            return r;
        }
    }
    ConnectionPool::closeFile(saved);
    fs::rename(temp, saved, ec);
    if (ec) {
        fs::remove(temp, ec);
        r.problem = "cannot put the salvaged club in place: " + ec.message();
        return r;
    }
    paths::syncToDisk(saved.has_parent_path() ? saved.parent_path() : fs::path("."));
    r.damagedKeptAs = aside;
    r.ok = true;
    return r;
}

std::string salvagedClubMessage(const SalvageResult& r) {
    const std::string kept = "The damaged file was kept as " + r.damagedKeptAs.filename().string() +
                             " in the game's data folder.";
    if (r.rowsKept == 0)
        return "Your club could not be read, so a new club was started. " + kept;
    auto count = [](std::int64_t n, const char* one, const char* many) {
        // Grouped in threes; a small count without the shown numbers' leading 0.
        return (n >= 0 && n < 10 ? std::to_string(n) : formatGrouped(n)) + " " + (n == 1 ? one : many);
    };
    std::string what = count(r.cards, "card", "cards") + ", " + count(r.ownedPacks, "pack", "packs") +
                       ", " + count(r.savedPacks, "saved pack", "saved packs") + " and " +
                       count(r.squads, "squad", "squads");
    std::string text = "Your club file was damaged. The game rebuilt your club from everything it could read: ";
    if (r.coinsKnown)
        text += count(r.coins, "coin", "coins") + ", " + what + ".";
    else
        text += what + ". Its coins could not be read, so the club starts again with the new-club coins.";
    if (r.rowsLost > 0)
        text += " Some records could not be read.";
    return text + " " + kept;
}

} // namespace tavrin::data
