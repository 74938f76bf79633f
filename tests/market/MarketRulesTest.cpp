// The market's rules as tables: sale prices and their cap at the card's
// value, the sell-all rounding per card, the texts of prices and the
// sell-all button, the coins filter, the filter bar's league and club rule,
// and what an empty sell page says.
#include "market/MarketRules.h"

#include <gtest/gtest.h>

namespace tavrin::market {
namespace {

TEST(MarketRules, SalePriceIsAFifthRoundedUpToAHundredButNeverAboveTheValue) {
    struct Case {
        std::int64_t value, price;
    } cases[] = {
        {1000, 200}, {1001, 300}, {250, 100},  {1050, 300},   {100, 100},     {500, 100},
        {501, 200},  {99, 99},    {60, 60},    {1, 1},        {0, 0},         {-40, 0},
        {9500, 1900}, {150000, 30000}, {2'000'000'000, 400'000'000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(salePrice(c.value), c.price) << c.value;
}

TEST(MarketRules, SellAllRoundsOncePerCardNotPerCopy) {
    struct Case {
        std::int64_t value, count, coins;
    } cases[] = {
        {1050, 3, 500}, // one by one: 300 + 300 = 600
        {1000, 3, 400}, {4501, 2, 1000}, {1000, 1, 0}, {1000, 0, 0},
        {60, 2, 60},    {60, 4, 100},    {50, 3, 100}, {0, 9, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sellAllPrice(c.value, c.count), c.coins) << c.value << " x" << c.count;
        // A lot never pays more than its copies one by one, nor more than
        // they are worth.
        EXPECT_LE(sellAllPrice(c.value, c.count),
                  salePrice(c.value) * std::max<std::int64_t>(0, c.count - 1));
    }
    // The query's total uses the same rule.
    EXPECT_EQ(data::bulkSalePrice(1050, 3), 500);
    EXPECT_EQ(data::bulkSalePrice(60, 2), 60);
}

TEST(MarketRules, TextsOfPricesButtonsAndTheConfirm) {
    EXPECT_EQ(priceText(1500), "1,500 <sprite=0>");
    EXPECT_EQ(priceText(100), "100 <sprite=0>");
    EXPECT_EQ(sellAllText(0, "Sell all"), "");
    EXPECT_EQ(sellAllText(-100, "Sell all"), "");
    EXPECT_EQ(sellAllText(12500, "Sell all"), "SELL ALL: 12,500 <sprite=0>");
    EXPECT_EQ(confirmText("Buy", "1,500 <sprite=0>"), "BUY    1,500 <sprite=0>");
}

TEST(MarketRules, CoinsFilterKeepsWhatTheBalanceCovers) {
    EXPECT_TRUE(affordable(1500, 1500));
    EXPECT_FALSE(affordable(1501, 1500));
    EXPECT_TRUE(affordable(0, 0));
}

TEST(MarketRules, CardValueReadsWholeNumbersOnly) {
    data::PlayerRecord card;
    card.setNull(data::PlayerRecord::Value);
    EXPECT_EQ(cardValue(card), 0);
    for (auto [text, value] : std::initializer_list<std::pair<const char*, std::int64_t>>{
             {"1500", 1500}, {"", 0}, {"12a", 0}, {"1.5", 0}, {" 7", 0}}) {
        card.value = {data::parseInteger(text), text};
        EXPECT_EQ(cardValue(card), value) << '"' << text << '"';
    }
}

TEST(MarketRules, FilterPicturesFollowTheirValues) {
    FilterBar bar;
    struct Case {
        Filter f;
        std::string off, chosen, on;
    } cases[] = {
        {Filter::Quality, "UI/defaultCard", "gr", "Cards/grSmall"},
        {Filter::Nation, "UI/defaultNation", "14", "Nations/14"},
        {Filter::League, "UI/defaultLeague", "13", "Leagues/13"},
        {Filter::Club, "UI/defaultClub", "7", "Clubs/7"}, // after the league above
        {Filter::Position, "UI/defaultPosition", "ST", "Positions/ST"},
        {Filter::Coins, "UI/defaultCoin", "on", "UI/tavrinCoin"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(bar.isSet(c.f)) << c.on;
        EXPECT_EQ(bar.picture(c.f), c.off);
        EXPECT_TRUE(bar.choose(c.f, c.chosen)) << c.on;
        EXPECT_TRUE(bar.isSet(c.f));
        EXPECT_EQ(bar.picture(c.f), c.on);
    }
    // The query takes the quality as its picture name (code + "Small").
    data::ClubFilters q = bar.clubFilters();
    EXPECT_EQ(q.quality, "grSmall");
    EXPECT_EQ(q.nationId, "14");
    EXPECT_EQ(q.leagueId, "13");
    EXPECT_EQ(q.clubId, "7");
    EXPECT_EQ(q.position, "ST");
    EXPECT_TRUE(bar.coinsOnly());
    bar.toggleCoins();
    EXPECT_FALSE(bar.coinsOnly());
    EXPECT_EQ(bar.value(Filter::Coins), "defaultCoin");
}

TEST(MarketRules, ClubNeedsALeagueAndGoesWithIt) {
    FilterBar bar;
    EXPECT_FALSE(bar.choose(Filter::Club, "7")) << "no league chosen";
    EXPECT_FALSE(bar.isSet(Filter::Club));

    ASSERT_TRUE(bar.choose(Filter::League, "13"));
    ASSERT_TRUE(bar.choose(Filter::Club, "7"));
    bar.clear(Filter::League);
    EXPECT_EQ(bar.value(Filter::League), "defaultLeague");
    EXPECT_EQ(bar.value(Filter::Club), "defaultClub") << "resetting the league clears the club";

    // A club of one league does not stay chosen under another.
    ASSERT_TRUE(bar.choose(Filter::League, "13"));
    ASSERT_TRUE(bar.choose(Filter::Club, "7"));
    ASSERT_TRUE(bar.choose(Filter::League, "16"));
    EXPECT_FALSE(bar.isSet(Filter::Club));

    // Clearing the club alone keeps the league.
    ASSERT_TRUE(bar.choose(Filter::Club, "9"));
    bar.clear(Filter::Club);
    EXPECT_EQ(bar.value(Filter::League), "16");
    EXPECT_FALSE(bar.choose(Filter::Nation, "")) << "an empty choice changes nothing";
}

TEST(MarketRules, ClubChooserOffersTheLeaguesClubsInCatalogueOrder) {
    data::RecordMap clubs;
    clubs.insert("5", {"5", "13", "Harbour"});
    clubs.insert("2", {"2", "16", "Valley"});
    clubs.insert("9", {"9", "13", "Quay"});
    clubs.insert("4", {"4", std::nullopt, "Nowhere"});
    EXPECT_EQ(clubsOfLeague(clubs, "13"), (std::vector<std::string>{"5", "9"}));
    EXPECT_EQ(clubsOfLeague(clubs, "16"), (std::vector<std::string>{"2"}));
    EXPECT_TRUE(clubsOfLeague(clubs, "99").empty());
}

TEST(MarketRules, AllPlayersSoldIsSaidOnceThenNoDuplicates) {
    bool justSoldAll = true;
    EXPECT_EQ(emptySellMessage(justSoldAll), "all players sold");
    EXPECT_FALSE(justSoldAll);
    EXPECT_EQ(emptySellMessage(justSoldAll), "no duplicates found");
    EXPECT_EQ(emptySellMessage(justSoldAll), "no duplicates found");
}

} // namespace
} // namespace tavrin::market
