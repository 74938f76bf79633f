// The market's writes to the club: buying a card, selling one spare copy and
// selling every spare copy under a page's filters. Each is one transaction of
// saved20.db that moves the coins through the club ledger and changes the
// cards together, and reads back what it changed: a card that did not get
// its copy, a copy that was not taken away or a sell-all that left spare
// copies behind rolls everything back, so a locked or read-only club, a full
// disk or a kill can never pay without giving or give without paying. Each
// change leaves its club log row (cards +1 or minus the copies sold).
//
// Every call opens "saved20.db" on the given (closed) dbAccess and closes it
// again, whatever happens.
#pragma once

#include "data/Records.h"
#include "data/dbAccess.h"

#include <cstdint>
#include <string>

namespace tavrin::market {

// The club log's reasons of the market's changes (the ledger's are "player
// bought", "player sold" and "players sold").
inline constexpr const char* kBought = "market bought";
inline constexpr const char* kSold = "market sold";

struct TradeResult {
    enum class Outcome {
        Done,
        NotEnoughCoins, // the balance no longer covers the price
        NothingToSell,  // no spare copy (any more) under the filters or of the card
        BalanceFull,    // the earnings would take the balance past its bound
        Failed,         // the club could not be written; nothing changed
    };
    Outcome outcome = Outcome::Failed;
    std::int64_t coins = 0;   // paid or earned
    std::int64_t balance = 0; // the balance after (before, when refused)
    std::string error;        // why, for the log

    bool ok() const { return outcome == Outcome::Done; }
};

// Pays the card's VALUE and adds one copy of it (a new row with one copy,
// or one more copy). A card whose VALUE is not a positive whole number is
// not for sale (Failed).
TradeResult buyCard(data::dbAccess& db, const data::PlayerRecord& card);

// Takes one copy of an active card the club holds at least twice and pays
// its sale price, both read from the club's own row (the listed record may
// be out of date). The last copy is never sold.
TradeResult sellCopy(data::dbAccess& db, const data::PlayerRecord& card);

// Sets every active card held more than once under the filters back to one
// copy and pays the sell-all amount, computed in the same transaction.
TradeResult sellAll(data::dbAccess& db, const data::ClubFilters& filters);

// What selling every spare copy (active, held more than once) under the
// filters pays: the bulk sale price of each card's value and copies, summed,
// read without sorting. A card without a value is not for sale; a value or
// count that is not a whole number throws data::DbError.
std::int64_t clubSellAllPrice(const data::Connection& club, const data::ClubFilters& filters);

// The club's balance (0 when the file cannot be read; logged).
std::int64_t currentBalance(data::dbAccess& db);

} // namespace tavrin::market
