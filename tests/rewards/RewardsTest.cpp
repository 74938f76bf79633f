// Reward texts, granting over a fixture catalogue, the daily cycle and the
// rating promotion rule.
#include "data/PreferenceKeys.h"
#include "../support/TempFolder.h"
#include "data/Schema.h"
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "platform/services/Preferences.h"
#include "rewards/DailyReward.h"
#include "rewards/RewardString.h"

#include "data/ClubLedger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace fs = std::filesystem;
using namespace tavrin;
using Kind = rewards::RewardItem::Kind;

TEST(RewardString, ItemsReadInOrderAndBadOnesAreUnknown) {
    // The closing slash adds no ninth item.
    auto items =
        rewards::parseRewardString("pa#5:1/pa#20:2/co#10000/pl#12:gr/xx#1/co#12a/pa#3/pl#12/");
    // Stops the test here on a wrong count, since the checks below index up to 7.
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[0].kind, Kind::Pack);
    EXPECT_EQ(items[0].packId, "5");
    EXPECT_EQ(items[1].count, 2);
    EXPECT_EQ(items[2].kind, Kind::Coins);
    EXPECT_EQ(items[2].coins, 10000);
    EXPECT_EQ(items[3].kind, Kind::Player);
    EXPECT_EQ(items[3].playerKey, "12:gr");
    // The four bad forms are an unknown prefix, a number with a letter after it, a pack without a
    // count and a player without a class. Each keeps its place in the list instead of being
    // dropped.
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(items[i].kind, Kind::Unknown) << items[i].text;
    EXPECT_EQ(items[4].text, "xx#1"); // the tile name is the item as written
}

// The calendar decides: the following day continues the cycle, any other
// gap restarts it, the same date is not available again, and a date a year
// on is another day. Older clubs have only the day of the year.
TEST(DailyReward, CycleAndAvailabilityByTheCalendar) {
    // The parse result is dereferenced unchecked, so every date in the table must be a valid ISO
    // date.
    auto d = [](const char* iso) { return *Date::parse(iso); };
    using Last = rewards::LastDailyReward;
    struct Case {
        const char* what;
        // The date of the last reward and its day of the year. The date decides when there is one:
        // 2025-04-10 and 2026-04-10 are both day 100, yet the reward is available again. Without a
        // date the day number is compared, and -1 means never taken.
        Last last;
        // The place in the seven-day cycle reached by the last reward, or -1 before the first;
        // after 7 the next is 1.
        int position;
        const char* today;
        bool available;
        // Checked even when nothing is available: a reward taken today is a gap of 0 days, not 1,
        // so the position reads 1. For older clubs the length of the previous year matters: day
        // 365 comes right before 2026-01-01, but before 2025-01-01 it is 30 December, a day short,
        // and the cycle restarts.
        int expected;
    } cases[] = {
        {"never taken", {std::nullopt, -1}, -1, "2026-04-10", true, 1},
        {"the next day continues", {d("2026-04-09"), 99}, 3, "2026-04-10", true, 4},
        {"a gap restarts", {d("2026-04-07"), 97}, 3, "2026-04-10", true, 1},
        {"after the seventh day", {d("2026-04-09"), 99}, 7, "2026-04-10", true, 1},
        {"taken today", {d("2026-04-10"), 100}, 3, "2026-04-10", false, 1},
        {"new year's day after new year's eve", {d("2025-12-31"), 365}, 2, "2026-01-01", true, 3},
        {"leap year: the 31st skipped", {d("2024-12-30"), 365}, 2, "2025-01-01", true, 1},
        {"leap year: its last day", {d("2024-12-31"), 366}, 2, "2025-01-01", true, 3},
        {"a whole year away", {d("2025-04-10"), 100}, 3, "2026-04-10", true, 1},
        {"a year and a day away", {d("2025-04-09"), 99}, 3, "2026-04-10", true, 1},
        {"older club: the next day", {std::nullopt, 99}, 3, "2026-04-10", true, 4},
        {"older club: taken today", {std::nullopt, 100}, 3, "2026-04-10", false, 1},
        {"older club: a gap", {std::nullopt, 300}, 2, "2026-01-01", true, 1},
        {"older club: across the year's end", {std::nullopt, 365}, 2, "2026-01-01", true, 3},
        {"older club: 365 of a leap year", {std::nullopt, 365}, 2, "2025-01-01", true, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rewards::dailyRewardAvailable(c.last, d(c.today)), c.available) << c.what;
        EXPECT_EQ(rewards::nextDailyPosition(c.last, c.position, d(c.today)), c.expected) << c.what;
    }
}

// Once a calendar day: the same day of the year a year on is another day;
// an older club, with only the day of the year, is read as before.
TEST(DailyReward, RatePromotionOnceACalendarDayUntilFollowed) {
    auto d = [](const char* iso) { return *Date::parse(iso); };
    struct Case {
        const char* what;
        bool done;
        // The day the promotion was last stored. With neither a date nor a day number it is not
        // due, so the first day only records it.
        rewards::StoredDay offered;
        const char* today;
        // Due when it has not been followed and the stored day is another day than today; unlike
        // the daily cycle, the length of the gap does not matter.
        bool due;
    } cases[] = {
        {"never stored", false, {std::nullopt, -1}, "2026-04-10", false},
        {"first stored today", false, {d("2026-04-10"), 100}, "2026-04-10", false},
        {"the next day", false, {d("2026-04-10"), 100}, "2026-04-11", true},
        {"a year on, the same day of the year", false, {d("2025-04-10"), 100}, "2026-04-10", true},
        {"new year's day after new year's eve", false, {d("2025-12-31"), 365}, "2026-01-01", true},
        {"leap year: 31 December is day 366", false, {d("2024-12-31"), 366}, "2025-12-31", true},
        {"followed", true, {d("2026-04-09"), 99}, "2026-04-10", false},
        {"older club: another day", false, {std::nullopt, 99}, "2026-04-10", true},
        {"older club: the same day of the year", false, {std::nullopt, 100}, "2026-04-10", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rewards::ratePromoDue(c.done, c.offered, d(c.today)), c.due) << c.what;
}

// Gives each test its own temporary folder holding the standard catalogue, so grants in one test
// cannot show up in another.
class Granting : public ::testing::Test {
protected:
    void SetUp() override {
        data::fixture::Catalogue::standard().write(dir);
    }
    // Reads one number from the saved database, opening and closing it around the query so that
    // the file is not held between grants. No row, or a null in the first column, counts as 0.
    int owned(const std::string& sql) {
        db.OpenDB(data::savedDb);
        auto rows = db.query(sql);
        db.CloseDB();
        return rows.empty() || !rows[0][0] ? 0 : std::stoi(*rows[0][0]);
    }
    // Members are initialised in the order declared: dir needs folder, and db needs dir, so these
    // three must stay in this order.
    test::TempFolder folder{"tavrin-rewards-"};
    fs::path dir = folder.path();
    data::dbAccess db{dir};
    MemoryPreferences prefs;
};

TEST_F(Granting, CoinsPacksAndPlayersArrive) {
    // The member was built before SetUp wrote the catalogue; this replaces it with one made once
    // the files exist.
    db = data::dbAccess(dir);
    data::fixture::setClubBalance(dir, 100);
    // The pack and the player come twice to show that counts add up instead of being overwritten:
    // 2 + 2 = 4 packs and 1 + 1 = 2 cards.
    for (const auto& item : rewards::parseRewardString("co#7500/pa#3:2/pa#3:2/pl#12:gr/pl#12:gr"))
        EXPECT_TRUE(rewards::grantReward(item, db)) << item.text;
    EXPECT_EQ(data::fixture::clubBalanceIn(dir), 7600);
    EXPECT_EQ(owned("SELECT COUNT FROM savedMyPacks WHERE ID = '3'"), 4);
    EXPECT_EQ(owned("SELECT COUNT FROM savedPlayers WHERE ID = 12 AND CLASSID = 'gr'"), 2);
    // The ledger row carries the item's text, so the coins can be traced to the reward that paid
    // them.
    EXPECT_EQ(owned("SELECT COUNT(*) FROM ledger WHERE reason = 'reward' AND paidFor = 'co#7500'"), 1);
}

TEST_F(Granting, UnknownItemsAndMissingCardsGrantNothing) {
    db = data::dbAccess(dir);
    // In turn: an unknown kind, a player ID and a class that the catalogue lacks, and an amount
    // that is not a number.
    for (const auto& item : rewards::parseRewardString("xx#5/pl#999:gr/pl#1:nosuch/co#abc"))
        EXPECT_FALSE(rewards::grantReward(item, db)) << item.text;
    EXPECT_EQ(data::fixture::clubBalanceIn(dir), 0);
    EXPECT_EQ(owned("SELECT COUNT(*) FROM savedPlayers"), 0);
}

TEST_F(Granting, ARewardArrivesWholeOrNotAtAll) {
    db = data::dbAccess(dir);
    // At the top of the balance the coins are refused, the rest arrives.
    data::fixture::setClubBalance(dir, data::kMaxBalance - 100);
    // 500 coins would pass the limit by 400. They are refused whole, not cut to the 100 that still
    // fit, and the result lists only what arrived.
    auto granted = rewards::grantRewards(rewards::parseRewardString("co#500/pa#3:1"), db);
    ASSERT_EQ(granted.size(), 1u);
    EXPECT_EQ(granted[0].text, "pa#3:1");
    EXPECT_EQ(data::fixture::clubBalanceIn(dir), data::kMaxBalance - 100);
    EXPECT_EQ(owned("SELECT COUNT FROM savedMyPacks WHERE ID = '3'"), 1);

    // A file that fails half-way grants neither the coins nor the packs.
    data::fixture::setClubBalance(dir, 100);
    {
        // The inner block closes this connection before the grant below uses the same file.
        data::Connection saved(dir / data::savedDb);
        // Makes any insert of a player card fail. The player stands last in the reward string,
        // after the coins and the pack.
        saved.exec("CREATE TRIGGER boom BEFORE INSERT ON savedPlayers "
                   "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    }
    // Unlike coins refused at the limit, a database error undoes the whole call: the balance stays
    // at 100 and the pack count at the 1 from the grant above.
    EXPECT_TRUE(rewards::grantRewards(rewards::parseRewardString("co#500/pa#3:1/pl#12:gr"), db).empty());
    EXPECT_EQ(data::fixture::clubBalanceIn(dir), 100);
    EXPECT_EQ(owned("SELECT COUNT FROM savedMyPacks WHERE ID = '3'"), 1);
}

TEST(RewardString, GrantedSummarySumsCoinsAndPacks) {
    // Stands in for the lookup of pack names, which the caller passes to the summary.
    auto name = [](const std::string& id) { return "Pack" + id; };
    struct Case {
        const char* rewards;
        // Coins come first, then packs, then players, whatever their order in the string. Amounts
        // of a kind are summed, packs by ID: 500 + 1000 coins read +1,500 and packs 1 + 2 read +3.
        // No rewards give an empty text.
        const char* summary;
    } cases[] = {
        {"co#7500", "+7,500 <sprite=0>"},
        {"pa#3:1/co#500/pa#3:2/co#1000/pl#12:gr", "+1,500 <sprite=0>   +3 Pack3   +1 player"},
        {"pl#1:gr/pl#2:gr/pa#5:1/pa#20:1", "+1 Pack5   +1 Pack20   +2 players"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rewards::grantedSummary(rewards::parseRewardString(c.rewards), name), c.summary) << c.rewards;
}
