// Selling many ticked cards at once: the club's card pages and the open-all
// summary tick cards (one copy each, or every spare copy of a quality) and
// sell them in one confirmed step. The sale follows the market's rules for a
// single copy (MarketTrade's sellCopy): only active cards held at least
// twice, never the last copy, each copy paid salePrice of the card's VALUE
// as the club's own row holds it. It pays exactly what selling the copies
// one by one would pay, not the sell-all amount, whose rounding is per card.
//
// The whole sale is one transaction of saved20.db with one ledger row
// ("players sold") and one club log row ("market sold", minus the copies),
// so a kill during it sells all of it or none. A ticked card the club no
// longer holds, or holds fewer spare copies of than ticked, is skipped (what
// is still spare is sold) and named in the answer.
#pragma once

#include "data/Records.h"
#include "data/dbAccess.h"
#include "market/MarketTrade.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::market {

// One ticked card: its PlayerKey and how many of its copies to sell.
struct SaleTick {
    std::string key;
    std::int64_t copies = 1;
};

struct SaleLine {
    std::string key;
    std::string name;
    std::int64_t copies = 0; // sold
    std::int64_t coins = 0;  // copies x salePrice
};

struct SaleSkip {
    std::string key;
    std::string name;         // empty when the card is no longer in the club
    std::int64_t copies = 0;  // ticked copies not sold
    enum class Why { NotHeld, LastCopy, Inactive } why = Why::NotHeld;
};

struct BulkSalePlan {
    std::vector<SaleLine> lines;  // in tick order, one per card (ticks of one key merged)
    std::vector<SaleSkip> skipped;
    std::int64_t coins = 0;
    std::int64_t copies = 0;
};

// What selling the ticks would do now, read from `club` (a dbAccess open on
// saved20.db); changes nothing. Ticks of fewer than one copy are ignored.
BulkSalePlan planBulkSale(data::dbAccess& club, const std::vector<SaleTick>& ticks);

struct BulkSaleResult {
    TradeResult trade;  // Done, NothingToSell (every tick skipped), BalanceFull or Failed
    BulkSalePlan plan;  // what was sold and skipped (empty lines unless Done)
};

// Sells the ticks in one transaction, planned again inside it (so a card
// sold since the plan was shown is skipped, never sold twice). On a closed
// dbAccess: opens and closes saved20.db.
BulkSaleResult sellTicked(data::dbAccess& db, const std::vector<SaleTick>& ticks);

// One tick per card of `cards` (club records, COUNT in field 19) that the
// club holds more than once and is active: all copies but one. "Tick every
// spare copy of this quality" on a page of such records.
std::vector<SaleTick> spareCopies(const std::vector<data::PlayerRecord>& cards);

// Every spare copy of the active club cards under the filters (the sell
// page's cards, every page of them), on `club` open on saved20.db.
std::vector<SaleTick> spareCopiesUnder(data::dbAccess& club, const data::ClubFilters& filters);

// The player's line for a skip: "<name>: no longer in your club", "<name>:
// only the last copy is left", "<name>: not for sale".
std::string skipText(const SaleSkip& skip);

// What the player is told of the ticks a sale skipped: "Not sold:" and one
// line each (the first five, then how many more); empty when none was.
std::string skippedText(const std::vector<SaleSkip>& skipped);

// What the player is told of a bulk sale that sold nothing because it could
// not (the write failed, the balance is at its limit); empty otherwise.
std::string refusedText(const BulkSaleResult& result);

} // namespace tavrin::market
