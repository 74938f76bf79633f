// Selling many ticked cards at once; see BulkSale.h.
#include "market/BulkSale.h"

#include "data/ClubChange.h"
#include "data/ClubLedger.h"
#include "market/MarketRules.h"
#include "platform/core/Log.h"

#include <stdexcept>
#include <unordered_map>

namespace tavrin::market {

namespace {

// Turns ticked cards into one sale that happens whole or not at all. planBulkSale splits the ticks
// into lines to sell and skips with a reason; sellTicked runs that plan inside changeClub, takes
// the copies away, then writes the log and ledger rows. Throwing inside that callback abandons the
// sale, and this error marks a plan without lines. The spareCopies functions build ticks
// beforehand, and the text functions word the result afterwards.
struct NothingToSellError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace

BulkSalePlan planBulkSale(data::dbAccess& club, const std::vector<SaleTick>& ticks) {
    BulkSalePlan plan;
    // Ticks of one card are one line: a card ticked twice sells two copies.
    std::vector<SaleTick> merged;
    std::unordered_map<std::string, std::size_t> at;
    // Planning lowers no count, so two single ticks of a card held twice would each find one
    // spare, and the second UPDATE would then end the sale. Ticks A1, B1, A2 become A3, B1; the
    // index stored is the slot push_back fills next.
    for (const SaleTick& t : ticks) {
        if (t.copies < 1) continue;
        auto [it, fresh] = at.emplace(t.key, merged.size());
        if (fresh) merged.push_back(t);
        else merged[it->second].copies += t.copies;
    }
    for (const SaleTick& t : merged) {
        std::optional<data::PlayerRecord> found = club.selectSingleSavedPlayer(t.key);
        if (!found) {
            plan.skipped.push_back({t.key, "", t.copies, SaleSkip::Why::NotHeld});
            continue;
        }
        const data::PlayerRecord& row = *found;
        const std::string& name = row.name;
        if (!row.isActive()) {
            plan.skipped.push_back({t.key, name, t.copies, SaleSkip::Why::Inactive});
            continue;
        }
        const std::int64_t count = wholeNumber(row.count).value_or(0);
        // A count that wholeNumber cannot give becomes 0 and has no spare. Held 3 and ticked 5
        // gives spare 2, sold 2 and a LastCopy skip of 3.
        const std::int64_t spare = count > 1 ? count - 1 : 0;
        const std::int64_t sold = std::min(spare, t.copies);
        if (sold < t.copies) plan.skipped.push_back({t.key, name, t.copies - sold, SaleSkip::Why::LastCopy});
        if (sold == 0) continue;
        const std::int64_t coins = salePrice(cardValue(row)) * sold;
        plan.lines.push_back({t.key, name, sold, coins});
        plan.coins += coins;
        plan.copies += sold;
    }
    return plan;
}

BulkSaleResult sellTicked(data::dbAccess& db, const std::vector<SaleTick>& ticks) {
    BulkSaleResult out;
    // Set just before the throw, so that an empty plan can be told from a real failure once
    // changeClub has returned.
    bool nothing = false;
    data::ClubChangeResult change = data::changeClub(db, [&](data::dbAccess& club) {
        out.plan = planBulkSale(club, ticks);
        if (out.plan.lines.empty()) {
            nothing = true;
            throw NothingToSellError("none of the ticked cards has a spare copy");
        }
        // Never below one copy: the guard in the statement repeats the plan's
        // rule, and a row it does not change ends the whole sale.
        data::Statement take = club.dbcon().cached(
            "UPDATE savedPlayers SET COUNT = COUNT - ?1 WHERE ID = ?2 AND CLASSID = ?3 AND COUNT - ?1 >= 1 "
            "AND ISACTIVE = 1 RETURNING COUNT");
        for (const SaleLine& line : out.plan.lines) {
            const data::PlayerKeyParts k = data::splitPlayerKey(line.key);
            // Reset comes before bind because SQLite refuses new values on a statement that was
            // stepped and not reset.
            take.reset();
            take.bind(1, line.copies).bind(2, k.id).bind(3, k.quality);
            // RETURNING gives a row just when the guard let the update through. The loop below
            // then runs the statement to its end before its next use.
            if (!take.step()) throw data::DbError("card " + line.key + ": the copies were not taken away");
            while (take.step()) {
            }
        }
        data::logClubChange(club.dbcon(), kSold, "", 0, -out.plan.copies);
        // One ledger row per club log row, as the checks of the club expect,
        // even for a lot worth nothing.
        data::moveCoins(club.dbcon(), out.plan.coins, "players sold",
                        std::to_string(out.plan.copies) + " copies of " + std::to_string(out.plan.lines.size()) +
                            " cards");
    });
    using Outcome = TradeResult::Outcome;
    if (change.ok) {
        out.trade.outcome = Outcome::Done;
        out.trade.coins = out.plan.coins;
    } else {
        out.trade.error = change.error;
        // An empty plan also leaves change.ok false, so it has to be tested first.
        out.trade.outcome = nothing ? Outcome::NothingToSell : change.refused ? Outcome::BalanceFull : Outcome::Failed;
        if (out.trade.outcome == Outcome::Failed) log::warning("bulk sale: nothing changed: " + change.error);
        // These lines describe sales that did not happen, while skipped stays so that the player
        // can still be told why.
        if (!nothing) out.plan.lines.clear();
        out.plan.coins = 0;
        out.plan.copies = 0;
    }
    out.trade.balance = currentBalance(db);
    return out;
}

std::vector<SaleTick> spareCopies(const std::vector<data::PlayerRecord>& cards) {
    std::vector<SaleTick> out;
    for (const auto& c : cards) {
        if (!c.isActive()) continue;
        const std::int64_t count = wholeNumber(c.count).value_or(0);
        if (count > 1) out.push_back({data::playerKey(c), count - 1});
    }
    return out;
}

// A page shorter than kPageSize ends the loop, so kPageSize must match the page length of the
// query. With pages of 12, 30 cards take reads of 12, 12 and 6, and 24 cards take a third, empty
// one.
std::vector<SaleTick> spareCopiesUnder(data::dbAccess& club, const data::ClubFilters& f) {
    std::vector<SaleTick> out;
    for (int offset = 0;; offset += kPageSize) {
        const data::PlayerList page =
            club.selectSellPlayersFilter(f.nationId, f.leagueId, f.clubId, f.quality, f.position, offset);
        for (SaleTick& t : spareCopies(page)) out.push_back(std::move(t));
        if (static_cast<int>(page.size()) < kPageSize) break;
    }
    return out;
}

std::string skipText(const SaleSkip& skip) {
    const std::string who = skip.name.empty() ? skip.key : skip.name;
    switch (skip.why) {
    case SaleSkip::Why::NotHeld: return who + ": no longer in your club";
    case SaleSkip::Why::LastCopy: return who + ": only the last copy is left";
    case SaleSkip::Why::Inactive: return who + ": not for sale";
    }
    return who;
}

std::string skippedText(const std::vector<SaleSkip>& skipped) {
    if (skipped.empty())
        return {};
    std::string text = "Not sold:";
    std::size_t shown = 0;
    for (const auto& skip : skipped) {
        // The sixth skip is replaced by the remainder: 7 skips give five lines and "and 2 more",
        // while 5 give no such line.
        if (shown++ == 5) {
            text += "\nand " + std::to_string(skipped.size() - 5) + " more";
            break;
        }
        text += "\n" + skipText(skip);
    }
    return text;
}

// NothingToSell gives an empty text here, as its reasons are in plan.skipped.
std::string refusedText(const BulkSaleResult& result) {
    using Outcome = TradeResult::Outcome;
    if (result.trade.outcome == Outcome::Failed)
        return "The sale could not be saved. Nothing was sold.";
    if (result.trade.outcome == Outcome::BalanceFull)
        return "Your balance is at its limit, so nothing was sold.";
    return {};
}

} // namespace tavrin::market
