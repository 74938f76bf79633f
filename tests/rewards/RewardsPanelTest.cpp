// The rewards panel in a small scene over a fixture catalogue: tiles built
// from a reward text (names, texts, dressed packs, skipped items), granting
// all tiles or one, and the daily panel's marking.
#include "app/GameSetup.h"
#include "data/PreferenceKeys.h"
#include "data/Schema.h"
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "platform/core/Settings.h"
#include "platform/headless/Driver.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/services/Texts.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "rewards/rewardsPanelScript.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <random>

namespace fs = std::filesystem;
using namespace tavrin;

namespace {

// Runs the rewards panel controller in this scene and checks both what it shows and what it saves.
// Each test gets a fresh data folder and driver; it calls the controller directly, then reads
// tiles through the driver and balances, packs and players from the saved data. Panel builds its
// tiles from prefabs when given a reward text, whereas Daily works on the three tiles already in
// the scene. In both, the reward code is the tile's name, such as co#100 or pa#3:1.
const char* kScene = R"(<scene>
  <view path="Coins" anchor="top" size="400,80" text=""/>
  <view path="Panel" anchor="stretch" size="0,0" controller="rewardsPanelScript"
        rewardsPanelScript.parent="Panel/Tiles" rewardsPanelScript.prefabCoins="Prefabs/RewardCoinsPrefab"
        rewardsPanelScript.prefabPack="Prefabs/RewardPackPrefab"
        rewardsPanelScript.prefabPlayer="Prefabs/RewardPlayerPrefab" rewardsPanelScript.coinText="Coins"/>
  <view path="Panel/Tiles" anchor="center" size="1000,400" flow="horizontal"/>
  <view path="Daily" anchor="bottom" size="900,300" controller="rewardsPanelScript"
        rewardsPanelScript.parent="Daily/Tiles"/>
  <view path="Daily/Tiles" anchor="stretch" size="0,0" flow="horizontal"/>
  <view path="Daily/Tiles/co#100" size="200,200"/>
  <view path="Daily/Tiles/co#100/Icon" size="10,10"/>
  <view path="Daily/Tiles/co#100/Amount" size="10,10" text="100"/>
  <view path="Daily/Tiles/co#100/Day" size="10,10" text="DAY 1"/>
  <view path="Daily/Tiles/pa#3:1" size="200,200"/>
  <view path="Daily/Tiles/pa#3:1/Icon" size="10,10"/>
  <view path="Daily/Tiles/pa#3:1/Amount" size="10,10" text="x1"/>
  <view path="Daily/Tiles/pa#3:1/Day" size="10,10" text="DAY 2"/>
  <view path="Daily/Tiles/co#300" size="200,200"/>
  <view path="Daily/Tiles/co#300/Icon" size="10,10"/>
  <view path="Daily/Tiles/co#300/Amount" size="10,10" text="300"/>
  <view path="Daily/Tiles/co#300/Day" size="10,10" text="DAY 3"/>
</scene>
)";

class RewardsPanel : public ::testing::Test {
protected:
    void SetUp() override {
        // The scene text names its controllers by string, so they have to be registered before it
        // is loaded.
        app::registerControllers();
        // The random number keeps test processes that run at the same time out of each other's
        // folders.
        dir = fs::temp_directory_path() /
              ("tavrin-rewards-panel-" + std::to_string(std::random_device{}()));
        // The driver is pointed at this data, so the files are written before it is created.
        data::fixture::Catalogue::standard().write(dir / "data");
        Settings::global().set("imageServer", "http://127.0.0.1:9"); // nothing listens
        DriverOptions o;
        o.dataDir = dir / "data";
        driver = std::make_unique<Driver>(o);
        driver->engine().scenes().registerScene("RewardsProbe", [](View& root) {
            layout::loadSceneText(kScene, "RewardsProbe.xml", root);
        });
        driver->scene("RewardsProbe");
    }
    void TearDown() override {
        // The driver goes first, as it works on the folder deleted below. The settings are global
        // and are cleared so that the image server does not carry over into other tests.
        driver.reset();
        Settings::global().clear();
        fs::remove_all(dir);
    }
    // The path must name a view whose controller is rewardsPanelScript, as Panel and Daily are;
    // the cast relies on that name alone.
    rewardsPanelScript& panel(const char* path) {
        return *static_cast<rewardsPanelScript*>(
            findController(driver->view(path), "rewardsPanelScript"));
    }
    // Names come in sibling order, so comparing them checks the order of the tiles as well.
    std::vector<std::string> tileNames(const char* path) {
        std::vector<std::string> names;
        for (const auto& c : driver->view(path).children())
            names.push_back(c->name());
        return names;
    }
    std::string sprite(const std::string& path) {
        return driver->view(path).require<Picture>().spriteName();
    }
    // Opens its own connection for each query and so sees what was really saved. It returns the
    // first column of the first row, or an empty string when there is no row or the value is null.
    std::string saved(const std::string& sql) {
        data::dbAccess db(dir / "data");
        db.OpenDB(data::savedDb);
        auto rows = db.query(sql);
        db.CloseDB();
        return rows.empty() || !rows[0][0] ? "" : *rows[0][0];
    }
    fs::path dir;
    std::unique_ptr<Driver> driver;
};

} // namespace

TEST_F(RewardsPanel, TilesShowTheItemsInOrderAndSkipUnknownOnes) {
    auto& p = panel("Panel");
    // Six codes give five tiles: the unknown kind xx is left out and the items after it still
    // follow.
    p.fillRewardsScroll("co#7500/xx#1/pa#3:2/pl#12:gr/pa#1:1/pa#2:1");
    driver->frame();
    EXPECT_EQ(tileNames("Panel/Tiles"),
              (std::vector<std::string>{"co#7500", "pa#3:2", "pl#12:gr", "pa#1:1", "pa#2:1"}));
    // The second child of a tile shows the amount. Coins are grouped by thousands, while the count
    // after the colon of a pack becomes x2.
    EXPECT_EQ(driver->text("Panel/Tiles/#0/#1"), "7,500");
    EXPECT_EQ(driver->text("Panel/Tiles/#1/#1"), "x2");
    EXPECT_EQ(driver->text("Panel/Tiles/#2/#1"), "x1");
    EXPECT_EQ(driver->text("Panel/Tiles/#2/#0/Rating"), "72"); // gr 12 is rated 60 + 12
    // Pack pictures: picture by image number, filters as badges.
    EXPECT_EQ(sprite("Panel/Tiles/#1/#0"), "pack3");
    // The first child of a pack tile is the picture, and its own children are the badges. This
    // pack leaves the badge at #1 hidden, while the packs below fill different places.
    EXPECT_FALSE(driver->view("Panel/Tiles/#1/#0/#1").activeSelf());
    EXPECT_EQ(sprite("Panel/Tiles/#3/#0/#3"), "ST");
    EXPECT_EQ(sprite("Panel/Tiles/#4/#0/#1"), "14");
    EXPECT_EQ(sprite("Panel/Tiles/#4/#0/#2"), "13");

    // Refilling replaces the tiles; an unknown pack ends the row there.
    p.fillRewardsScroll("co#1/pa#99:1/co#2");
    driver->frame();
    EXPECT_EQ(tileNames("Panel/Tiles"), (std::vector<std::string>{"co#1"}));
}

// Granting confirms itself without blocking: the wallet counts up from the
// old balance to the new one and a toast names what arrived.
TEST_F(RewardsPanel, DroppingAllGrantsEveryTileAndRefreshesTheWallet) {
    data::fixture::setClubBalance(dir / "data", 1000);
    auto& p = panel("Panel");
    p.fillRewardsScroll("co#7500/pa#3:2/pl#12:gr/xx#9");
    // 0 stands for all tiles; other numbers pick one tile, counted from 1.
    p.dropRewards(0);
    // The saved balance is 1000 + 7500 at once, while the text on screen is still counting.
    EXPECT_EQ(data::fixture::clubBalanceIn(dir / "data"), 8500);
    EXPECT_EQ(driver->text("Coins"), "1,000 ") << "the count-up starts at the old balance";
    // After 0.3 seconds the text must show neither end value. By 0.8 seconds in total the count
    // has to be finished.
    driver->advance(0.3);
    const std::string midway = driver->text("Coins");
    EXPECT_NE(midway, "1,000 ");
    EXPECT_NE(midway, "8,500 ");
    driver->advance(0.5);
    EXPECT_EQ(driver->text("Coins"), "8,500 ");
    ASSERT_FALSE(journal::texts("toast").empty());
    // Only the newest toast is compared. It joins coins, packs and players in one line, and xx#9
    // adds nothing to it.
    EXPECT_EQ(journal::texts("toast").back(),
              "<color=#FFDB57>+7,500 <sprite=0>   +2 " + Texts::global().get("pack3_Name") + "   +1 player</color>");
    // The 2 comes from the count in pa#3:2, so one tile can grant several packs.
    EXPECT_EQ(saved("SELECT COUNT FROM savedMyPacks WHERE ID = '3'"), "2");
    EXPECT_EQ(saved("SELECT COUNT FROM savedPlayers WHERE ID = 12 AND CLASSID = 'gr'"), "1");
}

TEST_F(RewardsPanel, DailyPanelMarksTodayAndGrantsOnlyThatTile) {
    auto& daily = panel("Daily");
    // Days count from 1, so day 3 is the tile at #2. Its third child, the day label, changes to
    // TODAY.
    daily.showCurrentDailyReward(3);
    EXPECT_EQ(driver->text("Daily/Tiles/#2/#2"), "TODAY");
    EXPECT_EQ(driver->text("Daily/Tiles/#0/#2"), "DAY 1");
    // The tile of day 1 is dimmed to half, while today's stays at full strength.
    EXPECT_FLOAT_EQ(driver->view("Daily/Tiles/#0").require<OpacityGroup>().alpha(), 0.5f);
    EXPECT_FLOAT_EQ(driver->view("Daily/Tiles/#2").require<OpacityGroup>().alpha(), 1.f);
    daily.dropRewards(3);
    // Only co#300 is granted. The 100 coins of day 1 would have made it 400, and the pack of day 2
    // would show up in the next check.
    EXPECT_EQ(data::fixture::clubBalanceIn(dir / "data"), 300);
    EXPECT_EQ(saved("SELECT COUNT(*) FROM savedMyPacks"), "0");
    // The panel has three tiles, so day 8 matches none and the balance stays as it was.
    daily.dropRewards(8); // past the panel: nothing
    EXPECT_EQ(data::fixture::clubBalanceIn(dir / "data"), 300);
}
