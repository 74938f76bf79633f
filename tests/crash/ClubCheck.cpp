// The after-kill checks; see ClubCheck.h.
#include "ClubCheck.h"

#include "data/ClubLedger.h"
#include "data/Schema.h"
#include "data/Sqlite.h"
#include "platform/core/Settings.h"
#include "platform/services/FilePreferences.h"

#include <algorithm>
#include <map>

namespace tavrin::crash {

namespace fs = std::filesystem;

namespace {

// Gives the first column of the first row, or 0 when there is no row. The queries passed here are
// aggregates, which give one row even for an empty table, so those that use SUM wrap it in
// COALESCE to get 0 and not NULL.
std::int64_t one(const data::Connection& db, const std::string& sql) {
    data::Statement s(db, sql);
    return s.step() ? s.columnInt(0) : 0;
}

// Maps the text of column 0 to the integer in column 1. Rows that share a key are added up, and a
// NULL key is filed under the empty string.
std::map<std::string, std::int64_t> byId(const data::Connection& db, const std::string& sql) {
    std::map<std::string, std::int64_t> out;
    data::Statement s(db, sql);
    while (s.step()) out[s.column(0).value_or("")] += s.columnInt(1);
    return out;
}

// Challenges: every recorded challenge or group was paid for by its cards
// and its reward in the same change ("challenge ID" / "group ID" in the club
// log), every such change of a challenge that is not repeatable left its
// record, and the coins each paid are its reward's coins.
template <typename Fault>
void checkChallenges(const fs::path& dir, const data::Connection& saved, Fault fault) {
    if (!saved.hasTable("savedSBC"))
        return;
    std::map<std::string, std::pair<std::string, std::string>> recorded; // id -> category, group
    {
        data::Statement s(saved, "SELECT id, Category, SubCategory FROM savedSBC");
        while (s.step())
            recorded[s.column(0).value_or("")] = {s.column(1).value_or(""), s.column(2).value_or("")};
    }
    // The bare reasons 'challenge reward' and 'group reward' also match the LIKE patterns but
    // carry no ID, so they are taken out. What is left maps each reason, such as "challenge 12",
    // to the number of its log rows.
    auto changes = byId(saved, "SELECT reason, COUNT(*) FROM clubLog WHERE (reason LIKE 'challenge %' "
                               "OR reason LIKE 'group %') AND reason NOT IN ('challenge reward', "
                               "'group reward') GROUP BY reason");
    for (const auto& [id, where] : recorded) {
        // An empty Category marks a single challenge and a filled one marks a group, so ID 12
        // becomes "challenge 12" or "group 12". The spelling has to match the club log exactly,
        // because it is the lookup key.
        const std::string reason = (where.first.empty() ? "challenge " : "group ") + id;
        // Looking up a missing reason with [] inserts it with a count of 0. The record is then
        // reported here as having 0 paid changes.
        if (changes[reason] != 1)
            fault(reason + " recorded with " + std::to_string(changes[reason]) + " paid changes");
    }
    std::map<std::string, std::string> rewards, groups;
    if (fs::exists(dir / data::infoDb)) {
        data::Connection info(dir / data::infoDb);
        data::Statement s(info, "SELECT id, SubCategory, reward FROM sbc");
        while (s.step()) {
            groups[s.column(0).value_or("")] = s.column(1).value_or("");
            rewards[s.column(0).value_or("")] = s.column(2).value_or("");
        }
    }
    std::int64_t owed = 0;
    for (const auto& [reason, n] : changes) {
        // These zero entries come from the lookups in the loop above and stand for no log row, so
        // there is no payment to check.
        if (n == 0)
            continue;
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        const bool isGroup = reason.rfind("group ", 0) == 0;
        // The cut is the length of the prefix: 6 for "group " and 10 for "challenge ". "challenge
        // 12" gives "12".
        const std::string id = reason.substr(isGroup ? 6 : 10);
        const std::string group = groups[id];
        // A single challenge with SubCategory "21" or "22" may be paid without leaving a record.
        // That exception does not extend to groups, whatever their ID finds in the map.
        if (!recorded.count(id) && (isGroup || (group != "21" && group != "22")))
            fault(reason + " paid " + std::to_string(n) + " times, never recorded");
        // The reward's coins, once per change.
        std::int64_t coins = 0;
        std::string reward = rewards[id];
        // Splits the reward at each '/' and adds up the pieces that start with "co#". For example,
        // "co#500/x/co#200" gives 700. An empty reward makes one empty piece and so 0 coins.
        for (std::size_t start = 0; start <= reward.size();) {
            std::size_t slash = reward.find('/', start);
            std::string item = reward.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            if (item.rfind("co#", 0) == 0) {
                try {
                    // stoll throws when no number follows "co#" or when it does not fit. The piece
                    // then adds nothing and the loop goes on to the next one.
                    coins += std::stoll(item.substr(3));
                } catch (...) {
                }
            }
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
        // Adds up the reward rows whose paidFor starts with this reason. Comparing a substr avoids
        // LIKE, where characters such as '_' in an ID would act as wildcards.
        data::Statement paid(saved, "SELECT COALESCE(SUM(amount), 0) FROM ledger WHERE reason IN "
                                    "('challenge reward', 'group reward') AND substr(paidFor, 1, ?) = ?");
        // The ": " ends the ID, so "challenge 1: " (13 characters) does not also pick up the rows
        // of "challenge 12: ".
        const std::string prefix = reason + ": ";
        paid.bind(1, data::SqlValue(static_cast<std::int64_t>(prefix.size()))).bind(2, data::SqlValue(prefix));
        const std::int64_t got = paid.step() ? paid.columnInt(0) : 0;
        // A change logged n times owes its coins n times: 500 coins and 3 changes make 1500.
        owed += coins * n;
        if (got != coins * n)
            fault(reason + " paid " + std::to_string(got) + " coins for " + std::to_string(n) + " x " +
                  std::to_string(coins));
    }
    // The checks per reason see only ledger rows that match a logged change. Comparing the totals
    // also catches a reward row whose paidFor belongs to no change at all.
    const std::int64_t paidOut = one(saved, "SELECT COALESCE(SUM(amount), 0) FROM ledger WHERE reason IN "
                                            "('challenge reward', 'group reward')");
    if (paidOut != owed)
        fault(std::to_string(paidOut) + " coins of challenge rewards, the challenges paid " + std::to_string(owed));
}

// Compares the ledger, the club log and the tables of what is owned, and adds each disagreement to
// the report without stopping at the first. An exception from here is caught by checkClubFolder,
// which counts it as an accounting fault too.
void checkAccounts(const fs::path& dir, CheckReport& r, const std::string& giftDate) {
    data::Connection saved(dir / data::savedDb);
    // Holds the report by reference, so the copy handed to checkChallenges still writes to the
    // same one.
    auto fault = [&r](const std::string& what) {
        r.accountingFault = true;
        r.problems.push_back(what);
    };
    // The daily reward: paid at most once a day, and a day the preferences
    // note as taken was paid (the mark commits with the reward, the note
    // comes after).
    {
        // The first ten characters of the timestamp are used as the day, and GROUP BY 1 groups by
        // that first result column.
        data::Statement twice(saved, "SELECT substr(at, 1, 10), COUNT(*) FROM clubLog WHERE reason = "
                                     "'daily reward' GROUP BY 1 HAVING COUNT(*) > 1");
        while (twice.step())
            fault("the daily reward of " + twice.column(0).value_or("") + " was paid " +
                  std::to_string(twice.columnInt(1)) + " times");
        // An empty date means there is no note to compare. A day that was paid but not noted
        // raises no fault, since a kill between the commit and the note leaves exactly that.
        if (!giftDate.empty()) {
            data::Statement paid(saved, "SELECT COUNT(*) FROM clubLog WHERE reason = 'daily reward' AND "
                                        "substr(at, 1, 10) = ?");
            paid.bind(1, data::SqlValue(giftDate));
            if (paid.step() && paid.columnInt(0) == 0)
                fault("the daily reward of " + giftDate + " is noted as taken but was never paid");
        }
    }
    const data::LedgerCheck ledger = data::checkLedger(saved);
    if (!ledger.ok())
        fault("ledger sums to " + std::to_string(ledger.ledgerSum) + ", balance is " +
              std::to_string(ledger.balance));
    const bool started = data::clubStarted(saved);
    // A started club needs at least one 'start balance' or 'carried over' row. With no start
    // balance and one carried over row it passes; with neither it is a fault.
    const std::int64_t starts = one(saved, "SELECT COUNT(*) FROM ledger WHERE reason = 'start balance'");
    if (starts > 1) fault("the start balance was paid " + std::to_string(starts) + " times");
    if (!started && starts > 0) fault("a start balance paid, the club not marked started");
    const std::int64_t carried = one(saved, "SELECT COUNT(*) FROM ledger WHERE reason = 'carried over'");
    if (started && starts + carried == 0) fault("a started club that was never given its start balance");

    // Owned packs: what the log says came and went.
    auto logged = byId(saved, "SELECT packId, SUM(packs) FROM clubLog WHERE packId <> '' GROUP BY packId");
    // The ID is cast to text so that it compares equal to the packId keys taken from the log.
    auto owned = byId(saved, "SELECT CAST(ID AS TEXT), COUNT FROM savedMyPacks");
    // The sum per pack is a net figure: if 3 came and 1 went, 2 must be owned. A pack with no
    // savedMyPacks row reads as 0 owned, which is right when its log entries cancel out.
    for (const auto& [id, n] : logged)
        if (owned[id] != n)
            fault("pack " + id + ": " + std::to_string(owned[id]) + " owned, the log accounts for " +
                  std::to_string(n));
    // The loop above starts from the log and cannot see a pack the log never mentions, so this one
    // goes the other way. A leftover row with a count of 0 is accepted.
    for (const auto& [id, n] : owned)
        if (logged.find(id) == logged.end() && n != 0)
            fault("pack " + id + ": " + std::to_string(n) + " owned with no record of them");

    // The same net rule as for packs, but over all cards together: the two totals must agree, and
    // the message cannot say which card is off.
    const std::int64_t cards = one(saved, "SELECT COALESCE(SUM(COUNT), 0) FROM savedPlayers");
    const std::int64_t loggedCards = one(saved, "SELECT COALESCE(SUM(cards), 0) FROM clubLog");
    if (cards != loggedCards)
        fault(std::to_string(cards) + " cards in the club, the log accounts for " +
              std::to_string(loggedCards));

    // Coins paid for packs against the packs bought, at the catalogue's prices.
    std::map<std::string, std::int64_t> price;
    if (fs::exists(dir / data::infoDb)) {
        data::Connection info(dir / data::infoDb);
        price = byId(info, "SELECT CAST(Id AS TEXT), price FROM packs");
    }
    auto bought = byId(saved, "SELECT packId, SUM(packs) FROM clubLog WHERE reason = 'bought' GROUP BY packId");
    std::int64_t owed = 0;
    // Two packs at 5000 and one at 7500 make 17500 owed.
    for (const auto& [id, n] : bought) owed += n * price[id];
    // Purchases are negative amounts in the ledger, so the sum is negated before it is compared
    // with the prices.
    const std::int64_t paid = -one(saved, "SELECT COALESCE(SUM(amount), 0) FROM ledger WHERE reason = 'pack bought'");
    if (paid != owed)
        fault(std::to_string(paid) + " coins paid for packs worth " + std::to_string(owed));
    // Each opening of pack '1' must have exactly one 'pack reward' row, so comparing the two
    // counts is enough.
    const std::int64_t starterCoins = one(saved, "SELECT COUNT(*) FROM ledger WHERE reason = 'pack reward'");
    const std::int64_t starters = one(saved, "SELECT COUNT(*) FROM clubLog WHERE reason = 'opened' AND packId = '1'");
    if (starterCoins != starters)
        fault(std::to_string(starters) + " Starter Packs opened, " + std::to_string(starterCoins) +
              " paid their coins");

    // The pack history holds every pack opened, with its cards, and no other.
    if (one(saved, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'packHistory'") == 1) {
        const std::int64_t opened = one(saved, "SELECT COUNT(*) FROM clubLog WHERE reason = 'opened'");
        const std::int64_t recorded = one(saved, "SELECT COUNT(*) FROM packHistory");
        if (opened != recorded)
            fault(std::to_string(opened) + " packs opened, " + std::to_string(recorded) + " in the pack history");
        const std::int64_t openedCards =
            one(saved, "SELECT COALESCE(SUM(cards), 0) FROM clubLog WHERE reason = 'opened'");
        // packHistoryCards has one row per card, so its row count is compared with the sum of the
        // cards column of the openings.
        const std::int64_t recordedCards = one(saved, "SELECT COUNT(*) FROM packHistoryCards");
        if (openedCards != recordedCards)
            fault(std::to_string(openedCards) + " cards from opened packs, " + std::to_string(recordedCards) +
                  " in the pack history");
    }

    // The market: each card bought paid its catalogue VALUE, and every
    // purchase and sale moved coins and cards together.
    const std::int64_t marketBuys = one(saved, "SELECT COUNT(*) FROM clubLog WHERE reason = 'market bought'");
    // Only the number of purchases is compared here. What each one cost is checked against the
    // players database at the end of this function.
    const std::int64_t paidBuys = one(saved, "SELECT COUNT(*) FROM ledger WHERE reason = 'player bought'");
    if (marketBuys != paidBuys)
        fault(std::to_string(marketBuys) + " cards bought on the market, " + std::to_string(paidBuys) +
              " paid for");
    const std::int64_t marketSales = one(saved, "SELECT COUNT(*) FROM clubLog WHERE reason = 'market sold'");
    // A sale is one ledger row under either reason, so both are counted against the single 'market
    // sold' reason of the club log.
    const std::int64_t paidSales =
        one(saved, "SELECT COUNT(*) FROM ledger WHERE reason IN ('player sold', 'players sold')");
    if (marketSales != paidSales)
        fault(std::to_string(marketSales) + " market sales, " + std::to_string(paidSales) + " paid out");
    // The duel: each fee is the one fee, each result was paid for by a fee,
    // and the coins of the results are what a win or a draw pays.
    {
        const std::int64_t fees = one(saved, "SELECT COUNT(*) FROM ledger WHERE reason = 'duel fee'");
        // Fees are stored as negative amounts, so the one valid value is -20000.
        const std::int64_t oddFees =
            one(saved, "SELECT COUNT(*) FROM ledger WHERE reason = 'duel fee' AND amount <> -20000");
        if (oddFees > 0) fault(std::to_string(oddFees) + " duel fees that are not 20,000 coins");
        const std::int64_t wins = one(saved, "SELECT COUNT(*) FROM clubLog WHERE reason = 'duel won'");
        const std::int64_t ties = one(saved, "SELECT COUNT(*) FROM clubLog WHERE reason = 'duel tie'");
        // Only more results than fees is a fault. Fees may outnumber wins and draws, because a
        // duel without either leaves a fee and no payout.
        if (wins + ties > fees)
            fault(std::to_string(wins + ties) + " duels paid out, " + std::to_string(fees) + " fees taken");
        const std::int64_t duelPaid =
            one(saved, "SELECT COALESCE(SUM(amount), 0) FROM ledger WHERE reason = 'duel reward'");
        // Two wins and one draw must have paid 2 x 7500 + 5000 = 20000 coins.
        if (duelPaid != wins * 7500 + ties * 5000)
            fault(std::to_string(duelPaid) + " coins of duel rewards for " + std::to_string(wins) + " wins and " +
                  std::to_string(ties) + " draws");
    }
    // Trades: every coin a trade paid or received belongs to a trade whose
    // club log row (with its cards) committed with it.
    {
        // For trades, paidFor repeats the reason text of the trade's club log row, and that text
        // is the link between the two tables.
        data::Statement orphan(saved, "SELECT paidFor, COUNT(*) FROM ledger WHERE reason IN ('trade paid', "
                                      "'trade received') AND paidFor NOT IN (SELECT reason FROM clubLog) "
                                      "GROUP BY paidFor");
        while (orphan.step())
            fault("coins of " + orphan.column(0).value_or("") + " moved without the trade's cards");
        // A trade's reason names that one trade, so a second row with the same text means it was
        // applied twice.
        data::Statement twice(saved, "SELECT reason FROM clubLog WHERE reason LIKE 'trade %' GROUP BY reason "
                                     "HAVING COUNT(*) > 1");
        while (twice.step()) fault(twice.column(0).value_or("") + " applied more than once");
    }
    checkChallenges(dir, saved, fault);
    if (paidBuys > 0 && fs::exists(dir / data::playersDb)) {
        data::Connection players(dir / data::playersDb);
        data::Statement rows(saved, "SELECT amount, paidFor FROM ledger WHERE reason = 'player bought'");
        while (rows.step()) {
            // paidFor is "card ID:CODE"; the code names a players table.
            const std::string what = rows.column(1).value_or("");
            const auto colon = what.find(':');
            // Skips the 5 characters of "card " and stops before the colon: "card 123:abc" gives
            // ID "123" and code "abc".
            const std::string id = colon == std::string::npos ? "" : what.substr(5, colon - 5);
            const std::string code = colon == std::string::npos ? "" : what.substr(colon + 1);
            // Stays -1 when the table or the card is not found. A purchase stored as a negative
            // amount can never equal it, so such a row is reported.
            std::int64_t value = -1;
            // A table name cannot be a bound parameter. The code is first looked up as a value in
            // sqlite_master, and only an existing table's name is quoted into the query below.
            data::Statement table(players, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
            table.bind(1, data::SqlValue(code));
            if (what.rfind("card ", 0) == 0 && table.step() && table.columnInt(0) == 1) {
                data::Statement v(players, "SELECT VALUE FROM " + data::quoteIdentifier(code) + " WHERE ID = ?");
                v.bind(1, data::SqlValue(id));
                if (v.step()) value = v.columnInt(0);
            }
            if (-rows.columnInt(0) != value)
                fault("'" + what + "' bought for " + std::to_string(-rows.columnInt(0)) +
                      " coins, its value is " + std::to_string(value));
        }
    }
}

} // namespace

// Checks in a fixed order: the database files themselves, then the preferences for the date of the
// daily reward, then the accounts that need both. A missing file is skipped and is not a problem
// in itself.
CheckReport checkClubFolder(const fs::path& dir) {
    CheckReport r;
    for (std::string_view file : {data::infoDb, data::playersDb, data::savedDb}) {
        if (!fs::exists(dir / file)) continue;
        try {
            data::Connection db(dir / file);
            // SQLite answers with the single row "ok" for a sound file and otherwise with a list
            // of errors, of which only the first is reported.
            data::Statement s(db, "PRAGMA integrity_check");
            std::string first = s.step() ? s.column(0).value_or("") : "";
            if (first != "ok") {
                r.corruptDatabase = true;
                r.problems.push_back(std::string(file) + ": integrity check says " + first);
            }
        } catch (const std::exception& e) {
            r.corruptDatabase = true;
            r.problems.push_back(std::string(file) + ": " + e.what());
        }
    }
    std::string giftDate;
    // With neither file present the date stays empty, and checkAccounts then skips its comparison
    // with the noted day.
    if (fs::exists(dir / "preferences.key") || fs::exists(dir / "preferences.dat")) {
        Settings none;
        auto prefs = FilePreferences::openInDataFolder(dir, none);
        // Trouble with the preferences is listed as a problem but sets neither of the report's two
        // flags.
        if (!prefs)
            r.problems.push_back("preferences: no key");
        else if (prefs->wasReset())
            r.problems.push_back("preferences: neither copy could be read");
        else
            giftDate = prefs->getString("giftDate", "");
    }
    // One corrupt database, even one other than the saved one, is enough to skip the accounts,
    // since their figures are compared across all three files.
    if (!r.corruptDatabase && fs::exists(dir / data::savedDb)) {
        try {
            data::Connection saved(dir / data::savedDb);
            // A saved database without a 'club' table holds no club yet, so there are no accounts
            // to check.
            data::Statement has(saved, "SELECT 1 FROM sqlite_master WHERE name = 'club'");
            if (has.step()) {
                // The statement is finalized before its connection is closed, and both are done
                // with before checkAccounts opens the same file on a connection of its own.
                has.finalize();
                saved.close();
                checkAccounts(dir, r, giftDate);
            }
        } catch (const std::exception& e) {
            r.accountingFault = true;
            r.problems.push_back(std::string("club: ") + e.what());
        }
    }
    return r;
}

namespace {

// Turns each row into one string so that whole rows can be compared with ==, for example
// "7|-20000|duel fee|NULL". A NULL column is written as the word NULL.
std::vector<std::string> rows(const data::Connection& db, const std::string& sql) {
    std::vector<std::string> out;
    data::Statement s(db, sql);
    while (s.step()) {
        std::string line;
        for (int i = 0; i < s.columnCount(); ++i)
            line += (i ? "|" : "") + s.column(i).value_or("NULL");
        out.push_back(std::move(line));
    }
    return out;
}

// Lists the names that contain ".damaged-". The result is sorted because continuityProblems runs a
// binary search on it.
std::vector<std::string> setAsideFiles(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code forms do not throw. A folder that cannot be opened gives an empty list, and
    // an error on the way ends the listing with the names found so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find(".damaged-") != std::string::npos)
            out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

ClubSnapshot snapshotClub(const fs::path& dir) {
    ClubSnapshot snap;
    // Taken before the early returns, so the set-aside names are there even when there is no club
    // to read.
    snap.setAside = setAsideFiles(dir);
    if (!fs::exists(dir / data::savedDb))
        return snap;
    try {
        data::Connection saved(dir / data::savedDb);
        // Both tables must exist. Otherwise the club flag stays false, and callers must not read
        // anything into the empty lists.
        if (!saved.hasTable("ledger") || !saved.hasTable("clubLog"))
            return snap;
        // The order by id is what lets continuityProblems compare two snapshots position by
        // position.
        snap.ledger = rows(saved, "SELECT id, amount, reason, paidFor FROM ledger ORDER BY id");
        snap.log = rows(saved, "SELECT id, reason, packId, packs, cards FROM clubLog ORDER BY id");
        // Set only after both lists were read, so an exception halfway leaves the snapshot marked
        // as having no club.
        snap.club = true;
    } catch (const std::exception&) {
        // An unreadable club has no history to keep; the checks say why.
    }
    return snap;
}

// Compares a snapshot from before with the folder as it is now. An empty result means no new
// set-aside file and no old row lost or changed.
std::vector<std::string> continuityProblems(const ClubSnapshot& before, const fs::path& dir) {
    std::vector<std::string> problems;
    // Only names missing from the earlier snapshot count, so a file set aside before it was taken
    // is not reported again.
    for (const auto& name : setAsideFiles(dir))
        if (!std::binary_search(before.setAside.begin(), before.setAside.end(), name))
            problems.push_back("the club was set aside as " + name);
    // Without a club in the earlier snapshot there is no history that could have been lost.
    if (!before.club)
        return problems;
    ClubSnapshot after = snapshotClub(dir);
    // Covers a missing saved database, a missing ledger or clubLog table and a read that failed,
    // all of which leave the flag false.
    if (!after.club) {
        problems.push_back("the club's ledger is gone");
        return problems;
    }
    auto keeps = [&problems](const std::vector<std::string>& was, const std::vector<std::string>& now,
                             const char* what) {
        // Rows are only ever appended: the old ones come first, unchanged.
        std::size_t same = 0;
        // Counts the unchanged rows at the start. For was = a, b, c and now = a, x, c, d it stops
        // at 1.
        while (same < was.size() && same < now.size() && was[same] == now[same])
            ++same;
        // Rows added after the old ones are fine, so only a stop inside the old list is a fault.
        // In the example 'b' is now 'x' with 2 of 3 rows differing, as everything from the first
        // mismatch on is counted. If now held just a, 'b' would be "gone".
        if (same < was.size())
            problems.push_back(std::string("the club lost its history: ") + what + " row '" + was[same] +
                               "' is " + (same < now.size() ? "now '" + now[same] + "'" : "gone") + " (" +
                               std::to_string(was.size() - same) + " of " + std::to_string(was.size()) +
                               " rows differ)");
    };
    keeps(before.ledger, after.ledger, "ledger");
    keeps(before.log, after.log, "club log");
    return problems;
}

} // namespace tavrin::crash
