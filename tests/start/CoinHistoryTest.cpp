// The coin history: each kind of ledger row as it is shown (a table), and
// the screen through the driver: its empty state on a fresh folder, the last
// 50 movements newest first, drags from a gap, the way in from the settings
// panel and back.
#include "start/CoinHistoryRules.h"

#include "app/GameSetup.h"
#include "data/ClubLedger.h"
#include "data/Schema.h"
#include "data/fixture/DataFixture.h"
#include "platform/core/Journal.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/headless/Driver.h"
#include "platform/layout/Controller.h"
#include "platform/view/ScrollView.h"
#include "rewards/RewardString.h"
#include "start/coinHistoryScript.h"
#include "start/startSceneButtonController.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <random>
#include <thread>

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// Titles are put together from the row's reason and its paidFor record through texts set here, so
// the expected wording does not depend on the game's own texts.
TEST(CoinHistoryRules, EachMovementReads) {
    Texts texts;
    texts.set("pack3_Name", "Rare Pack");
    texts.set("pack1_Name", "Starter Pack");
    // {0} is the pack's name and {1} the number bought; the second text is used only for more than
    // one, so "x1" reads without a number.
    texts.set("movement pack bought", "Bought {0}");
    texts.set("movement pack bought many", "Bought {1} x {0}");
    texts.set("movement pack reward", "Coins from the {0}");
    texts.set("movement start balance", "Start balance");
    texts.set("movement reward", "Reward");
    texts.set("balance after", "Balance {0}");
    struct Case {
        const char* reason;
        const char* paidFor;
        std::int64_t amount, after;
        const char* title;
        const char* amountText;
        const char* balance;
    };
    // Amounts get a sign, grouped thousands and at least two digits when they are not zero: -5
    // becomes "-05", while 0 stays "0" without a sign. Pack 77 has no name among the texts and is
    // shown by its number.
    const Case cases[] = {
        {"pack bought", "pack 3 x1", -10000, 15000, "Bought Rare Pack", "-10,000 <sprite=0>", "Balance 15,000"},
        {"pack bought", "pack 3 x12", -120000, 0, "Bought 12 x Rare Pack", "-120,000 <sprite=0>", "Balance 0"},
        {"pack bought", "pack 77 x1", -5, 5, "Bought Pack 77", "-05 <sprite=0>", "Balance 05"},
        {"pack reward", "pack 1 opened", 500, 20500, "Coins from the Starter Pack", "+500 <sprite=0>",
         "Balance 20,500"},
        {"start balance", "new club", 20000, 20000, "Start balance", "+20,000 <sprite=0>", "Balance 20,000"},
        {"reward", "co#1000", 1000, 1000, "Reward", "+1,000 <sprite=0>", "Balance 1,000"},
        // A reason without a text of its own, and a purchase whose record
        // does not read, show as written.
        {"market sale", "card 12:gr", 900, 900, "Market sale (card 12:gr)", "+900 <sprite=0>", "Balance 900"},
        {"pack bought", "pack three", -1, 0, "Bought pack three", "-01 <sprite=0>", "Balance 0"},
        {"refund", "", 0, 0, "Refund", "0 <sprite=0>", "Balance 0"},
    };
    for (const Case& c : cases) {
        data::LedgerEntry e{1, "2026-12-24 04:43:21", c.reason, c.amount, c.after, c.paidFor};
        start::MovementText t = start::describeMovement(e, texts);
        EXPECT_EQ(t.title, c.title) << c.reason << " " << c.paidFor;
        EXPECT_EQ(t.amount, c.amountText) << c.reason;
        EXPECT_EQ(t.balance, c.balance) << c.reason;
        // A movement of zero is not a gain.
        EXPECT_EQ(t.gain, c.amount > 0) << c.reason;
        // The time is shown to the minute, so the 21 seconds of the stored date are dropped.
        EXPECT_EQ(t.when, "24 Dec 2026, 04:43");
    }
    // A date that does not read is passed through unchanged.
    data::LedgerEntry odd{1, "yesterday", "reward", 1, 1, ""};
    EXPECT_EQ(start::describeMovement(odd, texts).when, "yesterday");
}

// Trades name their player, rewards where they came from; what the game
// cannot name (an unknown card, a source without a text, no name lookup)
// still reads as the row was written.
TEST(CoinHistoryRules, TradesAndRewardsSayWhatTheyWere) {
    Texts texts;
    texts.set("movement reward", "Reward");
    texts.set("movement daily reward", "Daily reward");
    texts.set("movement match won", "Match won against {0}");
    texts.set("movement challenge reward", "Squad challenge reward");
    texts.set("movement bought player", "Bought {0}");
    texts.set("movement sold player", "Sold {0}");
    texts.set("movement sold spares", "Sold the spare copies of {0} cards");
    texts.set("balance after", "Balance {0}");
    // The lookup answers with an empty text for a card it does not know, and the title then falls
    // back to the reason and record as written. Only "395:ts" has a name here.
    const start::CardNameLookup names = [](const std::string& key) {
        return key == "395:ts" ? std::string("Mathis Fournier") : std::string();
    };
    struct Case {
        const char* reason;
        const char* paidFor;
        bool withNames;
        const char* title;
    };
    // A reward's source is what stands before the last ": ", so an opponent called "Harbor:
    // Reserves" keeps its colon. A source without a text falls back to plain "Reward", while a
    // reason without a text, such as "group reward", shows its whole record in brackets.
    const Case cases[] = {
        {"player bought", "card 395:ts", true, "Bought Mathis Fournier"},
        {"player sold", "card 395:ts x1", true, "Sold Mathis Fournier"},
        {"player bought", "card 7:gr", true, "Player bought (card 7:gr)"},
        {"player bought", "card 395:ts", false, "Player bought (card 395:ts)"},
        {"player bought", "card ts", true, "Player bought (card ts)"},
        {"players sold", "3 cards down to one copy", true, "Sold the spare copies of 3 cards"},
        {"players sold", "some cards", true, "Players sold (some cards)"},
        {"reward", "daily reward: co#1000", true, "Daily reward"},
        {"reward", "match won against Harbor Reserves: co#500", true, "Match won against Harbor Reserves"},
        {"reward", "match won against Harbor: Reserves: pa#2", true, "Match won against Harbor: Reserves"},
        {"reward", "lottery: co#5", true, "Reward"},
        {"reward", "co#5", true, "Reward"},
        {"challenge reward", "challenge 101: co#500", true, "Squad challenge reward"},
        {"group reward", "group 3: co#500", true, "Group reward (group 3: co#500)"},
    };
    // The amount is 10 in every case, purchases included, because only the title is compared.
    for (const Case& c : cases) {
        data::LedgerEntry e{1, "2026-12-24 04:43:21", c.reason, 10, 10, c.paidFor};
        EXPECT_EQ(start::describeMovement(e, texts, c.withNames ? names : start::CardNameLookup{}).title, c.title)
            << c.reason << " | " << c.paidFor;
    }
}

// Runs the real screen over a temporary folder. The driver is started by open() and not by SetUp,
// so a test can first write the ledger that the screen is to show, or leave the folder empty.
class CoinHistory : public ::testing::Test {
protected:
    void SetUp() override {
        log::setEcho(false);
        app::registerControllers();
        // The random suffix keeps test processes that run at the same time out of each other's
        // folders.
        dir = fs::temp_directory_path() / ("tavrin-history-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        // Settings are global and outlive the test, so TearDown clears them again.
        Settings::global().set("networkUnreachable", true);
    }
    void TearDown() override {
        // The game is shut down first, so that it no longer holds files in the folder when the
        // folder is removed.
        driver.reset();
        Settings::global().clear();
        fs::remove_all(dir);
    }
    // Starts the game on the folder as it stands, enters the scene and lets half a second of game
    // time pass before the test looks at it. A second call would replace the driver and end the
    // earlier reference.
    Driver& open(const std::string& scene = "CoinHistory") {
        DriverOptions o;
        o.dataDir = dir;
        driver = std::make_unique<Driver>(o);
        driver->scene(scene);
        driver->advance(0.5);
        return *driver;
    }
    // Valid only while the coin history is the open scene, because the controller found by name is
    // used without a check.
    coinHistoryScript& script() {
        return *static_cast<coinHistoryScript*>(findController(driver->root(), "coinHistoryScript"));
    }
    // Leaves n rows in the ledger. Row 1 is the start balance of 20,000, and row i + 1 holds move
    // i, which takes i coins when i is odd and adds them when it is even. moves(1) therefore gives
    // a club with its start balance only.
    void moves(int n) {
        data::fixture::Catalogue::standard().write(dir);
        data::Connection saved(dir / data::savedDb);
        data::startClub(saved, 20000);
        for (int i = 1; i < n; ++i) {
            // Each move is committed on its own, so the rows are numbered in the order of the
            // loop.
            data::Transaction tx(saved);
            data::moveCoins(saved, i % 2 ? -i : i, "move " + std::to_string(i), "");
            tx.commit();
        }
    }
    fs::path dir;
    std::unique_ptr<Driver> driver;
};

TEST_F(CoinHistory, AFreshFolderShowsTheEmptyStateAndCreatesNoClub) {
    Driver& d = open();
    EXPECT_TRUE(d.visible("Empty/Text"));
    EXPECT_FALSE(d.visible("List"));
    EXPECT_EQ(script().rowsShown(), 0);
    // Looking at the history must only read: on a fresh folder it may not leave a save file
    // behind.
    EXPECT_FALSE(fs::exists(dir / data::savedDb));
    d.tap("Empty/Back");
    d.frame();
    EXPECT_EQ(journal::texts("scene").back(), "StartScene");
}

TEST_F(CoinHistory, TheLastFiftyNewestFirstAndDragsFromAGap) {
    moves(60); // the start balance and 59 more
    Driver& d = open();
    EXPECT_FALSE(d.visible("Empty"));
    EXPECT_EQ(script().rowsShown(), 50);
    View& content = d.view("List/Content");
    // Rows are named after their ledger number. With 60 rows and a limit of 50 the list runs from
    // 60 down to 11.
    EXPECT_EQ(content.child(0)->name(), "60");
    EXPECT_EQ(content.child(49)->name(), "11");
    // "move 59" has no text of its own, so it is shown as written with a capital letter, and its
    // empty record adds no brackets.
    EXPECT_EQ(d.text("List/Content/60/Title"), "Move 59");
    // The driver's text has no sprite tag for the coin, only the space that stood before it.
    EXPECT_EQ(d.text("List/Content/60/Amount"), "-59 ");
    EXPECT_EQ(d.text("List/Content/59/Amount"), "+58 ");
    EXPECT_EQ(d.text("TopBar/Coins"), "19,970 "); // 20000 - 1 + 2 - 3 ... - 59

    // A drag that starts in the gap between the first two rows scrolls.
    View& first = *content.child(0);
    Rect row = first.worldBounds();
    const float y0 = content.anchoredPosition().y;
    // The start point lies 8 units past the row's edge, where no row is hit, so the list itself
    // has to take the drag.
    d.dragAt({row.center().x, row.y - 8.f}, 0.f, 400.f);
    d.advance(0.05);
    // The bound is well below the 400 units dragged, because the test asks whether the list
    // scrolled and not exactly how far.
    EXPECT_GT(content.anchoredPosition().y, y0 + 100.f);

    d.back();
    d.frame();
    EXPECT_EQ(journal::texts("scene").back(), "StartScene");
}

TEST_F(CoinHistory, TradesNameTheirPlayerFromTheClubOrTheCatalogue) {
    moves(1);
    {
        // The inner block closes this connection before the game opens the same file.
        data::Connection saved(dir / data::savedDb);
        // Card 5 is stored with a name of its own, so "Club Copy" in the list shows that the name
        // came from the club's table.
        data::Statement own(saved, "INSERT INTO savedPlayers (ID, CLASSID, NAME, COUNT) VALUES (5, 'gr', 'Club Copy', 2)");
        own.step();
        own.finalize();
        data::Transaction tx(saved);
        data::moveCoins(saved, -1000, "player bought", "card 3:gr"); // sold on since: the catalogue names it
        data::moveCoins(saved, 700, "player sold", "card 5:gr x1");
        data::moveCoins(saved, -10, "player bought", "card 5:zz"); // a class no table holds
        tx.commit();
    }
    Driver& d = open();
    EXPECT_EQ(script().rowsShown(), 4);
    EXPECT_EQ(d.text("List/Content/2/Title"), "Bought Lenn Varga");
    EXPECT_EQ(d.text("List/Content/3/Title"), "Sold Club Copy");
    EXPECT_EQ(d.text("List/Content/4/Title"), "Player bought (card 5:zz)");
    // A card that no table can name is an ordinary case and must not leave a "coin history:" line
    // in the log.
    for (const auto& line : journal::texts("log")) EXPECT_EQ(line.find("coin history:"), std::string::npos) << line;
}

// A marked grant (the daily reward) and one given its source (a match won)
// are told apart in the history; a bare grant still reads "Reward".
TEST_F(CoinHistory, RewardsSayWhereTheyCameFrom) {
    moves(1);
    data::dbAccess db(dir);
    // The mark given as the third argument ends up as the source in the ledger, and the history
    // turns it into "Daily reward".
    ASSERT_EQ(rewards::grantRewards({rewards::parseRewardItem("co#1000")}, db, "daily reward").size(), 1u);
    // Here the mark is empty and the source comes as the last argument. Each grant is expected to
    // report one granted item, so a refused reward would stop the test before the screen opens.
    ASSERT_EQ(rewards::grantRewards({rewards::parseRewardItem("co#500")}, db, "", nullptr,
                                    "match won against Harbor Reserves")
                  .size(),
              1u);
    ASSERT_EQ(rewards::grantRewards({rewards::parseRewardItem("co#5")}, db).size(), 1u);
    Driver& d = open();
    EXPECT_EQ(script().rowsShown(), 4);
    EXPECT_EQ(d.text("List/Content/2/Title"), "Daily reward");
    EXPECT_EQ(d.text("List/Content/3/Title"), "Match won against Harbor Reserves");
    EXPECT_EQ(d.text("List/Content/4/Title"), "Reward");
}

TEST_F(CoinHistory, ReachedFromTheSettingsPanel) {
    Driver& d = open("StartScene");
    // Startup takes an unknown number of frames, and the controller may not be there at first,
    // hence the null check. The wait gives up after 30 seconds.
    ASSERT_TRUE(d.advanceUntil(
        [&] {
            auto* c = static_cast<startSceneButtonController*>(findController(d.root(), "startSceneButtonController"));
            return c && c->startupDone();
        },
        30.0));
    // On a fresh folder the start screen first asks for a club name. Confirming it founds the
    // club, which writes the one ledger row expected below.
    d.type("CanvasPanels/ClubNameFirstPlayPanel/Body/Input", "Ledger FC");
    d.tap("CanvasPanels/ClubNameFirstPlayPanel/Body/Ok");
    d.advance(0.5);
    d.tap("TopBar/Settings");
    d.advance(0.5);
    d.tap("CanvasPanels/SettingsPanel/Body/CoinHistory");
    d.advance(0.5);
    EXPECT_EQ(journal::texts("scene").back(), "CoinHistory");
    EXPECT_EQ(script().rowsShown(), 1);
    // This title comes from the game's own texts, unlike those the rule tests set for themselves.
    EXPECT_EQ(d.text("List/Content/1/Title"), "Start balance of your new club");
    EXPECT_EQ(d.text("TopBar/ClubName"), "Ledger FC");
    EXPECT_EQ(d.text("TopBar/Coins"), "20,000 ");
}

} // namespace
} // namespace tavrin
