// The store's rules as tables: what the lists show, how far the buy dialog's
// count may go, the position badge, the daily reset and the social offer.
#include "store/StoreRules.h"

#include <gtest/gtest.h>

namespace tavrin::store {
namespace {

// Only the id, price and weekday vary; the id also fills the second column. Going through
// decodePack keeps the prices in their text form, where "0" and "-1" are the special ones the
// lists must tell apart.
data::PackRecord pack(const std::string& id, const std::string& price,
                      const std::string& weekday = "") {
    return data::decodePack({id, id, "6", "", "0", price, "70:25:5", "", "", "", "-200", "#FFFFFF", weekday});
}

// The expected lists below name the packs in this same order, so moving an entry here means
// reordering those lists too. Packs 60 and 71 carry weekday 1, pack 62 weekday 3.
data::PackMap catalogue() {
    data::PackMap m;
    for (auto& p : {pack("1", "0"), pack("70", "-1"), pack("2", "2500"), pack("60", "30000", "1"),
                    pack("62", "20000", "3"), pack("71", "-1", "1")})
        m.insert(p.id, p);
    return m;
}

// Flattens an entry into one line so whole lists compare as strings and a mismatch prints
// readably. The last branch of each choice is a catch-all: another list kind would print as
// "promo" and another price kind as "coins".
std::string describe(const StoreEntry& e) {
    std::string s = e.packId + (e.list == StoreList::Own     ? " own"
                                : e.list == StoreList::Store ? " store"
                                                             : " promo");
    if (e.badge)
        s += " [" + *e.badge + "]";
    s += e.price == StoreEntry::Price::Free          ? " free"
         : e.price == StoreEntry::Price::FreeByVideo ? " video"
         : e.price == StoreEntry::Price::Owned       ? " owned"
                                                     : " coins";
    if (e.freeBackground)
        s += " bg2";
    return s;
}

// Weekdays count from Sunday as 1, so Tuesday is 3. A video pack's badge is what is left of three
// openings: limitedOpened 0 gives [3], 2 gives [1]. In the last case pack 70 appears twice, once
// as four owned copies and once as today's video offer, and pack 60 stays although its day is
// Sunday.
TEST(StoreRules, ListsByKindWeekdayAndOwnership) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> owned; // id, count (ascending count order)
        int weekday;
        int limitedOpened;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"Tuesday, nothing owned: weekday packs of other days vanish",
         {},
         3,
         0,
         {"1 own [\u221E] free bg2", "70 own [3] video bg2", "2 store coins", "62 promo coins"}},
        {"Sunday lists the Sunday pack and the Sunday limited pack",
         {},
         1,
         2,
         {"1 own [\u221E] free bg2", "70 own [1] video bg2", "2 store coins", "60 promo coins",
          "71 own [1] video bg2"}},
        {"owned packs first, count 0 hidden, other weekday kept, unknown id dropped",
         {{"2", "0"}, {"60", "1"}, {"99", "2"}, {"70", "4"}},
         3,
         0,
         {"60 own [1] owned", "70 own [4] owned", "1 own [\u221E] free bg2", "70 own [3] video bg2",
          "2 store coins", "62 promo coins"}},
    };
    // The owned rows go in as listed, by ascending count. Comparing whole vectors checks the order
    // of the entries as well as their presence.
    for (const auto& c : cases) {
        data::RecordMap owned;
        for (auto& [id, count] : c.owned)
            owned.insert(id, {id, count});
        std::vector<std::string> got;
        for (const auto& e : storeEntries(owned, catalogue(), c.weekday, c.limitedOpened))
            got.push_back(describe(e));
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(StoreRules, BuyCountLimits) {
    using R = BuyCountRefusal;
    struct Case {
        int count;
        std::int64_t price, balance;
        R refusal;
    };
    // With 7400 coins at 2500 each, two packs cost 5000 and pass, while three cost 7500 and do
    // not. The row with 99 packs at 5000000000000000000 has a product beyond 64 bits, so a plain
    // multiplication could wrap round and let it through.
    const Case cases[] = {
        {1, 2500, 7400, R::None},         {2, 2500, 7400, R::None},
        {3, 2500, 7400, R::NotEnoughCoins}, {0, 2500, 100000, R::BelowOne},
        {99, 10, 1000000, R::None},       {100, 10, 1000000, R::AboveMax},
        {-1, 10, 1000, R::BelowOne},      {99, 5000000000000000000, 1, R::NotEnoughCoins},
        {100, 10, 0, R::AboveMax}, // past 99 says so even when the coins would not reach either
    };
    for (const auto& c : cases) {
        EXPECT_EQ(buyCountRefusal(c.count, c.price, c.balance), c.refusal)
            << c.count << " x " << c.price << " with " << c.balance;
        // The yes-or-no form has to agree with the refusal for each row, or the two could drift
        // apart.
        EXPECT_EQ(buyCountAllowed(c.count, c.price, c.balance), c.refusal == R::None);
    }
}

TEST(StoreRules, PositionBadgeTakesStrikersThenMidfieldThenDefence) {
    // The order of the names in the filter does not decide: 'CB' stands before 'CM', yet midfield
    // wins. A goalkeeper alone gets no badge.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"'ST','CF'", "Positions/ST"},
        {"'CB','CM'", "Positions/CM"},
        {"'CB','LB'", "Positions/CB"},
        {"'GK'", ""},
    };
    for (auto [filter, badge] : cases)
        EXPECT_EQ(positionBadge(filter), badge) << filter;
}

TEST(StoreRules, DailyResetAndSocialOffer) {
    // 2026-12-22 is a Tuesday.
    struct Reset {
        const char* what;
        const char* date;
        const char* dayName;
        const char* today;
        bool resets;
    };
    // A stored date decides by itself, so the same weekday a week later still resets. The day name
    // counts only when the date is empty, and with both empty the count resets.
    const Reset resets[] = {
        {"the same day", "2026-12-22", "Tuesday", "2026-12-22", false},
        {"the next day", "2026-12-22", "Tuesday", "2026-12-23", true},
        {"a week later, the same weekday", "2026-12-22", "Tuesday", "2026-12-29", true},
        {"a year later", "2025-12-22", "Monday", "2026-12-22", true},
        {"never opened", "", "", "2026-12-22", true},
        {"older club: another weekday", "", "Monday", "2026-12-22", true},
        {"older club: the same weekday", "", "Tuesday", "2026-12-22", false},
    };
    for (const auto& r : resets)
        EXPECT_EQ(limitedCountResets(r.date, r.dayName, *Date::parse(r.today)), r.resets) << r.what;

    // Dereferences the parse result unchecked, so the literals passed in must be valid dates.
    auto d = [](const char* iso) { return *Date::parse(iso); };
    struct Case {
        const char* what;
        bool done;
        rewards::StoredDay offered;
        const char* today;
        std::int64_t played;
        bool due;
    };
    // The number in a stored day is the day of the year, with -1 for none: 10 April 2026 is 31 +
    // 28 + 31 + 10 = 100. It is compared only when no date is stored. Day 60 is 29 February in
    // 2024 but 1 March in 2025, so the number alone would wrongly suppress that offer.
    const Case cases[] = {
        {"fresh install", false, {std::nullopt, -1}, "2026-04-10", 0, false},
        {"after the first pack", false, {std::nullopt, -1}, "2026-04-10", 1, true},
        {"offered today", false, {d("2026-04-10"), 100}, "2026-04-10", 5, false},
        {"offered yesterday", false, {d("2026-04-09"), 99}, "2026-04-10", 5, true},
        {"a year on, the same day of the year", false, {d("2025-04-10"), 100}, "2026-04-10", 5, true},
        {"a leap year's day 60 is 29 February", false, {d("2024-02-29"), 60}, "2025-03-01", 5, true},
        {"followed", true, {d("2026-04-09"), 99}, "2026-04-10", 5, false},
        {"older club: another day", false, {std::nullopt, 99}, "2026-04-10", 5, true},
        {"older club: the same day of the year", false, {std::nullopt, 100}, "2026-04-10", 5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(socialOfferDue(c.done, c.offered, d(c.today), c.played), c.due) << c.what;
}

} // namespace
} // namespace tavrin::store
