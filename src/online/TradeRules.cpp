// The trade's rules; see TradeRules.h.
#include "online/TradeRules.h"

#include "online/DuelRules.h"

#include <algorithm>

namespace tavrin::online {

namespace {

// Turns trade offers and verdicts into the texts the two sides exchange and back, and decides what
// an edit does to them. The functions keep no state, so the caller holds both offers and both sets
// of verdicts. TradeSession reads an update with readOffer and readRates, passes the old and new
// offer to compareOffers and that result to ratesAfterEdit, and asks tradeAgreed before it sends a
// confirm. The readers and writers must keep the same order of entries and the same letters, or
// one side would refuse what the other publishes.
const std::string* textAt(const nlohmann::json& list, std::size_t i) {
    const auto& e = list[i];
    return e.is_string() ? &e.get_ref<const std::string&>() : nullptr;
}

} // namespace

// Builds the offer in a local and hands it over only at the end, so every early return leaves
// out.offer empty with the reason in problem.
OfferRead readOffer(const nlohmann::json& choosenPlayers) {
    OfferRead out;
    if (!choosenPlayers.is_array() || choosenPlayers.size() != 5) {
        out.problem = "choosenPlayers is not a list of five";
        return out;
    }
    TradeOffer offer;
    for (std::size_t i = 0; i < 5; ++i) {
        const std::string* t = textAt(choosenPlayers, i);
        if (!t) {
            out.problem = "entry " + std::to_string(i) + " is not a text";
            return out;
        }
        if (i < kTradeSlots) {
            // The slot keeps its empty string, which is how the rest of the code recognises a slot
            // without a card.
            if (*t == "x") continue;
            if (!isPlayerKey(*t)) {
                out.problem = "slot " + std::to_string(i) + " holds no player key";
                return out;
            }
            offer.players[i] = *t;
        } else if (i == 3) {
            // Seven digits at most keep std::stoll from throwing or overflowing; the real limit is
            // tested after it. "0000750" passes and reads as 750, while "-5" and "" are refused
            // here.
            if (t->empty() || t->size() > 7 || !std::all_of(t->begin(), t->end(), [](char c) { return c >= '0' && c <= '9'; })) {
                out.problem = "the coin entry is not a whole number";
                return out;
            }
            offer.coins = std::stoll(*t);
            if (offer.coins > kMaxTradeCoins) {
                out.problem = "the coin entry is above " + std::to_string(kMaxTradeCoins);
                return out;
            }
        } else {
            if (*t != "0" && *t != "1") {
                out.problem = "the ready entry is neither 0 nor 1";
                return out;
            }
            offer.ready = *t == "1";
        }
    }
    // A card offered twice in one offer is one copy promised twice.
    for (int a = 0; a < kTradeSlots; ++a)
        for (int b = a + 1; b < kTradeSlots; ++b)
            if (!offer.players[a].empty() && offer.players[a] == offer.players[b]) {
                out.problem = "the card " + offer.players[a] + " is offered twice";
                return out;
            }
    out.offer = offer;
    return out;
}

// Coins are written unchecked: a negative or too large amount would be refused by readOffer on the
// receiving side.
nlohmann::json writeOffer(const TradeOffer& offer) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& p : offer.players) out.push_back(p.empty() ? "x" : p);
    out.push_back(std::to_string(offer.coins));
    out.push_back(offer.ready ? "1" : "0");
    return out;
}

std::optional<TradeRates> readRates(const nlohmann::json& playerRates) {
    if (!playerRates.is_array() || playerRates.size() != kTradeSlots) return std::nullopt;
    TradeRates out{};
    for (std::size_t i = 0; i < kTradeSlots; ++i) {
        const std::string* t = textAt(playerRates, i);
        if (!t) return std::nullopt;
        if (*t == "a") out[i] = Verdict::Approved;
        else if (*t == "d") out[i] = Verdict::Denied;
        else if (*t == "x") out[i] = Verdict::None;
        else return std::nullopt;
    }
    return out;
}

nlohmann::json writeRates(const TradeRates& rates) {
    nlohmann::json out = nlohmann::json::array();
    for (auto v : rates) out.push_back(v == Verdict::Approved ? "a" : v == Verdict::Denied ? "d" : "x");
    return out;
}

std::int64_t coinDialogMax(std::int64_t balance) { return std::clamp<std::int64_t>(balance, 0, kMaxTradeCoins); }

std::int64_t clampTradeCoins(std::int64_t amount, std::int64_t max) {
    // The inner max keeps the upper bound from falling below 0, since std::clamp is undefined with
    // crossed bounds. With max -20, any amount becomes 0.
    return std::clamp<std::int64_t>(amount, 0, std::max<std::int64_t>(0, max));
}

bool stepUsable(std::int64_t current, std::int64_t step, std::int64_t max) {
    const std::int64_t next = current + step;
    // The trade limit holds even when the caller passes a larger max: from 499000 a step of 1000
    // is usable, one of 5000 is not.
    return next >= 0 && next <= std::min(max, kMaxTradeCoins);
}

std::string tradeAmountText(std::int64_t amount) {
    if (amount <= 0) return std::to_string(amount);
    std::string digits = std::to_string(amount);
    // Padding comes before grouping, so 5 becomes "05".
    if (digits.size() < 2) digits = "0" + digits;
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where a multiple of three digits remains: for 12500 at i = 2, three are
        // left, giving "12,500". The test on i keeps 750 from becoming ",750".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

EditEffect compareOffers(const TradeOffer& before, const TradeOffer& after) {
    EditEffect out;
    // Slots are compared by position, so a card moved from slot 0 to an empty slot 1 marks both as
    // changed.
    for (int i = 0; i < kTradeSlots; ++i) out.slotChanged[i] = before.players[i] != after.players[i];
    out.offerChanged = before.coins != after.coins ||
                       std::any_of(out.slotChanged.begin(), out.slotChanged.end(), [](bool b) { return b; });
    return out;
}

TradeRates ratesAfterEdit(const TradeRates& given, const EditEffect& edit, int* withdrawn) {
    int taken = 0;
    TradeRates out = given;
    if (edit.offerChanged) {
        for (int i = 0; i < kTradeSlots; ++i) {
            Verdict& v = out[static_cast<std::size_t>(i)];
            // Counted before the next line clears it. If only the coins change, Approved, Denied,
            // None becomes None, Denied, None with one approval taken back.
            if (v == Verdict::Approved) ++taken;
            if (v == Verdict::Approved || edit.slotChanged[static_cast<std::size_t>(i)]) v = Verdict::None;
        }
    }
    if (withdrawn) *withdrawn = taken;
    return out;
}

bool tradeAgreed(const TradeOffer& mine, const TradeRates& myRatesOfTheirs, const TradeOffer& theirs,
                 const TradeRates& theirRatesOfMine) {
    // Coins have no verdict of their own; the ready flags are the only consent to them. With both
    // sides ready, 100 coins against nothing is agreed.
    if (!mine.ready || !theirs.ready) return false;
    bool anything = mine.coins > 0 || theirs.coins > 0;
    for (int i = 0; i < kTradeSlots; ++i) {
        if (!theirs.players[i].empty()) {
            anything = true;
            if (myRatesOfTheirs[i] != Verdict::Approved) return false;
        }
        if (!mine.players[i].empty()) {
            anything = true;
            if (theirRatesOfMine[i] != Verdict::Approved) return false;
        }
    }
    return anything;
}

} // namespace tavrin::online
