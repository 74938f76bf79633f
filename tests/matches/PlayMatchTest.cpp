// The match screen through the headless driver on a small catalogue: a win
// pays the opponent's rewards once (a second "continue" during the fade pays
// nothing more), a loss pays nothing and greys the rewards, skipping shows
// the same match as watching it, and with no squads handed over the screen
// says so and leads back.
#include "../support/HeadlessGame.h"
#include "MatchClub.h"
#include "cards/CardsSetup.h"
#include "data/ClubLedger.h"
#include "data/PreferenceKeys.h"
#include "data/Schema.h"
#include "data/coinManager.h"
#include "data/Sqlite.h"
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "matches/MatchesSetup.h"
#include "matches/playMatchScript.h"
#include "platform/core/Journal.h"
#include "platform/headless/Driver.h"
#include "platform/sdl/Audio.h"
#include "platform/view/OpacityGroup.h"
#include "rewards/RewardsSetup.h"
#include "shell/ShellSetup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace tavrin {
namespace {

struct MatchFixture : test::HeadlessGame {
    data::fixture::Catalogue catalogue = data::fixture::Catalogue::standard();

    MatchFixture(int yourOverall, int opponentOverall, std::uint64_t seed = 7) : HeadlessGame("tavrin-match-") {
        shell::registerControllers();
        cards::registerControllers();
        rewards::registerControllers();
        matches::registerControllers();
        data::Record opponent{data::Field("Harbor Reserves"), data::Field("4-4-2")};
        for (int i = 0; i < 11; ++i) opponent.push_back(std::to_string(12 + i) + ":gr");
        opponent.push_back(data::Field(std::to_string(opponentOverall)));
        opponent.push_back(data::Field("co#2000"));
        catalogue.presavedSquads = {opponent};
        DriverOptions o;
        o.seed = seed;
        start(o);
        standIns({"StartScene"});
        catalogue.write(dir);
        std::vector<std::string> keys;
        for (int i = 1; i <= 11; ++i) keys.push_back(std::to_string(i) + ":gr");
        data::dbAccess db(dir);
        db.OpenDB("saved20.db");
        EXPECT_EQ(db.InsertIntoSquadSave("My Eleven", "4-4-2", keys, std::to_string(yourOverall - 40), "40"), 1);
        db.CloseDB();
        test::holdCards(dir, 1, 11);
        data::prefs::yourSquad.set("My Eleven");
        data::prefs::preloadSquad.set("Harbor Reserves");
    }
    playMatchScript& script() { return driver->root().get("Screen").require<playMatchScript>(); }
    bool resultShown() { return driver->visible("CanvasPanels/GameOverPanel/Body/Button"); }
    // Plays the match to its result, pressing continue at half-time.
    void watch() {
        Driver& d = *driver;
        ASSERT_TRUE(d.advanceUntil([&] { return d.visible("BottomMenu/Continue"); }, 120)) << "no half-time";
        EXPECT_EQ(script().time, 45);
        d.tap("BottomMenu/Continue");
        d.advance(0.5);
        ASSERT_TRUE(d.advanceUntil([&] { return d.visible("BottomMenu/Continue"); }, 120)) << "no full time";
        EXPECT_EQ(script().time, 90);
        d.tap("BottomMenu/Continue");
        ASSERT_TRUE(d.advanceUntil([&] { return resultShown(); }, 5));
    }
};

TEST(PlayMatch, LeavingAMatchThatIsStillOnAsksFirst) {
    MatchFixture f(190, 150);
    Driver& d = *f.driver;
    d.scene("PlayMatch");
    const std::int64_t before = data::coinManager().balance();
    d.advance(5);
    ASSERT_GT(f.script().time, 0);
    d.back();
    d.advance(0.5);
    ASSERT_EQ(journal::texts("question").size(), 1u);
    EXPECT_EQ(d.engine().scenes().currentName(), "PlayMatch");
    d.tap("CanvasPanels/QuestionPanel/Keep");
    d.advance(0.5);
    EXPECT_EQ(d.engine().scenes().currentName(), "PlayMatch");
    d.tap("TopBar/Back");
    d.advance(0.5);
    d.tap("CanvasPanels/QuestionPanel/Go");
    d.advance(0.5);
    EXPECT_NE(d.engine().scenes().currentName(), "PlayMatch");
    EXPECT_EQ(data::coinManager().balance(), before) << "no reward for a match left";
}

TEST(PlayMatch, AWinPaysTheRewardsOnce) {
    // 40 ahead is far past the 3 that make a win certain, so the test does not hang on the seed.
    MatchFixture f(190, 150);
    Driver& d = *f.driver;
    d.scene("PlayMatch");
    // Payments are measured against this balance, so the test need not know how many coins a new
    // club starts with.
    const std::int64_t before = data::coinManager().balance();
    f.watch();
    EXPECT_EQ(data::coinManager().balance(), before + 2000);
    EXPECT_TRUE(f.script().rewardsGranted());
    EXPECT_EQ(d.text("CanvasPanels/GameOverPanel/Body/Title"), "YOU WON!");
    {
        // The coin history names the match the coins came from.
        data::Connection saved(f.dir / data::savedDb);
        const auto newest = data::recentMovements(saved, 1);
        ASSERT_EQ(newest.size(), 1u);
        EXPECT_EQ(newest[0].reason, "reward");
        EXPECT_EQ(newest[0].paidFor.rfind("match won against Harbor Reserves: co#", 0), 0u) << newest[0].paidFor;
    }
    // A second press of continue while it fades out pays nothing more.
    f.script().actionNext();
    d.advance(1);
    EXPECT_EQ(data::coinManager().balance(), before + 2000);
    EXPECT_GT(f.script().yourScore, f.script().opponentScore);
    d.tap("CanvasPanels/GameOverPanel/Body/Button");
    d.advance(1);
    EXPECT_EQ(journal::texts("scene").back(), "StartScene");
    // The extra continue must not count the match a second time either.
    EXPECT_EQ(data::prefs::timesMatchPlayed.get(), 1);
}

TEST(PlayMatch, ARewardThatCannotBeSavedIsAskedForAgain) {
    MatchFixture f(190, 150);
    Driver& d = *f.driver;
    d.scene("PlayMatch");
    const std::int64_t before = data::coinManager().balance();
    ASSERT_TRUE(d.advanceUntil([&] { return d.visible("Board/Skip"); }, 5));
    // Another program holds the club's write lock while the result opens.
    data::Connection::setBusyTimeoutMs(50);
    {
        data::Connection other(f.dir / "saved20.db");
        // IMMEDIATE takes the write lock now and not at the first write, so the payment is sure to
        // find the database locked. The short busy timeout set above keeps that wait brief.
        other.exec("BEGIN IMMEDIATE");
        d.tap("Board/Skip");
        d.advanceUntil([&] { return f.resultShown(); }, 3);
        other.exec("ROLLBACK");
    }
    // Checked after the rollback, once the lock is gone: the result must open even though the
    // payment failed, with no coins added and the rewards not marked as granted.
    ASSERT_TRUE(f.resultShown());
    EXPECT_FALSE(f.script().rewardsGranted());
    EXPECT_EQ(data::coinManager().balance(), before);
    ASSERT_FALSE(d.alerts().empty());
    EXPECT_EQ(d.alerts().back().rfind("Alert | Your rewards could not be saved", 0), 0u);
    EXPECT_EQ(d.text("CanvasPanels/GameOverPanel/Body/Button/Label"), "Try again");
    // One tap on the same button both repeats the payment, now that the lock is gone, and leaves
    // for the start scene.
    d.tap("CanvasPanels/GameOverPanel/Body/Button");
    d.advance(1);
    // The timeout is shared by all connections, so it is put back for the tests that run after
    // this one.
    data::Connection::setBusyTimeoutMs(data::Connection::kDefaultBusyTimeoutMs);
    EXPECT_EQ(data::coinManager().balance(), before + 2000);
    EXPECT_EQ(journal::texts("scene").back(), "StartScene");
}

TEST(PlayMatch, ALossPaysNothingAndGreysTheRewards) {
    // 40 behind makes the loss certain, just as 40 ahead makes the win certain.
    MatchFixture f(150, 190);
    Driver& d = *f.driver;
    d.scene("PlayMatch");
    const std::int64_t before = data::coinManager().balance();
    f.watch();
    EXPECT_EQ(data::coinManager().balance(), before);
    EXPECT_FALSE(f.script().rewardsGranted());
    EXPECT_EQ(d.text("CanvasPanels/GameOverPanel/Body/Title"), "YOU LOST");
    View& tiles = d.root().get("CanvasPanels/GameOverPanel/Body/Rewards");
    EXPECT_FLOAT_EQ(tiles.require<OpacityGroup>().alpha(), 0.5f);
    EXPECT_EQ(d.text("CanvasPanels/GameOverPanel/Body/Button/Label"), "Return");
}

TEST(PlayMatch, SkippingShowsTheSameMatchAsWatching) {
    std::vector<std::string> watched, skipped;
    int watchedScore[2], skippedScore[2];
    {
        MatchFixture f(186, 185, 21);
        f.driver->scene("PlayMatch");
        f.watch();
        watched = f.script().lines();
        watchedScore[0] = f.script().yourScore;
        watchedScore[1] = f.script().opponentScore;
    }
    {
        MatchFixture f(186, 185, 21);
        Driver& d = *f.driver;
        d.scene("PlayMatch");
        ASSERT_TRUE(d.advanceUntil([&] { return d.visible("Board/Skip"); }, 5));
        d.advance(3);
        d.tap("Board/Skip");
        ASSERT_TRUE(d.advanceUntil([&] { return f.resultShown(); }, 5));
        skipped = f.script().lines();
        skippedScore[0] = f.script().yourScore;
        skippedScore[1] = f.script().opponentScore;
        EXPECT_EQ(d.text("Board/Clock/Text"), "90'");
        // The panel covers the board: it shows the final score itself.
        const std::string score = "CanvasPanels/GameOverPanel/Body/Score/";
        EXPECT_TRUE(d.visible(score + "Result"));
        EXPECT_EQ(d.text(score + "Result"),
                  std::to_string(skippedScore[0]) + " - " + std::to_string(skippedScore[1]));
        EXPECT_EQ(d.text(score + "You"), "My Eleven");
        EXPECT_EQ(d.text(score + "Opponent"), "Harbor Reserves");
    }
    EXPECT_EQ(watched, skipped);
    EXPECT_EQ(watchedScore[0], skippedScore[0]);
    EXPECT_EQ(watchedScore[1], skippedScore[1]);
    // Every goal shows as a line with "!!!" and the score counts them.
    int goals = 0;
    for (const auto& line : watched) goals += line.find("!!!") != std::string::npos;
    EXPECT_EQ(goals, watchedScore[0] + watchedScore[1]);
    EXPECT_EQ(watched.front(), "The referee blows the whistle and we're under way!");
}

// The board counts a goal the moment its line appears, frame by frame
// through the whole match.
TEST(PlayMatch, TheBoardCountsAGoalWithItsLine) {
    MatchFixture f(190, 150); // a sure win: at least one goal
    Driver& d = *f.driver;
    d.scene("PlayMatch");
    int checked = 0;
    for (int i = 0; i < 4000 && !f.resultShown(); ++i) {
        auto* next = d.view("BottomMenu/Continue").component<OpacityGroup>();
        if (d.visible("BottomMenu/Continue") && next && next->interactable()) d.tap("BottomMenu/Continue");
        d.advance(0.05);
        int goalLines = 0;
        for (const auto& line : f.script().lines()) goalLines += line.find("!!!") != std::string::npos;
        const int board = std::stoi(d.text("Board/Scores/You")) + std::stoi(d.text("Board/Scores/Opponent"));
        ASSERT_EQ(board, goalLines) << "at minute " << f.script().time;
        checked += goalLines > 0;
    }
    EXPECT_TRUE(f.resultShown());
    EXPECT_GT(checked, 0);
}

TEST(PlayMatch, NoSquadsHandedOverSaysSoAndLeadsBack) {
    MatchFixture f(190, 150);
    // One missing name is enough for the empty state; the opponent's name is still set.
    data::prefs::yourSquad.set("");
    Driver& d = *f.driver;
    d.scene("PlayMatch");
    d.advance(1);
    EXPECT_TRUE(d.visible("CanvasPanels/EmptyPanel/Body/Button"));
    EXPECT_FALSE(f.script().playable());
    // Time enough for a running clock to move, so a match started behind the panel would show.
    d.advance(40);
    EXPECT_EQ(f.script().time, 0); // the clock never ran
    d.tap("CanvasPanels/EmptyPanel/Body/Button");
    d.advance(0.5);
    EXPECT_EQ(journal::texts("scene").back(), "StartScene");
}

TEST(PlayMatch, TheBackKeyLeavesTheEmptyState) {
    MatchFixture f(190, 150);
    data::prefs::yourSquad.set("");
    Driver& d = *f.driver;
    d.scene("PlayMatch");
    d.advance(1);
    // Makes sure the empty panel is up, so that the key press below is tested from that state and
    // not from a running match.
    ASSERT_TRUE(d.visible("CanvasPanels/EmptyPanel/Body/Button"));
    d.back();
    d.advance(0.5);
    EXPECT_EQ(journal::texts("scene").back(), "StartScene");
}

} // namespace
} // namespace tavrin
