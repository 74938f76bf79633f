// Carrying out an agreed trade; see TradeExchange.h.
#include "online/TradeExchange.h"

#include "data/ClubChange.h"
#include "data/ClubLedger.h"
#include "online/PendingTrade.h"
#include "platform/core/Log.h"

#include <stdexcept>
#include <vector>

namespace tavrin::online {

namespace {

// Turns a commit into terms seen from this member's side and carries them out on the club.
// termsOfCommit() sorts the two offers into give and get, canGive() tests an offer without
// changing anything, and applyTrade() moves cards and coins inside one changeClub() call. The mark
// made from the trade id ties these together: it is logged with the change and looked up first, so
// the same trade is not carried out twice. CannotGiveError separates a club that lacks what it
// offered from other failures.
struct CannotGiveError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A card without a saved record, or with a count that has no value, counts as 0 copies.
std::int64_t copies(data::dbAccess& club, const std::string& key) {
    const std::optional<data::PlayerRecord> card = club.selectSingleSavedPlayer(key);
    return card ? card->count.valueOr(0) : 0;
}

void checkGive(data::dbAccess& club, const TradeOffer& offer) {
    // An empty key is an unused slot and is skipped, here and in applyTrade().
    for (const auto& key : offer.players)
        if (!key.empty() && copies(club, key) < 1) throw CannotGiveError("the card " + key + " is no longer in the club");
    // An offer of the whole balance passes: with 500 coins, 500 can be given but 501 cannot.
    if (data::clubBalance(club.dbcon()) < offer.coins)
        throw CannotGiveError("the club has fewer than " + std::to_string(offer.coins) + " coins");
}

} // namespace

std::string tradeMark(const std::string& tradeId) { return "trade " + tradeId; }

std::optional<TradeTerms> termsOfCommit(const std::string& trade, const nlohmann::json& offers, int myActor,
                                        std::string* why) {
    const auto refuse = [&](const std::string& reason) -> std::optional<TradeTerms> {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (!offers.is_array() || offers.size() != 2) return refuse("a commit that does not name two offers");
    // Both must be filled by the end. If both entries name the same actor, the second overwrites
    // the first and the other side stays empty, so the commit is refused below.
    std::optional<TradeOffer> give, get;
    for (const auto& entry : offers) {
        if (!entry.is_object() || !entry.contains("actor") || !entry["actor"].is_number_integer())
            return refuse("a commit offer without its member");
        const auto read = readOffer(entry.value("offer", nlohmann::json()));
        if (!read.offer) return refuse("a commit with an offer that does not read: " + read.problem);
        (entry["actor"].get<int>() == myActor ? give : get) = read.offer;
    }
    if (!give || !get) return refuse("a commit that does not name this member");
    return TradeTerms{trade, *give, *get};
}

bool canGive(data::dbAccess& db, const TradeOffer& offer, std::string* why) {
    try {
        // Opens the saved club for the check alone. Both ways out close it again, and a failure to
        // open or read also answers false, with its text in why.
        db.OpenDB(data::savedDb);
        checkGive(db, offer);
        db.CloseDB();
        return true;
    } catch (const std::exception& e) {
        db.CloseDB();
        if (why) *why = e.what();
        return false;
    }
}

ExchangeResult applyTrade(data::dbAccess& db, const TradeTerms& terms, const Settles& settles) {
    ExchangeResult out;
    // The id becomes the mark under which the trade is logged, so an empty one could not tell
    // trades apart. Lengths from 1 to 64 are accepted.
    if (terms.tradeId.empty() || terms.tradeId.size() > 64) {
        out.error = "a trade without a proper id";
        return out;
    }
    // The cards that arrive, read from the catalogue before the club is touched.
    std::vector<data::PlayerRecord> arriving;
    // A card missing from the catalogue ends the trade here, while the club still has everything
    // it offered.
    try {
        db.OpenDB(data::playersDb);
        for (const auto& key : terms.get.players) {
            if (key.empty()) continue;
            std::optional<data::PlayerRecord> card = db.selectSinglePlayer(key);
            if (!card) throw data::DbError("the catalogue has no card " + key);
            arriving.push_back(std::move(*card));
        }
        db.CloseDB();
    } catch (const std::exception& e) {
        db.CloseDB();
        out.error = e.what();
        return out;
    }
    const std::string mark = tradeMark(terms.tradeId);
    bool cannot = false, already = false;
    const auto settle = [&](data::dbAccess& club) {
        for (const auto& secret : settles.secrets) removePendingTrades(club.dbcon(), secret);
    };
    const auto change = data::changeClub(db, [&](data::dbAccess& club) {
        // Pending entries are removed in the same change as the exchange, and before the test for
        // an earlier run, so a trade that was already applied still has its entries cleared.
        settle(club);
        if (!data::lastLoggedOn(club.dbcon(), mark).empty()) {
            already = true;
            return;
        }
        try {
            checkGive(club, terms.give);
        } catch (const CannotGiveError&) {
            // changeClub() reports failure through its result, where the exception's type is lost.
            // The flag keeps it, and the rethrow makes the change fail.
            cannot = true;
            throw;
        }
        // Coins go before they come, so the balance never passes its bound on the way.
        if (terms.give.coins > 0) data::moveCoins(club.dbcon(), -terms.give.coins, "trade paid", mark);
        int given = 0;
        for (const auto& key : terms.give.players) {
            if (key.empty()) continue;
            // The count is read before and after, and must drop by exactly one: from 3 copies to
            // 2. Anything else throws, so the trade does not go on with a card that was not taken.
            const std::int64_t before = copies(club, key);
            if (const auto card = club.selectSingleSavedPlayer(key)) club.DeleteSavedPlayer(*card);
            if (copies(club, key) != before - 1) throw data::DbError("the card " + key + " was not taken away");
            ++given;
        }
        for (const auto& card : arriving) club.InsertIntoPlayerSave(card);
        if (terms.get.coins > 0) data::moveCoins(club.dbcon(), terms.get.coins, "trade received", mark);
        // Logs the net number of cards: 2 arriving and 3 given make -1. It is written even when no
        // coins move, so such a trade also has an entry under its mark.
        data::logClubChange(club.dbcon(), mark, "", 0, static_cast<std::int64_t>(arriving.size()) - given);
    });
    // The change also succeeds when the mark was found, so already must be tested before plain
    // success.
    if (change.ok && already) {
        out.outcome = ExchangeResult::Outcome::AlreadyDone;
        out.error = "trade " + terms.tradeId + " was applied before";
    } else if (change.ok) {
        out.outcome = ExchangeResult::Outcome::Done;
    } else if (cannot || change.refused) {
        out.outcome = ExchangeResult::Outcome::CannotGive;
        out.error = change.error;
        // The settling inside the failed change cannot be counted on, so it is run again as a
        // change of its own. This trade will not be carried out, and its pending entries should
        // not remain.
        if (!settles.secrets.empty()) data::changeClub(db, settle);
    } else {
        out.error = change.error;
    }
    if (!out.ok()) log::line("trade " + terms.tradeId + " not applied: " + out.error);
    return out;
}

} // namespace tavrin::online
