// The transfer market's rules; see MarketRules.h.
#include "market/MarketRules.h"

#include "platform/text/NumberFormat.h"
#include "platform/text/TextCase.h"

#include <cctype>
#include <charconv>

namespace tavrin::market {

// Answers the market's questions about prices and filters from plain values, with no view or
// database. A card's number cell goes through wholeNumber and cardValue into the price functions,
// where a single sale is priced as a lot of two copies. FilterBar keeps six strings that are both
// its state and the names of the pictures shown; value, isSet and picture read them, and
// clubFilters hands five of them to the queries. A club stays set only while a league is.
std::int64_t salePrice(std::int64_t value) {
    return sellAllPrice(value, 2);
}

std::int64_t sellAllPrice(std::int64_t value, std::int64_t count) {
    // One copy is always kept, so a count of 1 has nothing to sell. salePrice passes 2: one copy
    // sold, one kept.
    if (value <= 0 || count < 2)
        return 0;
    return data::bulkSalePrice(value, count);
}

std::optional<std::int64_t> wholeNumber(const data::IntegerCell& cell) {
    const std::string& s = cell.text;
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character it cannot use, so "12a" reads as 12 and only the end
    // check refuses it. A number too big for 64 bits fails through ec. "-5" is accepted, so the
    // sign is left to the callers.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

std::int64_t cardValue(const data::PlayerRecord& card) {
    // A missing or malformed value becomes 0, which salePrice then prices at 0.
    return wholeNumber(card.value).value_or(0);
}

std::string priceText(std::int64_t coins) {
    return formatGrouped(coins) + " <sprite=0>";
}

std::string sellAllText(std::int64_t fullSell, const std::string& sellAllWord) {
    if (fullSell <= 0)
        return {};
    return upperCase(sellAllWord) + ": " + priceText(fullSell);
}

bool affordable(std::int64_t value, std::int64_t balance) {
    return value <= balance;
}

std::string confirmText(const std::string& word, const std::string& price) {
    return upperCase(word) + "    " + price;
}

const std::string& FilterBar::value(Filter f) const {
    switch (f) {
    case Filter::Quality:
        return quality_;
    case Filter::Nation:
        return nation_;
    case Filter::League:
        return league_;
    case Filter::Club:
        return club_;
    case Filter::Position:
        return position_;
    case Filter::Coins:
        break;
    }
    return coins_;
}

bool FilterBar::isSet(Filter f) const {
    switch (f) {
    case Filter::Quality:
        return quality_ != kAnyQuality;
    case Filter::Nation:
        return nation_ != kAnyNation;
    case Filter::League:
        return league_ != kAnyLeague;
    case Filter::Club:
        return club_ != kAnyClub;
    case Filter::Position:
        return position_ != kAnyPosition;
    case Filter::Coins:
        break;
    }
    // The other filters are set when they differ from their default; this one is set only when it
    // equals kCoinsOn.
    return coinsOnly();
}

std::string FilterBar::picture(Filter f) const {
    if (!isSet(f))
        return "UI/" + value(f);
    switch (f) {
    case Filter::Quality:
        return "Cards/" + quality_;
    case Filter::Nation:
        return "Nations/" + nation_;
    case Filter::League:
        return "Leagues/" + league_;
    case Filter::Club:
        return "Clubs/" + club_;
    case Filter::Position:
        return "Positions/" + position_;
    case Filter::Coins:
        break;
    }
    return "UI/" + coins_;
}

bool FilterBar::choose(Filter f, const std::string& idOrCode) {
    if (idOrCode.empty())
        return false;
    switch (f) {
    case Filter::Quality:
        // The stored value carries the suffix, and clubFilters passes it on that way;
        // clubSellAllPrice cuts it back to its first two characters.
        quality_ = idOrCode + "Small";
        return true;
    case Filter::Nation:
        nation_ = idOrCode;
        return true;
    case Filter::League:
        league_ = idOrCode;
        club_ = kAnyClub;
        return true;
    case Filter::Club:
        // Only the presence of a league is checked, not that the club belongs to it. Offering
        // matching clubs is the caller's part, with clubsOfLeague.
        if (!isSet(Filter::League))
            return false;
        club_ = idOrCode;
        return true;
    case Filter::Position:
        position_ = idOrCode;
        return true;
    case Filter::Coins:
        // The passed text is ignored here; it only has to be non-empty to get past the first
        // check.
        coins_ = kCoinsOn;
        return true;
    }
    return false;
}

void FilterBar::takeClubFilters(const FilterBar& other) {
    // Copied directly, because choose would add "Small" to the quality a second time. League and
    // club come over together, so the pair still matches.
    quality_ = other.quality_;
    nation_ = other.nation_;
    league_ = other.league_;
    club_ = other.club_;
    position_ = other.position_;
}

void FilterBar::clear(Filter f) {
    switch (f) {
    case Filter::Quality:
        quality_ = kAnyQuality;
        break;
    case Filter::Nation:
        nation_ = kAnyNation;
        break;
    case Filter::League:
        league_ = kAnyLeague;
        club_ = kAnyClub;
        break;
    case Filter::Club:
        club_ = kAnyClub;
        break;
    case Filter::Position:
        position_ = kAnyPosition;
        break;
    case Filter::Coins:
        coins_ = kAnyCoins;
        break;
    }
}

void FilterBar::toggleCoins() {
    coins_ = coinsOnly() ? kAnyCoins : kCoinsOn;
}

data::ClubFilters FilterBar::clubFilters() const {
    // Filters that are off go out as their default names, not as empty strings. clubSellAllPrice
    // compares against the same literals, so a changed default has to change there too.
    data::ClubFilters f;
    f.nationId = nation_;
    f.leagueId = league_;
    f.clubId = club_;
    f.quality = quality_;
    f.position = position_;
    return f;
}

std::vector<std::string> clubsOfLeague(const data::RecordMap& allClubs, const std::string& league) {
    std::vector<std::string> out;
    // The row's column is dereferenced only after has() accepts it, so a club without a league is
    // skipped.
    for (const auto& [id, row] : allClubs)
        if (data::has(row, 1) && *row[1] == league)
            out.push_back(id);
    return out;
}

const std::vector<std::string>& positionCodes() {
    // Built on the first call and kept, so the returned reference stays valid for callers.
    static const std::vector<std::string> codes{"GK", "RB",  "RWB", "CB", "LB", "LWB",
                                                "CDM", "RM", "CM",  "LM", "CAM", "RF",
                                                "CF", "LF",  "RW",  "ST", "LW"};
    return codes;
}

std::string emptySellMessage(bool& allPlayersSoldBool) {
    if (allPlayersSoldBool) {
        allPlayersSoldBool = false;
        return "all players sold";
    }
    return "no duplicates found";
}

} // namespace tavrin::market
