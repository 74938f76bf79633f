// The market's club writes; see MarketTrade.h.
#include "market/MarketTrade.h"

#include "data/ClubChange.h"
#include "data/ClubLedger.h"
#include "market/MarketRules.h"
#include "platform/core/Log.h"

#include <sqlite3.h>

#include <charconv>
#include <exception>

namespace tavrin::market {

namespace {

// The copies the club holds of a card: 0 without a row.
std::int64_t copiesOf(data::dbAccess& club, const std::string& key) {
    std::optional<data::PlayerRecord> row = club.selectSingleSavedPlayer(key);
    if (!row)
        return 0;
    auto count = wholeNumber(row->count);
    if (!count)
        throw data::DbError("card " + key + " has no whole copy count");
    return *count;
}

// Every copy in the club.
std::int64_t clubCopies(data::dbAccess& club) {
    // SUM over an empty table is NULL, which COALESCE turns into 0.
    data::Statement s(club.dbcon(), "SELECT COALESCE(SUM(COUNT), 0) FROM savedPlayers");
    return s.step() ? s.columnInt(0) : 0;
}

// A whole number as the club stores it: an integer, or the text of one.
std::int64_t wholeOf(sqlite3_value* v) {
    if (sqlite3_value_type(v) == SQLITE_INTEGER)
        return sqlite3_value_int64(v);
    const unsigned char* raw = sqlite3_value_text(v);
    const std::string text = raw ? reinterpret_cast<const char*>(raw) : "";
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw data::DbError("not a whole number in a sale: '" + text + "'");
    return n;
}

// The SQLite statement behind a cached statement that has a row ready:
// the connection's running statement of that text (sqlite3_next_stmt walks
// the few a connection keeps).
sqlite3_stmt* runningStatement(const data::Connection& db, const std::string& sql) {
    for (sqlite3_stmt* st = sqlite3_next_stmt(db.get(), nullptr); st;
         st = sqlite3_next_stmt(db.get(), st))
        if (sqlite3_stmt_busy(st) && sql == sqlite3_sql(st))
            return st;
    throw data::DbError("the sell-all statement is not running");
}

// Thrown inside a change to refuse it without it being a failure of the file.
struct NothingToSell : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// `paying`: the change takes coins, so a refused movement means too few of
// them; otherwise it means the balance is at its bound.
TradeResult finish(data::dbAccess& db, const data::ClubChangeResult& change, TradeResult out,
                   bool nothingToSell, bool paying) {
    using Outcome = TradeResult::Outcome;
    if (change.ok) {
        out.outcome = Outcome::Done;
    } else {
        // The callers fill in coins before they know whether the change holds, so a refused trade
        // has to reset them to 0.
        out.coins = 0;
        out.error = change.error;
        // The caller's flag is tested before change.refused, so a missing spare copy is reported
        // as such and not as a full balance or a failure. Of the three outcomes only Failed is
        // logged below.
        out.outcome = nothingToSell    ? Outcome::NothingToSell
                      : change.refused ? (paying ? Outcome::NotEnoughCoins : Outcome::BalanceFull)
                                       : Outcome::Failed;
        if (out.outcome == TradeResult::Outcome::Failed)
            log::warning("market: nothing changed: " + change.error);
    }
    // Read after the change has ended, so it shows the new balance on success and the untouched
    // one after a rollback.
    out.balance = currentBalance(db);
    return out;
}

} // namespace

std::int64_t currentBalance(data::dbAccess& db) {
    try {
        db.OpenDB("saved20.db");
        std::int64_t b = data::clubBalance(db.dbcon());
        db.CloseDB();
        return b;
    } catch (const std::exception& e) {
        // Reached when the open or the read threw and the close above was skipped; closing here
        // too leaves db closed for the next call.
        db.CloseDB();
        log::warning(std::string("market: the balance cannot be read: ") + e.what());
        return 0;
    }
}

TradeResult buyCard(data::dbAccess& db, const data::PlayerRecord& card) {
    TradeResult out;
    const std::string key = data::playerKey(card);
    auto price = wholeNumber(card.value);
    if (!price || *price <= 0 || card.isNull(data::PlayerRecord::Id) ||
        card.isNull(data::PlayerRecord::Quality)) {
        out.error = "card " + key + " has no price";
        out.balance = currentBalance(db);
        return out;
    }
    out.coins = *price;
    data::ClubChangeResult change = data::changeClub(db, [&](data::dbAccess& club) {
        data::moveCoins(club.dbcon(), -*price, "player bought", "card " + key);
        std::int64_t before = copiesOf(club, key);
        club.InsertIntoPlayerSave(card);
        if (copiesOf(club, key) != before + 1)
            throw data::DbError("card " + key + " was not added to the club");
        data::logClubChange(club.dbcon(), kBought, "", 0, 1);
    });
    return finish(db, change, out, false, true);
}

TradeResult sellCopy(data::dbAccess& db, const data::PlayerRecord& card) {
    TradeResult out;
    const std::string key = data::playerKey(card);
    bool nothing = false;
    data::ClubChangeResult change = data::changeClub(db, [&](data::dbAccess& club) {
        std::optional<data::PlayerRecord> row = club.selectSingleSavedPlayer(key);
        auto count = row ? wholeNumber(row->count) : std::nullopt;
        if (!count || *count < 2 || !row->isActive()) {
            nothing = true;
            throw NothingToSell("card " + key + " has no spare copy");
        }
        out.coins = salePrice(cardValue(*row));
        club.DeleteSavedPlayer(*row);
        if (copiesOf(club, key) != *count - 1)
            throw data::DbError("card " + key + ": the copy was not taken away");
        data::logClubChange(club.dbcon(), kSold, "", 0, -1);
        // A ledger row for every sale, a card worth nothing too (0 coins):
        // each club log row of a sale has the payment it made.
        data::moveCoins(club.dbcon(), out.coins, "player sold", "card " + key + " x1");
    });
    return finish(db, change, out, nothing, false);
}

std::int64_t clubSellAllPrice(const data::Connection& club, const data::ClubFilters& f) {
    // The filters of the club's pages, without their order: a sum needs none.
    std::string sql = "SELECT VALUE, COUNT FROM savedPlayers WHERE NAME NOT NULL";
    std::vector<data::SqlValue> params;
    auto where = [&](const char* column, std::string value) {
        sql += std::string(" AND ") + column + " = ?";
        params.emplace_back(std::move(value));
    };
    if (f.quality != "defaultCard")
        where("CLASSID", f.quality.substr(0, 2));
    if (f.position != "defaultPosition")
        where("POSITION", f.position);
    if (f.leagueId != "defaultLeague")
        where("LEAGUE", f.leagueId);
    if (f.clubId != "defaultClub")
        where("CLUB", f.clubId);
    if (f.nationId != "defaultNation")
        where("NATION", f.nationId);
    sql += " AND COUNT > 1 AND ISACTIVE = 1";
    // Prepared once per connection (cached); the rows are read as bare C
    // reads them, with no text made of a number.
    data::Statement s = club.cached(sql);
    s.bindAll(params);
    if (!s.step())
        return 0;
    sqlite3_stmt* st = runningStatement(club, sql);
    std::int64_t sum = 0;
    int rc = SQLITE_ROW;
    for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
        // One call into the statement per column, as a bare loop makes; the
        // values are read on this thread only (the connection is this
        // thread's), as SQLite allows for a column's value.
        sqlite3_value* value = sqlite3_column_value(st, 0);
        sqlite3_value* count = sqlite3_column_value(st, 1);
        if (sqlite3_value_type(value) == SQLITE_NULL)
            continue; // a card without a value is not for sale
        sum += data::bulkSalePrice(wholeOf(value), wholeOf(count));
    }
    if (rc != SQLITE_DONE)
        throw data::DbError(std::string(sqlite3_errmsg(club.get())) + " in: " + sql);
    return sum;
}

TradeResult sellAll(data::dbAccess& db, const data::ClubFilters& f) {
    TradeResult out;
    bool nothing = false;
    data::ClubChangeResult change = data::changeClub(db, [&](data::dbAccess& club) {
        out.coins = clubSellAllPrice(club.dbcon(), f);
        const std::int64_t copiesBefore = clubCopies(club);
        int rows = club.AllPlayersSold(f.nationId, f.leagueId, f.clubId, f.quality, f.position);
        if (rows == 0) {
            nothing = true;
            throw NothingToSell("no spare copies under these filters");
        }
        // Every spare copy under the filters must be gone.
        if (clubSellAllPrice(club.dbcon(), f) != 0 ||
            !club.selectSellPlayersFilter(f.nationId, f.leagueId, f.clubId, f.quality, f.position, 0)
                 .empty())
            throw data::DbError("sell-all left spare copies in the club");
        data::logClubChange(club.dbcon(), kSold, "", 0, clubCopies(club) - copiesBefore);
        data::moveCoins(club.dbcon(), out.coins, "players sold",
                        std::to_string(rows) + " cards down to one copy");
    });
    return finish(db, change, out, nothing, false);
}

} // namespace tavrin::market
