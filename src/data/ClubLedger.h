// The club ledger: the coin balance lives in saved20.db next to the cards and
// packs it pays for, and every coin movement leaves a ledger row. A screen
// that moves coins and club contents together does both on one connection
// inside one data::Transaction:
//
//     data::Transaction tx(saved);
//     data::moveCoins(saved, -price, "pack bought", "pack 5 x1");
//     db.insertOrUpdateMyPack("5", 1);
//     tx.commit();
//
// so a kill, a locked file or a full disk leaves either the old club or the
// new one, never coins without their pack or the reverse.
//
// Tables (schema.sql): `club` holds one row (id 1) with the balance and the
// first-start mark; a file without that row is a club that was never started
// and holds 0 coins. `ledger` holds one row per movement; the sum of its
// amounts is the balance. `clubLog` records the packs and cards each change
// gave or took (logClubChange), so the crash tests can account for every
// coin paid and every pack and card in the club.
#pragma once

#include "data/Sqlite.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::data {

// The bound of a balance and of one movement, in both directions. It sits
// below 2^31 so any 32-bit reader of a balance (an older cloud save reader,
// the trading room's coin offers) never wraps, and far below the int64 range
// so `balance + amount` can never overflow before it is checked. The schema's
// CHECK on club.balance repeats it, so no writer that bypasses moveCoins can
// store a balance out of range either.
inline constexpr std::int64_t kMaxBalance = 2'000'000'000;

// A movement that was refused: the balance would go below 0 or past
// kMaxBalance, or the amount itself is out of bounds. Nothing was written.
class LedgerError : public DbError {
public:
    using DbError::DbError;
};

// The balance of the club in the open saved20.db; 0 for a club never started.
std::int64_t clubBalance(const Connection& saved);

// Moves `amount` coins (negative to pay) and appends the ledger row: local
// time, reason (a short text the coin history shows, "pack bought"), amount,
// balance after, and what it paid for (a description of the club change,
// "pack 5 x2"; may be empty). Must be called inside a Transaction on saved
// (throws DbError otherwise, writing nothing), so the caller's club change
// and the coins commit together. Throws LedgerError, writing nothing, when
// |amount| > kMaxBalance or the result would be below 0 or above
// kMaxBalance; a refused grant is logged. Returns the balance after.
std::int64_t moveCoins(const Connection& saved, std::int64_t amount, std::string_view reason,
                       std::string_view paidFor);

// The first-start mark. startClub gives the start balance and sets the mark
// in one transaction; it does nothing and returns false for a club already
// started, so a repeated call (or one after a kill) never pays twice.
bool clubStarted(const Connection& saved);
bool startClub(const Connection& saved, std::int64_t startCoins);
// True when the club got its start balance from startClub (not carried over
// from an earlier version).
bool startedHere(const Connection& saved);
// clubStarted on dataFolder's saved20.db; false when there is no such file or
// it cannot be read (a file of an earlier version has no mark yet).
bool clubStartedIn(const std::filesystem::path& dataFolder);

// Brings a saved20.db of an earlier version up to date, in one transaction:
// the tables of addedClubTables() are created when missing, and a club without its
// row takes over the balance the earlier version kept outside the file
// (`legacyCoins`, clamped into 0..kMaxBalance, with one "carried over" ledger
// row) and its first-start mark, when there is either. A club that has its
// row is left alone, so an old balance is taken once. Returns true when a
// balance or mark was carried over.
bool upgradeClubFile(const Connection& saved, std::int64_t legacyCoins, bool legacyStarted);

// The tables of saved20.db that later versions added, in schema order: a
// club file of an earlier version may lack any of them, and upgradeClubFile
// creates each one missing from its statement in schema.sql (so a new table
// of the club is added here and in the schema, nowhere else).
const std::vector<std::string_view>& addedClubTables();

// Appends a clubLog row (see schema.sql): `packs` owned packs of `packId`
// and `cards` club cards gained (negative when lost) by `reason`. Must be
// called inside the Transaction of that change (throws DbError otherwise).
void logClubChange(const Connection& saved, std::string_view reason, std::string_view packId,
                   std::int64_t packs, std::int64_t cards);

// The date ("YYYY-MM-DD", local) of the newest clubLog row of `reason`, or
// empty text when there is none. A grant that may be taken once (a day, or
// ever) logs its reason in the transaction of the grant, so this answers
// "already taken?" even when the game was killed before anything else
// noted it. The folder form reads dataFolder's saved20.db and gives empty
// text when there is no such file or it cannot be read.
std::string lastLoggedOn(const Connection& saved, std::string_view reason);
std::string lastLoggedOnIn(const std::filesystem::path& dataFolder, std::string_view reason);

// One ledger row, as the coin history lists it.
struct LedgerEntry {
    std::int64_t id = 0;
    std::string at; // "YYYY-MM-DD HH:MM:SS", local time
    std::string reason;
    std::int64_t amount = 0;
    std::int64_t balanceAfter = 0;
    std::string paidFor;
};

// The newest `limit` rows, newest first.
std::vector<LedgerEntry> recentMovements(const Connection& saved, int limit = 50);

// The start-up check: the ledger sums to the balance.
struct LedgerCheck {
    std::int64_t balance = 0;
    std::int64_t ledgerSum = 0;
    std::int64_t rows = 0;
    bool ok() const { return balance == ledgerSum; }
};
LedgerCheck checkLedger(const Connection& saved);

// Opens saved20.db in `dataFolder`, runs checkLedger and logs the outcome
// (a difference as an "ERROR:" line with both figures). A file that cannot
// be read is logged too. Returns the check (all zero when unreadable).
LedgerCheck checkLedgerAtStartup(const std::filesystem::path& dataFolder);

} // namespace tavrin::data
