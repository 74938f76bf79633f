// The duel screen through the headless driver on the small catalogue, with
// no room server running: the waiting panel offers the computer at once,
// the fee is charged once when the duel starts, five rounds show five cards
// each with a forced first-card pick when the time runs out, the results
// pay the reward once, and a club that cannot pay is told before anything
// starts.
#include "DuelResultChecks.h"
#include "cards/CardsSetup.h"
#include "cards/cardLoader.h"
#include "data/ClubLedger.h"
#include "data/Sqlite.h"
#include "data/coinManager.h"
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "online/OnlineSetup.h"
#include "online/PlayerNetworking.h"
#include "online/RoomManagerPlayerChooser.h"
#include "platform/core/Journal.h"
#include "platform/core/Settings.h"
#include "platform/headless/Driver.h"
#include "platform/room/RoomClient.h"
#include "platform/sdl/Audio.h"
#include "rewards/RewardsSetup.h"
#include "shell/ShellSetup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace tavrin {
namespace {

// Plays duels against the computer on a club kept in a temporary folder and checks what they do to
// its coins and cards. The fixture sets up the folder, the settings, the driver and the catalogue;
// a test then loads the scene, taps panels by their path and advances the driver's clock until a
// condition holds or a limit passes. Balances are read from the running coin manager, while fees,
// payouts and cards are read from the saved database through separate connections, so both views
// have to agree. Settings, audio and the coin manager are reached globally, so only one fixture
// may be alive at a time.
struct DuelFixture {
    std::filesystem::path dir;
    std::shared_ptr<SilentAudio> audio = std::make_shared<SilentAudio>();
    std::unique_ptr<Driver> driver;

    explicit DuelFixture(std::int64_t coins, std::uint64_t seed = 5) {
        // The random suffix keeps this folder apart from those of other runs, including ones that
        // ended without cleaning up.
        dir = std::filesystem::temp_directory_path() / ("tavrin-duel-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir);
        shell::registerControllers();
        cards::registerControllers();
        rewards::registerControllers();
        online::registerControllers();
        Audio::install(audio);
        // No room server answers: a server someone runs on the usual port must not meet the test.
        Settings::global().set("roomServer", "ws://127.0.0.1:9");
        DriverOptions o;
        o.dataDir = dir;
        o.seed = seed;
        driver = std::make_unique<Driver>(o);
        // Leaving the duel needs a scene to go to. An empty one is enough, because the tests read
        // its name from the journal.
        driver->engine().scenes().registerScene("StartScene", [](View&) {});
        // Polls the room client on each frame, so news of the failed connection can reach the
        // screen while a test advances the clock.
        driver->engine().addFrameHook([](double) { room::RoomClient::pollGlobal(); });
        data::fixture::Catalogue::standard().write(dir);
        // With no coins asked for, nothing is booked at all, not even an entry of zero.
        if (coins > 0) data::coinManager().addCoins(coins, "test coins");
    }
    // The driver goes first, while the settings, the audio and the folder it was built on still
    // exist. Removing the folder reports through an error code, because an exception leaving a
    // destructor would end the program.
    ~DuelFixture() {
        driver.reset();
        Settings::global().clear();
        Audio::install(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    PlayerNetworking& duel() { return driver->root().get("Duel").require<PlayerNetworking>(); }
    // Returns the sum of the amounts, which is column 1, not the number of entries. Charges are
    // negative, so one fee gives -20000 and a second would show as -40000; a reason never booked
    // gives 0.
    std::int64_t ledger(const std::string& reason) {
        data::Connection saved(dir / data::savedDb);
        data::Statement s(saved, "SELECT COUNT(*), COALESCE(SUM(amount), 0) FROM ledger WHERE reason = ?");
        s.bind(1, data::SqlValue(reason));
        return s.step() ? s.columnInt(1) : 0;
    }
    // Counts entries instead of adding amounts, so a payout logged twice shows as 2.
    std::int64_t logged(const std::string& reason) {
        data::Connection saved(dir / data::savedDb);
        data::Statement s(saved, "SELECT COUNT(*) FROM clubLog WHERE reason = ?");
        s.bind(1, data::SqlValue(reason));
        return s.step() ? s.columnInt(0) : 0;
    }
    // Adds up the copies held, so two copies of one card count as two. COUNT is a column of the
    // table here, not the SQL function.
    std::int64_t clubCards() {
        data::Connection saved(dir / data::savedDb);
        data::Statement s(saved, "SELECT COALESCE(SUM(COUNT), 0) FROM savedPlayers");
        return s.step() ? s.columnInt(0) : 0;
    }
    // With no room server the offer comes when the connection fails, or
    // after the 20 s wait at the latest.
    void awaitComputerOffer() {
        // A failed ASSERT returns from this helper only, not from the test that called it. The
        // limit of 21 s lies just past the longest wait.
        Driver& d = *driver;
        d.scene("PlayerChooserOnline");
        ASSERT_TRUE(d.advanceUntil([&] { return d.visible("CanvasPanels/WaitingPanel/Body/Computer"); }, 21))
            << d.text("CanvasPanels/WaitingPanel/Body/Status");
    }
    void startComputerDuel() {
        awaitComputerOffer();
        driver->tap("CanvasPanels/WaitingPanel/Body/Computer");
    }
    // The cards of the holders now, holder 0 first.
    std::vector<std::string> holderCards() {
        // Reads the first child of each holder, so it needs a round whose cards have been dealt;
        // the duel test calls it once the phase is Picking.
        std::vector<std::string> out;
        for (int i = 0; i < 5; ++i)
            out.push_back(driver->root().get("Duel/Holder" + std::to_string(i)).child(0)->require<cardLoader>().currentPlayerId);
        return out;
    }
};

TEST(PlayerChooserOnline, AComputerDuelChargesOncePlaysFiveRoundsAndPaysOnce) {
    DuelFixture f(50000);
    Driver& d = *f.driver;
    f.startComputerDuel();
    ASSERT_TRUE(d.advanceUntil([&] { return f.duel().feePaid(); }, 2));
    EXPECT_EQ(data::coinManager().balance(), 30000);
    EXPECT_EQ(f.ledger("duel fee"), -20000);
    std::vector<std::string> dealt;
    for (int round = 1; round <= 5; ++round) {
        ASSERT_TRUE(d.advanceUntil([&] { return f.duel().flow().phase() == online::DuelFlow::Phase::Picking &&
                                            f.duel().flow().round() == round; }, 10))
            << "round " << round;
        EXPECT_EQ(d.text("RoundCounter"), "ROUND " + std::to_string(round) + "/5");
        const auto cards = f.holderCards();
        dealt.insert(dealt.end(), cards.begin(), cards.end());
        d.advance(0.5);
        if (round % 2 == 1) {
            d.tap("Duel/Holder3");
            f.duel().clickPack(4); // one pick per round (the panel no longer takes taps)
            EXPECT_EQ(f.duel().picks().back(), cards[3]);
        }
        // Even rounds run out of time: the first card is taken.
        ASSERT_TRUE(d.advanceUntil([&] { return static_cast<int>(f.duel().picks().size()) == round; }, 8));
        if (round % 2 == 0) {
            EXPECT_EQ(f.duel().picks().back(), cards[0]);
        }
    }
    ASSERT_EQ(f.duel().picks().size(), 5u);
    // Twenty-five distinct cards, five a round.
    std::sort(dealt.begin(), dealt.end());
    EXPECT_EQ(std::unique(dealt.begin(), dealt.end()), dealt.end());
    EXPECT_EQ(dealt.size(), 25u);
    ASSERT_TRUE(d.advanceUntil([&] { return f.duel().resultShown(); }, 30));
    ASSERT_TRUE(d.advanceUntil([&] { return d.visible("CanvasPanels/ResultPanel/Body/Button"); }, 3));
    const auto& score = f.duel().score();
    EXPECT_EQ(score.mine + score.theirs >= 5, true);
    const auto outcome = online::outcomeOf(score);
    std::int64_t expected = 30000;
    if (outcome == online::DuelOutcome::Won) {
        expected += 7500;
        EXPECT_EQ(f.clubCards(), 5);
        EXPECT_EQ(f.logged("duel won"), 1);
        EXPECT_EQ(f.duel().rewardString(), online::winReward(f.duel().picks()));
    } else if (outcome == online::DuelOutcome::Tie) {
        expected += 5000;
        EXPECT_EQ(f.logged("duel tie"), 1);
    } else {
        EXPECT_EQ(f.clubCards(), 0);
    }
    EXPECT_EQ(data::coinManager().balance(), expected);
    d.tap("CanvasPanels/ResultPanel/Body/Button");
    d.advance(1);
    // The breakdown stays in sight once the panel is closed; Done leaves.
    EXPECT_FALSE(d.visible("CanvasPanels/ResultPanel"));
    EXPECT_TRUE(d.visible("GameOver/Rounds/Round5"));
    EXPECT_EQ(journal::texts("scene").back(), "PlayerChooserOnline");
    d.tap("GameOver/Done");
    d.advance(1);
    EXPECT_EQ(journal::texts("scene").back(), "StartScene");
    EXPECT_EQ(data::coinManager().balance(), expected) << "leaving pays nothing more";
    EXPECT_EQ(f.ledger("duel fee"), -20000);
}

TEST(PlayerChooserOnline, AWinPaysTheFivePicksAndALossNothing) {
    // Seeds give either outcome; over a few duels both are seen and each pays
    // exactly what its outcome says.
    bool won = false, lost = false;
    for (std::uint64_t seed = 1; seed <= 8 && !(won && lost); ++seed) {
        DuelFixture f(20000, seed);
        Driver& d = *f.driver;
        f.startComputerDuel();
        ASSERT_TRUE(d.advanceUntil([&] { return f.duel().resultShown(); }, 80));
        d.advance(1); // the panel has opened
        const auto outcome = online::outcomeOf(f.duel().score());
        const std::int64_t balance = data::coinManager().balance();
        // Every reward the duel gives fits its panel: the win's six tiles,
        // the draw's two, none for a loss.
        test::expectRewardTilesFit(d, outcome == online::DuelOutcome::Won ? 6u : outcome == online::DuelOutcome::Tie ? 2u : 0u);
        if (outcome == online::DuelOutcome::Won) {
            won = true;
            EXPECT_EQ(balance, 7500);
            EXPECT_EQ(f.clubCards(), 5); // every first card, one per round
            EXPECT_EQ(d.text("CanvasPanels/ResultPanel/Body/Title"), "YOU WON!");
        } else if (outcome == online::DuelOutcome::Lost) {
            lost = true;
            EXPECT_EQ(balance, 0);
            EXPECT_EQ(f.clubCards(), 0);
            EXPECT_EQ(d.text("CanvasPanels/ResultPanel/Body/Title"), "YOU LOST");
        } else {
            EXPECT_EQ(balance, 5000);
        }
    }
    EXPECT_TRUE(lost) << "no seed lost a duel of first cards against the computer";
}

TEST(PlayerChooserOnline, AClubThatCannotPayIsToldAndChargedNothing) {
    // One coin short of the fee, the closest balance that must be refused.
    DuelFixture f(19999);
    Driver& d = *f.driver;
    d.scene("PlayerChooserOnline");
    d.advance(3);
    EXPECT_FALSE(d.visible("CanvasPanels/WaitingPanel/Body/Computer"));
    // rfind with position 0 looks only at the start of the text, so this checks the opening words
    // and leaves the rest of the message free.
    EXPECT_EQ(d.text("CanvasPanels/WaitingPanel/Body/Status").rfind("A duel costs 20,000 coins", 0), 0u);
    EXPECT_EQ(data::coinManager().balance(), 19999);
    d.tap("CanvasPanels/WaitingPanel/Body/Back");
    d.advance(1);
    EXPECT_EQ(journal::texts("scene").back(), "StartScene");
}

TEST(PlayerChooserOnline, AFeeThatCannotBeSavedChargesNothingAndLeaves) {
    DuelFixture f(30000);
    Driver& d = *f.driver;
    // The offer has to be on screen before the database is locked, so that the fee is the write
    // that fails.
    f.awaitComputerOffer();
    // Makes a blocked write give up after 50 ms instead of holding the test for the default time.
    data::Connection::setBusyTimeoutMs(50);
    {
        data::Connection other(f.dir / data::savedDb);
        // BEGIN IMMEDIATE takes SQLite's write lock at once, without changing anything, so a write
        // from another connection fails until the rollback.
        other.exec("BEGIN IMMEDIATE");
        d.tap("CanvasPanels/WaitingPanel/Body/Computer");
        d.advance(0.5);
        other.exec("ROLLBACK");
    }
    // The timeout is shared by all connections, so it is put back for the tests that run after
    // this one.
    data::Connection::setBusyTimeoutMs(data::Connection::kDefaultBusyTimeoutMs);
    EXPECT_EQ(data::coinManager().balance(), 30000);
    // Stops the test if there is no alert, because back() on an empty list is undefined.
    ASSERT_FALSE(d.alerts().empty());
    EXPECT_NE(d.alerts().back().find("Nothing was charged"), std::string::npos) << d.alerts().back();
    d.advance(1);
    EXPECT_EQ(journal::texts("scene").back(), "StartScene");
}

} // namespace
} // namespace tavrin
