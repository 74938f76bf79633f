// The trade's rules as tables: offers and verdicts read whole or refused
// whole, the coin dialog's bounds and steps, the amount label, what an edit
// clears, and when both sides have agreed.
#include "online/TradeRules.h"

#include <gtest/gtest.h>

namespace tavrin::online {
namespace {

// Checks the pure functions behind a trade, from the JSON that carries an offer to the final
// agreement. Most tests walk a table of cases and print the case on failure, so one run can report
// several broken rows. The pieces feed one another: a JSON list becomes a TradeOffer,
// compareOffers turns two offers into an edit, ratesAfterEdit applies that edit to the verdicts
// given, and tradeAgreed weighs offers and verdicts together. The tests share no state and can run
// in any order.
TEST(TradeRules, OffersAreReadWholeOrRefused) {
    // An offer travels as five strings: three card slots with "x" for an empty one, the coins in
    // decimal, and "0" or "1" for ready. The JSON library turns a braced pair that starts with a
    // string into an object, so the "not a list" row sends {"a": 1}.
    struct Case {
        const char* what;
        nlohmann::json sent;
        bool ok;
        TradeOffer offer;
    } cases[] = {
        {"three cards and 750 coins", {"1:gr", "2:gc", "3:gi", "750", "0"}, true, {{"1:gr", "2:gc", "3:gi"}, 750, false}},
        {"empty slots, ready", {"x", "2:gc", "x", "0", "1"}, true, {{"", "2:gc", ""}, 0, true}},
        {"the most coins", {"x", "x", "x", "500000", "0"}, true, {{"", "", ""}, 500000, false}},
        {"past the most coins", {"x", "x", "x", "500001", "0"}, false, {}},
        {"negative coins", {"x", "x", "x", "-5", "0"}, false, {}},
        {"a key in the coin slot", {"x", "x", "x", "1:gr", "0"}, false, {}},
        {"coins as a number", {"x", "x", "x", 750, "0"}, false, {}},
        {"coins with a fraction", {"x", "x", "x", "7.5", "0"}, false, {}},
        {"empty coins", {"x", "x", "x", "", "0"}, false, {}},
        {"coins in the player slot", {"750", "x", "x", "0", "0"}, false, {}},
        {"markup for a key", {"<b>1</b>:gr", "x", "x", "0", "0"}, false, {}},
        {"a ready flag of 2", {"x", "x", "x", "0", "2"}, false, {}},
        {"a ready flag of true", {"x", "x", "x", "0", true}, false, {}},
        {"four entries", {"x", "x", "x", "0"}, false, {}},
        {"six entries", {"x", "x", "x", "0", "0", "x"}, false, {}},
        {"not a list", {{"a", 1}}, false, {}},
        {"nothing", nullptr, false, {}},
        {"one card twice", {"1:gr", "1:gr", "x", "0", "0"}, false, {}},
    };
    for (const auto& c : cases) {
        const auto read = readOffer(c.sent);
        ASSERT_EQ(read.offer.has_value(), c.ok) << c.what << ": " << read.problem;
        // The ASSERT above leaves the test on a mismatch, so the offer dereferenced here is known
        // to be present.
        if (c.ok) {
            EXPECT_EQ(*read.offer, c.offer) << c.what;
            // Writing must give back exactly what was read, down to "x" for an empty slot and
            // coins as a string.
            EXPECT_EQ(writeOffer(*read.offer), c.sent) << c.what << " writes back as read";
        } else {
            EXPECT_FALSE(read.problem.empty()) << c.what;
        }
    }
}

TEST(TradeRules, Verdicts) {
    EXPECT_EQ(readRates({"a", "d", "x"}), (TradeRates{Verdict::Approved, Verdict::Denied, Verdict::None}));
    EXPECT_EQ(writeRates({Verdict::Approved, Verdict::Denied, Verdict::None}), nlohmann::json({"a", "d", "x"}));
    // Wrong lengths, an unknown letter, a number among the letters, a string with the right three
    // letters that is no list, and null.
    for (const nlohmann::json& bad : {nlohmann::json({"a", "d"}), nlohmann::json({"a", "d", "x", "x"}),
                                      nlohmann::json({"a", "y", "x"}), nlohmann::json({"a", 1, "x"}),
                                      nlohmann::json("ada"), nlohmann::json()})
        EXPECT_FALSE(readRates(bad).has_value()) << bad.dump();
}

TEST(TradeRules, CoinDialogBoundsAndSteps) {
    // The dialog's maximum is the balance held between 0 and 500000: a balance of -10 gives 0, and
    // 2000000 gives 500000.
    struct Max {
        std::int64_t balance, max;
    } maxes[] = {{300, 300}, {0, 0}, {-10, 0}, {499999, 499999}, {500000, 500000}, {2000000, 500000}};
    for (const auto& m : maxes) EXPECT_EQ(coinDialogMax(m.balance), m.max) << m.balance;

    // A step is usable when its result stays in range, and it is not shortened to fit: 200 + 100
    // reaches 300 exactly, while 250 + 100 would be 350 and is refused. The last row shows the
    // 500000 cap holding even under a larger max.
    struct Step {
        std::int64_t current, step, max;
        bool usable;
    } steps[] = {
        {0, 100, 300, true},     {0, 500, 300, false},     {200, 100, 300, true},      {250, 100, 300, false},
        {100, -100, 300, true},  {50, -100, 300, false},   {499000, 1000, 500000, true}, {499500, 1000, 500000, false},
        {0, 1000, 2000000, true}, {500000, 1, 2000000, false},
    };
    for (const auto& s : steps)
        EXPECT_EQ(stepUsable(s.current, s.step, s.max), s.usable) << s.current << " + " << s.step << " of " << s.max;
    // Unlike a step, an amount out of range is pulled to the nearest bound.
    EXPECT_EQ(clampTradeCoins(600000, coinDialogMax(2000000)), 500000);
    EXPECT_EQ(clampTradeCoins(-5, 300), 0);
    EXPECT_EQ(clampTradeCoins(750, 300), 300) << "never above the balance";
}

TEST(TradeRules, AmountLabel) {
    // A single digit from the table, 5, is padded to "05", but 0 and -3 are not.
    struct Case {
        std::int64_t amount;
        const char* text;
    } cases[] = {{0, "0"}, {-3, "-3"}, {5, "05"}, {750, "750"}, {1000, "1,000"}, {12500, "12,500"}, {500000, "500,000"}};
    for (const auto& c : cases) EXPECT_EQ(tradeAmountText(c.amount), c.text) << c.amount;
}

TEST(TradeRules, AnEditClearsReadinessAndTakesBackTheApprovals) {
    const auto A = Verdict::Approved, D = Verdict::Denied, N = Verdict::None;
    const TradeOffer before{{"1:gr", "2:gc", ""}, 750, true};
    // Slot 0 approved, slot 1 denied, before the edit.
    const TradeRates given{A, D, N};
    // A changed offer turns approvals into None, while a denial stays until its own slot changes.
    // Removing the denied card thus clears both verdicts, yet withdrawn is 1, since it counts
    // approvals.
    struct Case {
        const char* what;
        TradeOffer after;
        bool changed;
        std::array<bool, 3> slots;
        TradeRates rates;
        int withdrawn;
    } cases[] = {
        {"only the ready flag", {{"1:gr", "2:gc", ""}, 750, false}, false, {false, false, false}, {A, D, N}, 0},
        {"fewer coins", {{"1:gr", "2:gc", ""}, 100, true}, true, {false, false, false}, {N, D, N}, 1},
        {"more coins", {{"1:gr", "2:gc", ""}, 800, true}, true, {false, false, false}, {N, D, N}, 1},
        {"the denied card removed", {{"1:gr", "", ""}, 750, true}, true, {false, true, false}, {N, N, N}, 1},
        {"the approved card replaced, a card added", {{"5:gr", "2:gc", "9:gi"}, 750, true}, true, {true, false, true},
         {N, D, N}, 1},
    };
    for (const auto& c : cases) {
        const auto e = compareOffers(before, c.after);
        EXPECT_EQ(e.offerChanged, c.changed) << c.what;
        EXPECT_EQ(e.slotChanged, c.slots) << c.what;
        // Starts at -1 so that a count of 0 proves the function wrote it.
        int withdrawn = -1;
        EXPECT_EQ(ratesAfterEdit(given, e, &withdrawn), c.rates) << c.what;
        EXPECT_EQ(withdrawn, c.withdrawn) << c.what;
    }
    int none = -1;
    EXPECT_EQ(ratesAfterEdit({D, N, N}, compareOffers(before, {{"1:gr", "2:gc", ""}, 0, false}), &none),
              (TradeRates{D, N, N}));
    EXPECT_EQ(none, 0) << "only denials: nothing to take back";
}

TEST(TradeRules, AgreementNeedsBothReadyAndEveryOfferedCardApproved) {
    const auto A = Verdict::Approved, D = Verdict::Denied, N = Verdict::None;
    const TradeOffer mine{{"1:gr", "", ""}, 100, true};
    const TradeOffer theirs{{"7:gc", "8:gc", ""}, 0, true};
    // Each side's rates judge the other side's cards: myRates needs two approvals for 7:gc and
    // 8:gc, theirRates one for 1:gr. Empty slots need no verdict, so coins alone can be agreed,
    // but two empty offers cannot, even with both sides ready.
    struct Case {
        const char* what;
        TradeOffer mine, theirs;
        TradeRates myRates, theirRates;
        bool agreed;
    } cases[] = {
        {"all approved", mine, theirs, {A, A, N}, {A, N, N}, true},
        {"one of theirs denied", mine, theirs, {A, D, N}, {A, N, N}, false},
        {"one of theirs unrated", mine, theirs, {A, N, N}, {A, N, N}, false},
        {"mine not approved", mine, theirs, {A, A, N}, {N, N, N}, false},
        {"I am not ready", {{"1:gr", "", ""}, 100, false}, theirs, {A, A, N}, {A, N, N}, false},
        {"they are not ready", mine, {{"7:gc", "8:gc", ""}, 0, false}, {A, A, N}, {A, N, N}, false},
        {"coins only", {{"", "", ""}, 100, true}, {{"", "", ""}, 0, true}, {N, N, N}, {N, N, N}, true},
        {"nothing at all", {{"", "", ""}, 0, true}, {{"", "", ""}, 0, true}, {N, N, N}, {N, N, N}, false},
    };
    // The arguments pair each offer with the verdicts its owner gave, an order that differs from
    // the fields of Case.
    for (const auto& c : cases) EXPECT_EQ(tradeAgreed(c.mine, c.myRates, c.theirs, c.theirRates), c.agreed) << c.what;
}

} // namespace
} // namespace tavrin::online
