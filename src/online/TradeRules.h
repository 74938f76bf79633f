// The trade's rules without any view: an offer as it travels
// ("choosenPlayers": three slots, the coins, the ready flag) and the verdicts
// on the other side's slots ("playerRates"), read whole and refused whole
// when anything in them is off; the coin dialog's bounds and step buttons;
// the amount label; and what an edit does to readiness and verdicts. The
// other side is not trusted: its update is checked here before the screen
// shows any of it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavrin::online {

inline constexpr int kTradeSlots = 3;
inline constexpr std::int64_t kMaxTradeCoins = 500000;

struct TradeOffer {
    std::array<std::string, kTradeSlots> players{}; // a PlayerKey, or empty for an empty slot
    std::int64_t coins = 0;
    bool ready = false;
    bool operator==(const TradeOffer&) const = default;
};

// "a" approved, "d" denied, "x" no verdict (or no card).
enum class Verdict { None, Approved, Denied };
using TradeRates = std::array<Verdict, kTradeSlots>;

struct OfferRead {
    std::optional<TradeOffer> offer;
    std::string problem; // why it was refused (for the log), empty when read
};

// Reads "choosenPlayers": exactly five texts; 0 to 2 each "x" or a player
// key (isPlayerKey), 3 a decimal integer (digits only) of at most
// kMaxTradeCoins, 4 "0" or "1". Anything else refuses the whole update.
OfferRead readOffer(const nlohmann::json& choosenPlayers);
// The five texts this side publishes.
nlohmann::json writeOffer(const TradeOffer& offer);

// Reads "playerRates": exactly three texts, each "a", "d" or "x"; nothing
// otherwise.
std::optional<TradeRates> readRates(const nlohmann::json& playerRates);
nlohmann::json writeRates(const TradeRates& rates);

// The most the coin dialog allows: the balance when the dialog opened, and
// never above kMaxTradeCoins (a negative balance allows 0).
std::int64_t coinDialogMax(std::int64_t balance);
// An amount brought into 0 to `max`.
std::int64_t clampTradeCoins(std::int64_t amount, std::int64_t max);
// A step button is usable exactly when current + step stays within 0 and max.
bool stepUsable(std::int64_t current, std::int64_t step, std::int64_t max);

// The amount as the coin slot shows it: 0 or less as plain digits, more than
// 0 grouped by three with at least two digits ("05", "750", "12,500").
std::string tradeAmountText(std::int64_t amount);

// The other side's offer changed from `before` to `after`: the verdicts this
// side gave to a slot whose card changed are cleared, and both sides'
// readiness ends when anything but the ready flag changed. `myReady` is
// this side's flag, set false in that case.
struct EditEffect {
    bool offerChanged = false;               // anything but the ready flag
    std::array<bool, kTradeSlots> slotChanged{}; // a verdict on it no longer holds
};
EditEffect compareOffers(const TradeOffer& before, const TradeOffer& after);

// This side's verdicts on the other side's slots once that side's offer
// changed as `edit` says. An approval was given to the offer as it stood, so
// every approval goes with any change (cards or coins); any verdict on a
// slot whose card changed goes too; a denial of a card still offered stays.
// `withdrawn` counts the approvals taken back (the player is told).
TradeRates ratesAfterEdit(const TradeRates& given, const EditEffect& edit, int* withdrawn = nullptr);

// Both sides ready and each has approved every card the other offers (a
// slot without a card needs no verdict): the moment the exchange may be
// asked for. An offer of nothing at all on both sides is no trade.
bool tradeAgreed(const TradeOffer& mine, const TradeRates& myRatesOfTheirs, const TradeOffer& theirs,
                 const TradeRates& theirRatesOfMine);

} // namespace tavrin::online
