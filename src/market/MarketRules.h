// The transfer market's rules without any view: what a copy sells for, what
// selling every spare copy pays, how prices and the sell-all button read,
// which cards the coins filter lets through, how the six filters behave
// (a club only within a chosen league, clearing the league clears the club)
// and what the sell page says when it has nothing to list. The buy and sell
// controllers only turn these answers into views.
//
// The sale price never exceeds the card's VALUE: a fifth rounded up to the
// next 100 would otherwise pay 100 for a card bought for less, and buying
// and selling such a card over and over would print coins.
#pragma once

#include "data/Records.h"
#include "data/dbAccess.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::market {

// Cards per page of both lists.
inline constexpr int kPageSize = 12;

// What one copy of a card of `value` sells for: ceil(value * 0.2 / 100) * 100
// in single precision, never more than `value` itself; 0 for a value of 0 or
// less (such a card is not worth anything).
std::int64_t salePrice(std::int64_t value);

// What selling all but one of `count` copies pays at once: the rounding is
// applied to the whole lot of the card, not per copy (1,050 x 3 gives 500
// where three single sales would give 600), capped at value * (count - 1);
// 0 when count < 2 or value <= 0.
std::int64_t sellAllPrice(std::int64_t value, std::int64_t count);

// A card's number cell read as a whole number, its text exactly (no spaces
// around it); nullopt when absent or not one.
std::optional<std::int64_t> wholeNumber(const data::IntegerCell& cell);

// The value of a card, 0 when it is not a whole number.
std::int64_t cardValue(const data::PlayerRecord& card);

// A price or balance as shown: "{0:0,0}" + " <sprite=0>" (the coin icon).
std::string priceText(std::int64_t coins);

// The sell-all button's text for `fullSell` coins: empty when there is
// nothing to sell (the button stays dead), otherwise `sellAllWord` in upper
// case + ": " + the grouped amount + " <sprite=0>".
std::string sellAllText(std::int64_t fullSell, const std::string& sellAllWord);

// The coins filter: a card is listed when its VALUE is at most the balance.
bool affordable(std::int64_t value, std::int64_t balance);

// The confirm button's text in the buy or sell dialog: the word in upper
// case (as every button reads), four spaces, then the entry's price text.
std::string confirmText(const std::string& word, const std::string& price);

enum class Filter { Quality, Nation, League, Club, Position, Coins };

// The filter values of one page. Each value is the name of the picture its
// button shows: a default name ("defaultCard", "defaultNation",
// "defaultLeague", "defaultClub", "defaultPosition", "defaultCoin") means
// the filter is off; a set quality is its code + "Small", the others the id
// or code, and the coins filter "tavrinCoin".
class FilterBar {
public:
    static constexpr const char* kAnyQuality = "defaultCard";
    static constexpr const char* kAnyNation = "defaultNation";
    static constexpr const char* kAnyLeague = "defaultLeague";
    static constexpr const char* kAnyClub = "defaultClub";
    static constexpr const char* kAnyPosition = "defaultPosition";
    static constexpr const char* kAnyCoins = "defaultCoin";
    static constexpr const char* kCoinsOn = "tavrinCoin";

    const std::string& value(Filter f) const;
    bool isSet(Filter f) const;
    // The picture key the filter's button shows: "UI/default..." when off,
    // "Cards/<code>Small", "Nations/<id>", "Leagues/<id>", "Clubs/<id>",
    // "Positions/<code>" or "UI/tavrinCoin" when set.
    std::string picture(Filter f) const;

    // Sets a filter to a chosen id or code (a quality by its code). Choosing
    // a league clears the club, which belonged to the league before; a club
    // is refused (false, nothing changes) while no league is chosen.
    bool choose(Filter f, const std::string& idOrCode);
    // Clears a filter; clearing the league clears the club with it.
    void clear(Filter f);
    // The coins filter switches between off and on.
    void toggleCoins();
    // Takes the five club filters of another page's bar, so a switch of
    // page keeps what the player chose; the coins filter, the buy page's
    // alone, stays as it is.
    void takeClubFilters(const FilterBar& other);
    bool coinsOnly() const { return coins_ == kCoinsOn; }

    // The five club filters as the queries take them.
    data::ClubFilters clubFilters() const;

private:
    std::string quality_ = kAnyQuality;
    std::string nation_ = kAnyNation;
    std::string league_ = kAnyLeague;
    std::string club_ = kAnyClub;
    std::string position_ = kAnyPosition;
    std::string coins_ = kAnyCoins;
};

// The clubs the club chooser offers for a league: the ids of the clubs
// whose league (column 1) is `league`, in catalogue order.
std::vector<std::string> clubsOfLeague(const data::RecordMap& allClubs, const std::string& league);

// Every position code a card can hold, in the order the position chooser
// shows them (goalkeeper first, then defence, midfield and attack).
const std::vector<std::string>& positionCodes();

// What the sell page says when a load from the first page finds nothing:
// "all players sold" right after a sell-all (once: the flag is cleared),
// otherwise "no duplicates found". Returns the localisation key.
std::string emptySellMessage(bool& allPlayersSoldBool);

} // namespace tavrin::market
