// The start scene played through the headless driver over a temporary data
// folder, with a local HTTP server standing in for the update server.
#include "app/GameSetup.h"
#include "data/ClubLedger.h"
#include "data/PreferenceKeys.h"
#include "data/Schema.h"
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"
#include "platform/headless/Driver.h"
#include "platform/layout/Controller.h"
#include "platform/view/Controls.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "platform/services/GameServices.h"
#include "platform/services/Texts.h"
#include "start/CloudSave.h"
#include "start/startSceneButtonController.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

namespace fs = std::filesystem;
using namespace tavrin;

namespace {

std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool logHas(const std::string& part) {
    for (const auto& l : journal::texts("log"))
        if (l.find(part) != std::string::npos)
            return true;
    return false;
}

class UpdateServer {
public:
    UpdateServer() {
        // One request per connection, so stopping does not wait out a kept-alive one.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~UpdateServer() {
        server_.stop();
        thread_.join();
    }
    void serve(const std::string& file, std::string body, int status = 200) {
        server_.Get("/qalvo20packopener/" + file,
                    [body, status](const httplib::Request&, httplib::Response& res) {
                        res.status = status;
                        res.set_content(body, "application/octet-stream");
                    });
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

class StartScene : public ::testing::Test {
protected:
    void SetUp() override {
        app::registerControllers();
        dir =
            fs::temp_directory_path() / ("tavrin-start-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir / "data");
        data::fixture::Catalogue::standard().write(dir / "update");
        Settings::global().set("updateServer", "http://127.0.0.1:9"); // nothing listens
    }
    void TearDown() override {
        driver.reset();
        Settings::global().clear();
        fs::remove_all(dir);
    }
    Driver& start() {
        DriverOptions o;
        o.dataDir = dir / "data";
        o.today = Date::parse("2026-04-10");
        driver = std::make_unique<Driver>(o);
        driver->scene("StartScene");
        EXPECT_TRUE(waitForStartup());
        driver->advance(0.5);
        return *driver;
    }
    // Frames until the start-up task has ended. Downloads move in real time
    // while the driver's clock runs as fast as frames can be made, so each
    // frame also lets a millisecond pass; the bound is in real time (the
    // transfers' own time-outs are too).
    bool waitForStartup() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!(controller() && controller()->startupDone())) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            driver->frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    startSceneButtonController* controller() {
        return static_cast<startSceneButtonController*>(
            findController(driver->root(), "startSceneButtonController"));
    }
    fs::path dir;
    std::unique_ptr<Driver> driver;
};

} // namespace

TEST_F(StartScene, FirstStartWithoutNetworkInstallsAndAsksTheClubName) {
    Settings::global().set("networkUnreachable", true);
    Driver& d = start();
    EXPECT_TRUE(fs::exists(dir / "data" / "saved20.db"));
    EXPECT_TRUE(fs::exists(dir / "data" / "info20.db"));
    EXPECT_EQ(d.text("TopBar/Coins"), "20,000 ");
    ASSERT_TRUE(d.visible("CanvasPanels/ClubNameFirstPlayPanel/Body/Ok"));

    d.type("CanvasPanels/ClubNameFirstPlayPanel/Body/Input", "   ");
    d.tap("CanvasPanels/ClubNameFirstPlayPanel/Body/Ok");
    EXPECT_EQ(d.alerts().back(), "Alert | " + Texts::global().get("club name empty"));
    EXPECT_TRUE(d.visible("CanvasPanels/ClubNameFirstPlayPanel/Body/Ok"));
    d.type("CanvasPanels/ClubNameFirstPlayPanel/Body/Input", "Night Owls");
    d.tap("CanvasPanels/ClubNameFirstPlayPanel/Body/Ok");
    d.advance(0.5);
    EXPECT_EQ(d.text("TopBar/ClubName"), "Night Owls");
    EXPECT_EQ(data::prefs::clubName.get(), "Night Owls");

    // No saved pack: the load-pack button refuses.
    d.tap("Menu/Pages/Home/SavedPacks");
    EXPECT_EQ(d.alerts().back(), "Alert | No saved packs!");

    // The daily reward: day 1 of the cycle, granted on closing.
    d.tap("Progress/DailyReward");
    d.advance(0.5);
    d.tap("CanvasPanels/DailyRewardPanel/Body/Collect");
    d.advance(0.5);
    EXPECT_EQ(data::fixture::clubBalanceIn(dir / "data"), 21000);
    EXPECT_EQ(data::prefs::currentGiftDay.get(), 1);
    d.tap("Progress/DailyReward");
    EXPECT_EQ(data::fixture::clubBalanceIn(dir / "data"), 21000);
    EXPECT_EQ(d.alerts().back(), "Alert | Come back tomorrow");

    // The rating offer waits for another day; a scene not in the build is
    // "coming soon"; the store opens.
    EXPECT_FALSE(d.visible("CanvasPanels/RateRewardPanel/Body"));
    d.tap("Menu/Pages/Home/SquadBuilder");
    EXPECT_EQ(d.alerts().back(), "Alert | COMING SOON!\nCheck future updates!");
    controller()->LoadSquadClick();
    EXPECT_EQ(d.alerts().back(), "Alert | No saved squads!");
    d.frame();
    controller()->PlayMatchClick();
    EXPECT_EQ(d.alerts().back(), "Alert | " + Texts::global().get("one full squad"));

    // The menu remembers its page.
    d.drag("Menu", -700, 0);
    d.advance(1.0);
    EXPECT_EQ(data::prefs::lastPanel.get(), 2);
    d.drag("Menu", 700, 0); // from the empty space between the tiles
    d.advance(1.0);
    EXPECT_EQ(data::prefs::lastPanel.get(), 1);

    d.tap("Menu/Pages/Home/MainPack");
    d.frame();
    EXPECT_EQ(journal::texts("scene").back(), "PackSelection");
}

// The settings as a player meets them: the music and sound switches answer
// a tap anywhere on them and show their state, the club name field opens
// with the current name (OK unchanged just closes), shows a caret, a focus
// mark and how much of its limit is used, and Return submits it. A taken
// daily reward stays dimmed when the scene comes back.
TEST_F(StartScene, SettingsSwitchesClubNameFieldAndTheTakenDailyTile) {
    Settings::global().set("networkUnreachable", true);
    DriverOptions o;
    o.dataDir = dir / "data";
    o.today = Date::parse("2026-04-10");
    driver = std::make_unique<Driver>(o);
    data::prefs::firstStartGame.set(true);
    data::prefs::clubName.set("Night Owls");
    Driver& d = *driver;
    d.scene("StartScene");
    ASSERT_TRUE(waitForStartup());
    d.tap("TopBar/Settings");
    d.advance(0.5);

    struct Switch {
        const char* path;
        const data::prefs::FlagKey& key;
        const char* on;
        const char* off;
    };
    for (const Switch& sw : {Switch{"CanvasPanels/SettingsPanel/Body/Music", data::prefs::musicOn, "iconMusicOn",
                                    "iconMusicOff"},
                             Switch{"CanvasPanels/SettingsPanel/Body/Sound", data::prefs::soundOn, "iconSoundOn",
                                    "iconSoundOff"}}) {
        auto icon = [&] { return d.view(std::string(sw.path) + "/Icon").require<Picture>().spriteName(); };
        EXPECT_EQ(icon(), sw.on) << sw.path;
        d.tap(sw.path);
        EXPECT_FALSE(sw.key.get()) << sw.path;
        EXPECT_EQ(icon(), sw.off) << sw.path;
        EXPECT_FLOAT_EQ(d.view(sw.path).require<OpacityGroup>().alpha(), 0.5f) << sw.path;
        d.tap(sw.path);
        EXPECT_TRUE(sw.key.get()) << sw.path;
        EXPECT_EQ(icon(), sw.on) << sw.path;
    }

    const std::string field = "CanvasPanels/ClubNamePanel/Body/Input";
    d.tap("CanvasPanels/SettingsPanel/Body/ClubName");
    d.advance(0.5);
    EXPECT_EQ(d.text(field), "Night Owls");
    EXPECT_EQ(d.text("CanvasPanels/ClubNamePanel/Body/Count"), "10/20");
    std::size_t alertsBefore = d.alerts().size();
    d.tap("CanvasPanels/ClubNamePanel/Body/Ok");
    d.advance(0.5);
    EXPECT_EQ(d.alerts().size(), alertsBefore) << "an unchanged name is no error";
    EXPECT_FALSE(d.visible("CanvasPanels/ClubNamePanel/Body"));

    d.tap("CanvasPanels/SettingsPanel/Body/ClubName");
    d.advance(0.5);
    d.tap(field);
    auto& input = d.view(field).require<TextInput>();
    EXPECT_TRUE(input.focused());
    EXPECT_EQ(d.view(field).require<Picture>().spriteName(), "inputFieldFocused");
    EXPECT_EQ(d.text(field + "/Text"), "Night Owls|") << "the caret";
    input.setText("");
    d.engine().typeText("Owls United of the North Shore");
    d.frame();
    EXPECT_EQ(input.text(), "Owls United of the N");
    EXPECT_EQ(d.text("CanvasPanels/ClubNamePanel/Body/Count"), "20/20");
    d.pressReturn();
    d.advance(0.5);
    EXPECT_EQ(data::prefs::clubName.get(), "Owls United of the N");
    EXPECT_EQ(d.text("TopBar/ClubName"), "Owls United of the N");
    EXPECT_FALSE(d.visible("CanvasPanels/ClubNamePanel/Body"));
    EXPECT_EQ(d.view(field).require<Picture>().spriteName(), "inputField");

    d.tap("CanvasPanels/SettingsPanel/Body/Close");
    d.advance(0.5);
    d.tap("Progress/DailyReward");
    d.advance(0.5);
    d.tap("CanvasPanels/DailyRewardPanel/Body/Collect");
    d.advance(0.5);
    auto giftAlpha = [&] { return d.view("Progress/DailyReward/Gift").require<Picture>().color().a; };
    EXPECT_NEAR(giftAlpha(), 128.f / 255.f, 0.01f);
    d.scene("StartScene");
    ASSERT_TRUE(waitForStartup());
    d.advance(0.5);
    EXPECT_NEAR(giftAlpha(), 128.f / 255.f, 0.01f) << "still taken after the scene comes back";
}

TEST_F(StartScene, RatePromotionOnALaterDayGrantsEveryTile) {
    Settings::global().set("networkUnreachable", true);
    DriverOptions o;
    o.dataDir = dir / "data";
    o.today = Date::parse("2026-04-10");
    driver = std::make_unique<Driver>(o);
    data::prefs::firstStartGame.set(true);
    data::prefs::rewardPromoDay.set(99);
    driver->scene("StartScene");
    ASSERT_TRUE(waitForStartup());
    driver->advance(0.5);
    ASSERT_TRUE(driver->visible("CanvasPanels/RateRewardPanel/Body/Rate"));
    EXPECT_EQ(data::prefs::rewardPromoDay.get(), 100);
    driver->tap("CanvasPanels/RateRewardPanel/Body/Rate");
    driver->advance(0.5);
    EXPECT_EQ(data::fixture::clubBalanceIn(dir / "data"), 10000);
    EXPECT_TRUE(data::prefs::rewardPromoDone.get());
    data::dbAccess db(dir / "data");
    db.OpenDB(data::savedDb);
    auto packs = db.selectAllMySavedPacks();
    db.CloseDB();
    EXPECT_EQ(packs.size(), 2u); // packs 5 and 20
}

// The new player's whole first start against the update folder the build
// makes (the one scripts/run serves): the update is installed, the club name
// asked, 20000 coins shown and the daily reward taken.
TEST_F(StartScene, NewPlayerTakesTheShippedUpdate) {
    fs::path update = paths::packaged().parent_path() / "update";
    if (!fs::exists(update / "qalvo20Version.txt"))
        GTEST_SKIP() << "no update folder in this build";
    UpdateServer server;
    for (const char* f : {"qalvo20Version.txt", "players20.db", "info20.db"})
        server.serve(f, fileText(update / f));
    Settings::global().set("updateServer", server.address());
    Driver& d = start();
    EXPECT_EQ(data::prefs::lastDbUpdate.get(), "41");
    EXPECT_EQ(fileText(dir / "data" / "players20.db"), fileText(update / "players20.db"));
    EXPECT_EQ(d.text("TopBar/Coins"), "20,000 ");
    d.type("CanvasPanels/ClubNameFirstPlayPanel/Body/Input", "Night Owls");
    d.tap("CanvasPanels/ClubNameFirstPlayPanel/Body/Ok");
    d.advance(0.5);
    d.tap("Progress/DailyReward");
    d.advance(0.5);
    d.tap("CanvasPanels/DailyRewardPanel/Body/Collect");
    d.advance(0.5);
    EXPECT_EQ(d.text("TopBar/Coins"), "21,000 ");
    EXPECT_EQ(d.text("TopBar/ClubName"), "Night Owls");
}

TEST_F(StartScene, DownloadRunsAndAFailedVersionRequestOnlyLogs) {
    {
        UpdateServer server;
        server.serve("qalvo20Version.txt", "45:40");
        server.serve("players20.db", fileText(dir / "update" / "players20.db"));
        server.serve("info20.db", fileText(dir / "update" / "info20.db"));
        Settings::global().set("updateServer", server.address());
        start();
        EXPECT_EQ(data::prefs::lastDbUpdate.get(), "45");
        EXPECT_EQ(fileText(dir / "data" / "info20.db"), fileText(dir / "update" / "info20.db"));
    }
    driver.reset();
    UpdateServer failing;
    failing.serve("qalvo20Version.txt", "oops", 500);
    Settings::global().set("updateServer", failing.address());
    start();
    EXPECT_TRUE(logHas("version check failed"));
    EXPECT_EQ(data::prefs::lastDbUpdate.get(), "45"); // nothing else changed
}

TEST_F(StartScene, TruncatedDownloadKeepsThePackagedCatalogue) {
    UpdateServer server;
    std::string info = fileText(dir / "update" / "info20.db");
    server.serve("qalvo20Version.txt", "45:40");
    server.serve("players20.db", fileText(dir / "update" / "players20.db"));
    server.serve("info20.db", info.substr(0, info.size() / 3));
    Settings::global().set("updateServer", server.address());
    start();
    EXPECT_TRUE(logHas("download info20.db refused"));
    EXPECT_NE(fileText(dir / "data" / "info20.db"), info.substr(0, info.size() / 3));
    EXPECT_NE(data::prefs::lastDbUpdate.get(), "45"); // tried again next start
    EXPECT_EQ(driver->text("TopBar/Coins"), "20,000 ");
}

TEST_F(StartScene, CloudSaveRestoresAndACorruptBlobIsRefused) {
    Settings::global().set("networkUnreachable", true);
    Driver& d = start();
    d.type("CanvasPanels/ClubNameFirstPlayPanel/Body/Input", "Owls");
    d.tap("CanvasPanels/ClubNameFirstPlayPanel/Body/Ok");
    d.advance(0.5);
    controller()->saveLoadGameClick();
    d.advance(0.5);
    EXPECT_EQ(d.alerts().back(),
              "Alert | The data of saved game 'qalvo20save' was updated successfully.");

    std::string saved = fileText(dir / "data" / "saved20.db");
    data::fixture::setClubBalance(dir / "data", 5);
    controller()->ReadSavedGame();
    d.advance(1.0);
    EXPECT_EQ(data::fixture::clubBalanceIn(dir / "data"), 20000);
    EXPECT_TRUE(fs::exists(dir / "data" / "saved20.db.bak"));
    EXPECT_EQ(fileText(dir / "data" / "saved20.db"), saved);

    auto& services = dynamic_cast<MemoryGameServices&>(GameServices::global());
    std::string junk = R"({"coins":99,"database":[1,2,3]})";
    services.saves()["qalvo20save"] = Blob(junk.begin(), junk.end());
    d.advance(0.5);
    controller()->ReadSavedGame();
    d.advance(1.0);
    EXPECT_EQ(d.alerts().back(), "Alert | Saved game 'qalvo20save' has no data!");
    EXPECT_EQ(data::fixture::clubBalanceIn(dir / "data"), 20000);
    EXPECT_EQ(fileText(dir / "data" / "saved20.db"), saved);
    // The refused restore leaves the button usable for a later save.
    EXPECT_TRUE(d.view("CanvasPanels/SaveLoadPanel/Body/Restore").require<Button>().interactable());

    // A save of the last version: its club file has no balance, the blob's
    // "coins" field has it.
    {
        fs::path old = dir / "old.db";
        data::createDatabase(old, data::savedDb);
        data::Connection c(old);
        c.exec("DROP TABLE club");
        c.exec("DROP TABLE ledger");
        c.exec("INSERT INTO savedMyPacks (ID, COUNT) VALUES (5, 3)");
    }
    start::CloudSaveData legacy;
    legacy.coins = 12345;
    std::string bytes = fileText(dir / "old.db");
    legacy.database.assign(bytes.begin(), bytes.end());
    services.saves()["qalvo20save"] = start::encodeCloudSave(legacy);
    controller()->ReadSavedGame();
    d.advance(1.0);
    EXPECT_EQ(data::fixture::clubBalanceIn(dir / "data"), 12345);
    data::Connection restored(dir / "data" / "saved20.db");
    EXPECT_TRUE(data::checkLedger(restored).ok());
    EXPECT_TRUE(data::clubStarted(restored));
}
