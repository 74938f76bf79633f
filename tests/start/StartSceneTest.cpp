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
#include "platform/text/NumberFormat.h"
#include "start/CloudSave.h"
#include "start/CloudSaveFlow.h"
#include "start/startSceneButtonController.h"

#include "platform/core/Journal.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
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

// The newer catalogue the build makes beside the packaged folder.
fs::path shippedUpdate() {
    return paths::packaged().parent_path() / "update";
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
    ~UpdateServer() { stop(); }
    void serve(const std::string& file, std::string body, int status = 200) {
        server_.Get("/qalvo20packopener/" + file,
                    [body, status](const httplib::Request&, httplib::Response& res) {
                        res.status = status;
                        res.set_content(body, "application/octet-stream");
                    });
    }
    void redirect(const std::string& file, const std::string& target) {
        server_.Get("/qalvo20packopener/" + file,
                    [target](const httplib::Request&, httplib::Response& res) {
                        res.set_redirect(target);
                    });
    }
    // A file that trickles in a byte every 50 ms and would take minutes.
    void drip(const std::string& file) {
        server_.Get("/qalvo20packopener/" + file, [this](const httplib::Request&,
                                                         httplib::Response& res) {
            res.set_content_provider(
                4000, "application/octet-stream",
                [this](std::size_t, std::size_t, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    return !stopping_ && sink.write("x", 1);
                });
        });
    }
    void stop() {
        stopping_ = true;
        server_.stop();
        if (thread_.joinable())
            thread_.join();
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

class StartScene : public ::testing::Test {
protected:
    void SetUp() override {
        app::registerControllers();
        dir =
            fs::temp_directory_path() / ("tavrin-start-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir / "data");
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
    // start() and then the update check with any download it started.
    Driver& startAndUpdate() {
        start();
        if (driver->visible("CanvasPanels/ClubNameFirstPlayPanel/Body/Ok")) {
            driver->type("CanvasPanels/ClubNameFirstPlayPanel/Body/Input", "Owls");
            driver->tap("CanvasPanels/ClubNameFirstPlayPanel/Body/Ok");
        }
        EXPECT_TRUE(waitFor([this] { return controller()->updateDone(); }));
        driver->advance(0.5);
        return *driver;
    }
    // Frames until the start-up task has ended. Downloads move in real time
    // while the driver's clock runs as fast as frames can be made, so each
    // frame also lets a millisecond pass; the bound is in real time (the
    // transfers' own time-outs are too).
    bool waitForStartup() {
        return waitFor([this] { return controller() && controller()->startupDone(); });
    }
    // An offline start of a club named "Night Owls" with the settings panel open.
    bool openSettingsOfNightOwls(std::optional<Date> today) {
        Settings::global().set("networkUnreachable", true);
        DriverOptions o;
        o.dataDir = dir / "data";
        if (today) {
            o.today = today;
        }
        driver = std::make_unique<Driver>(o);
        data::prefs::firstStartGame.set(true);
        data::prefs::clubName.set("Night Owls");
        driver->scene("StartScene");
        if (!waitForStartup()) {
            return false;
        }
        driver->tap("TopBar/Settings");
        driver->advance(0.5);
        return true;
    }
    bool waitFor(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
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

// Closed at the name panel of the first start: the club keeps its start
// balance, and the next start asks for the name again (once named, never).
TEST_F(StartScene, AClubLeftUnnamedIsAskedAgain) {
    Settings::global().set("networkUnreachable", true);
    start();
    ASSERT_TRUE(driver->visible("CanvasPanels/ClubNameFirstPlayPanel/Body/Ok"));
    start();
    EXPECT_TRUE(driver->visible("CanvasPanels/ClubNameFirstPlayPanel/Body/Ok"));
    EXPECT_EQ(driver->text("TopBar/Coins"), "20,000 ") << "started once, paid once";
    driver->type("CanvasPanels/ClubNameFirstPlayPanel/Body/Input", "Owls");
    driver->tap("CanvasPanels/ClubNameFirstPlayPanel/Body/Ok");
    driver->advance(0.5);
    start();
    EXPECT_FALSE(driver->visible("CanvasPanels/ClubNameFirstPlayPanel/Body/Ok"));
}

// A club file that is no database is set aside and a new club started, and
// the player is told so in an alert, the file's new name in it.
TEST_F(StartScene, AnUnreadableClubIsSetAsideAndThePlayerIsTold) {
    Settings::global().set("networkUnreachable", true);
    {
        std::ofstream out(dir / "data" / "saved20.db", std::ios::binary);
        out << std::string(4096, 'x');
    }
    Driver& d = start();
    bool told = false;
    for (const auto& a : d.alerts())
        told = told || a.rfind("Alert | Your club could not be read, so a new club was started.", 0) == 0;
    EXPECT_TRUE(told) << (d.alerts().empty() ? "no alert" : d.alerts().back());
    EXPECT_TRUE(d.visible("CanvasPanels/ClubNameFirstPlayPanel/Body/Ok")) << "a new club";
}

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

    // The daily reward: day 1 of the cycle, granted at the tap that opens
    // it (a game closed while the panel shows keeps it).
    d.tap("Progress/DailyReward");
    EXPECT_EQ(data::fixture::clubBalanceIn(dir / "data"), 21000);
    d.advance(0.5);
    d.tap("CanvasPanels/DailyRewardPanel/Body/Collect");
    d.advance(0.5);
    EXPECT_EQ(data::fixture::clubBalanceIn(dir / "data"), 21000);
    EXPECT_EQ(data::prefs::currentGiftDay.get(), 1);
    d.tap("Progress/DailyReward");
    EXPECT_EQ(data::fixture::clubBalanceIn(dir / "data"), 21000);
    EXPECT_EQ(d.alerts().back(), "Alert | Come back tomorrow");
    // Killed after the grant, before the day was noted in the preferences:
    // the club's mark still says it was taken today.
    data::prefs::giftDate.set("");
    data::prefs::giftDay.set(-1);
    d.tap("Progress/DailyReward");
    EXPECT_EQ(data::fixture::clubBalanceIn(dir / "data"), 21000);
    EXPECT_EQ(d.alerts().back(), "Alert | Come back tomorrow");

    // The rating offer waits for another day; a scene not in the build is
    // "coming soon"; the store opens.
    EXPECT_FALSE(d.visible("CanvasPanels/RateRewardPanel/Body"));
    const std::string tradeScene = controller()->tradeSceneName;
    controller()->tradeSceneName = "NotInThisBuild";
    controller()->TradeClick();
    d.frame();
    EXPECT_EQ(d.alerts().back(), "Alert | COMING SOON!\nCheck future updates!");
    controller()->tradeSceneName = tradeScene;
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
    ASSERT_TRUE(openSettingsOfNightOwls(Date::parse("2026-04-10")));
    Driver& d = *driver;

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
    EXPECT_TRUE(journal::texts("toast").empty()) << "confirmed when the panel closes";
    d.tap("CanvasPanels/DailyRewardPanel/Body/Collect");
    d.advance(0.5);
    ASSERT_EQ(journal::texts("toast").size(), 1u);
    EXPECT_EQ(journal::texts("toast").back(), "<color=#FFDB57>+1,000 <sprite=0></color>");
    auto giftAlpha = [&] { return d.view("Progress/DailyReward/Gift").require<Picture>().color().a; };
    EXPECT_NEAR(giftAlpha(), 128.f / 255.f, 0.01f);
    d.scene("StartScene");
    ASSERT_TRUE(waitForStartup());
    d.advance(0.5);
    EXPECT_NEAR(giftAlpha(), 128.f / 255.f, 0.01f) << "still taken after the scene comes back";
}

// A club name holding markup characters is shown as typed: in the field
// while it is typed (caret after it) and in the top bar once it is set.
TEST_F(StartScene, AClubNameWithMarkupShowsAsTyped) {
    ASSERT_TRUE(openSettingsOfNightOwls(std::nullopt));
    Driver& d = *driver;
    d.tap("CanvasPanels/SettingsPanel/Body/ClubName");
    d.advance(0.5);
    const std::string field = "CanvasPanels/ClubNamePanel/Body/Input";
    const std::string name = "<b>Owls</b> <size=9>";
    d.tap(field);
    auto& input = d.view(field).require<TextInput>();
    input.setText("");
    d.engine().typeText(name);
    d.frame();
    EXPECT_EQ(d.text(field + "/Text"), name + "|");
    d.pressReturn();
    d.advance(0.5);
    EXPECT_EQ(data::prefs::clubName.get(), name);
    EXPECT_EQ(d.text(field + "/Text"), name);
    EXPECT_EQ(d.text("TopBar/ClubName"), name);
}

TEST_F(StartScene, TheBackKeyClosesThePanelThenAsksWhetherToQuit) {
    ASSERT_TRUE(openSettingsOfNightOwls(std::nullopt));
    Driver& d = *driver;
    ASSERT_TRUE(d.visible("CanvasPanels/SettingsPanel"));
    d.back();
    d.advance(0.5);
    EXPECT_FALSE(d.visible("CanvasPanels/SettingsPanel")) << "the panel first";
    EXPECT_TRUE(journal::texts("question").empty());
    d.back();
    d.advance(0.5);
    ASSERT_EQ(journal::texts("question").size(), 1u);
    EXPECT_EQ(journal::texts("question")[0], Texts::global().get("quit title") + " | " + Texts::global().get("quit game"));
    d.back(); // the back key on the question is STAY
    d.advance(0.5);
    EXPECT_FALSE(d.engine().quitRequested());
    EXPECT_FALSE(d.visible("CanvasPanels/QuestionPanel"));
    d.back();
    d.advance(0.5);
    d.tap("CanvasPanels/QuestionPanel/Go");
    d.advance(0.5);
    EXPECT_TRUE(d.engine().quitRequested());
}

TEST_F(StartScene, RatePromotionOnALaterDayGrantsEveryTile) {
    Settings::global().set("networkUnreachable", true);
    DriverOptions o;
    o.dataDir = dir / "data";
    o.today = Date::parse("2026-04-10");
    driver = std::make_unique<Driver>(o);
    data::prefs::firstStartGame.set(true);
    // Last offered a year ago on the same day of the year.
    data::prefs::rewardPromoDate.set("2025-04-10");
    data::prefs::rewardPromoDay.set(100);
    driver->scene("StartScene");
    ASSERT_TRUE(waitForStartup());
    driver->advance(0.5);
    ASSERT_TRUE(driver->visible("CanvasPanels/RateRewardPanel/Body/Rate"));
    EXPECT_EQ(data::prefs::rewardPromoDate.get(), "2026-04-10");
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
// makes (the one scripts/run serves): the club name is asked first, then the
// update is installed, 20000 coins shown and the daily reward taken.
TEST_F(StartScene, NewPlayerTakesTheShippedUpdate) {
    if (!fs::exists(shippedUpdate() / "qalvo20Version.txt"))
        GTEST_SKIP() << "no update folder in this build";
    UpdateServer server;
    for (const char* f : {"qalvo20Version.txt", "players20.db", "info20.db"})
        server.serve(f, fileText(shippedUpdate() / f));
    Settings::global().set("updateServer", server.address());
    Driver& d = start();
    EXPECT_FALSE(d.visible("CanvasPanels/UpdatePanel/Body")) << "the club name comes first";
    d.type("CanvasPanels/ClubNameFirstPlayPanel/Body/Input", "Night Owls");
    d.tap("CanvasPanels/ClubNameFirstPlayPanel/Body/Ok");
    ASSERT_TRUE(waitFor([this] { return controller()->updateDone(); }));
    d.advance(0.5);
    EXPECT_EQ(data::prefs::lastDbUpdate.get(), "41");
    EXPECT_EQ(fileText(dir / "data" / "players20.db"), fileText(shippedUpdate() / "players20.db"));
    EXPECT_EQ(d.text("TopBar/Coins"), "20,000 ");
    d.tap("Progress/DailyReward");
    d.advance(0.5);
    d.tap("CanvasPanels/DailyRewardPanel/Body/Collect");
    d.advance(1.0); // the balance counts up
    EXPECT_EQ(d.text("TopBar/Coins"), "21,000 ");
    EXPECT_EQ(d.text("TopBar/ClubName"), "Night Owls");
}

TEST_F(StartScene, DownloadRunsAndAFailedVersionRequestOnlyLogs) {
    if (!fs::exists(shippedUpdate() / "players20.db"))
        GTEST_SKIP() << "no update folder in this build";
    {
        UpdateServer server;
        server.serve("qalvo20Version.txt", "45:40");
        server.serve("players20.db", fileText(shippedUpdate() / "players20.db"));
        server.serve("info20.db", fileText(shippedUpdate() / "info20.db"));
        Settings::global().set("updateServer", server.address());
        startAndUpdate();
        EXPECT_EQ(data::prefs::lastDbUpdate.get(), "45");
        EXPECT_EQ(fileText(dir / "data" / "info20.db"), fileText(shippedUpdate() / "info20.db"));
    }
    driver.reset();
    UpdateServer failing;
    failing.serve("qalvo20Version.txt", "oops", 500);
    Settings::global().set("updateServer", failing.address());
    startAndUpdate();
    EXPECT_TRUE(logHas("version check failed"));
    EXPECT_EQ(data::prefs::lastDbUpdate.get(), "45"); // nothing else changed
}

// Whatever the update server answers, nothing is installed unless both files
// arrive whole and pass every check; the packaged catalogue stays, its version
// is kept (so the next start tries again) and the game plays on.
TEST_F(StartScene, DownloadsThatMustNotInstall) {
    if (!fs::exists(shippedUpdate() / "players20.db"))
        GTEST_SKIP() << "no update folder in this build";
    const std::string players = fileText(shippedUpdate() / "players20.db");
    const std::string info = fileText(shippedUpdate() / "info20.db");
    auto tampered = [&](const std::string& statement) {
        fs::path f = dir / "tampered.db";
        fs::copy_file(shippedUpdate() / "info20.db", f, fs::copy_options::overwrite_existing);
        sqlite3* db = nullptr;
        sqlite3_open(f.c_str(), &db);
        sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return fileText(f);
    };
    const struct {
        const char* what;
        std::string version;
        std::function<void(UpdateServer&)> files;
        const char* logged;
    } cases[] = {
        {"info20.db cut short", "45:40",
         [&](UpdateServer& s) {
             s.serve("players20.db", players);
             s.serve("info20.db", info.substr(0, info.size() / 3));
         },
         "download refused"},
        {"a negative pack price", "45:40",
         [&](UpdateServer& s) {
             s.serve("players20.db", players);
             s.serve("info20.db", tampered("UPDATE packs SET price = -1000000000000 WHERE Id = 2"));
         },
         "download refused"},
        {"players20.db redirected to another host", "45:40",
         [&](UpdateServer& s) {
             s.redirect("players20.db", "http://localhost:9/qalvo20packopener/players20.db");
             s.serve("info20.db", info);
         },
         "redirect to another host refused"},
        {"players20.db answered with a redirect status and a body", "45:40",
         [&](UpdateServer& s) {
             s.serve("players20.db", players, 302);
             s.serve("info20.db", info);
         },
         "download players20.db failed"},
        {"a version that would block every later update", "2147483647:0",
         [&](UpdateServer& s) {
             s.serve("players20.db", players);
             s.serve("info20.db", info);
         },
         "out-of-range version file"},
    };
    const std::string packagedPlayers = fileText(paths::packaged() / "players20.db");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        driver.reset();
        fs::remove_all(dir / "data");
        fs::create_directories(dir / "data");
        journal::clear();
        UpdateServer server;
        server.serve("qalvo20Version.txt", c.version);
        c.files(server);
        Settings::global().set("updateServer", server.address());
        startAndUpdate();
        EXPECT_TRUE(logHas(c.logged));
        EXPECT_EQ(fileText(dir / "data" / "players20.db"), packagedPlayers);
        EXPECT_EQ(data::prefs::lastDbUpdate.get(), "40");
        EXPECT_FALSE(fs::exists(dir / "data" / "catalogue-new"));
        EXPECT_EQ(driver->text("TopBar/Coins"), "20,000 ");
    }
}

// A download that trickles in holds neither the start-up nor the menu: the
// player closes the progress panel and plays; leaving the start scene drops
// the download, which the next start tries again.
TEST_F(StartScene, SlowDownloadKeepsTheMenuUsable) {
    UpdateServer server;
    server.serve("qalvo20Version.txt", "45:40");
    server.drip("players20.db");
    Settings::global().set("updateServer", server.address());
    Driver& d = start();
    d.type("CanvasPanels/ClubNameFirstPlayPanel/Body/Input", "Owls");
    d.tap("CanvasPanels/ClubNameFirstPlayPanel/Body/Ok");
    ASSERT_TRUE(waitFor([&] { return d.visible("CanvasPanels/UpdatePanel/Body/Offline"); }));
    d.advance(0.5);
    d.tap("CanvasPanels/UpdatePanel/Body/Offline");
    d.advance(0.5);
    EXPECT_FALSE(controller()->updateDone()) << "the download goes on behind the menu";
    d.tap("Menu/Pages/Home/SavedPacks");
    EXPECT_EQ(d.alerts().back(), "Alert | No saved packs!");
    d.tap("Menu/Pages/Home/MainPack");
    d.frame();
    EXPECT_EQ(journal::texts("scene").back(), "PackSelection");
    d.advance(0.5);
    EXPECT_EQ(data::prefs::lastDbUpdate.get(), "40");
    EXPECT_EQ(fileText(dir / "data" / "players20.db"),
              fileText(paths::packaged() / "players20.db"));
    server.stop();
}

// A club file that cannot be read is kept under a dated name, a new club
// starts, and the player is told where the old file went.
TEST_F(StartScene, ADamagedClubIsMovedAsideAndThePlayerTold) {
    Settings::global().set("networkUnreachable", true);
    {
        std::ofstream out(dir / "data" / "saved20.db", std::ios::binary);
        out << "this was a club once";
    }
    Driver& d = start();
    std::string aside;
    for (const auto& e : fs::directory_iterator(dir / "data"))
        if (e.path().filename().string().rfind("saved20.db.damaged-", 0) == 0)
            aside = e.path().filename().string();
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(fileText(dir / "data" / aside), "this was a club once");
    bool told = false;
    for (const auto& a : d.alerts())
        told = told || (a.find("could not be read") != std::string::npos &&
                        a.find(aside) != std::string::npos);
    EXPECT_TRUE(told);
    EXPECT_EQ(d.text("TopBar/Coins"), "20,000 ") << "a new club";
}

// The cloud save in the player's words; a restore asks first, naming the
// copy's date and balance, and replaces nothing until the player says so
// (the club it replaces stays beside it as saved20.db.bak); a copy that is
// no club is refused and changes nothing; a copy of the last version takes
// its balance from the blob.
TEST_F(StartScene, CloudRestoreAsksWithTheCopysDateAndBalanceBeforeReplacingTheClub) {
    Settings::global().set("networkUnreachable", true);
    Driver& d = start();
    d.type("CanvasPanels/ClubNameFirstPlayPanel/Body/Input", "Owls");
    d.tap("CanvasPanels/ClubNameFirstPlayPanel/Body/Ok");
    d.advance(0.5);
    controller()->saveLoadGameClick();
    d.advance(0.5);
    EXPECT_EQ(d.alerts().back(), "Alert | Your club was saved to the cloud.");

    std::string saved = fileText(dir / "data" / "saved20.db");
    std::string startedAt;
    {
        data::Connection club(dir / "data" / "saved20.db");
        startedAt = data::recentMovements(club, 1).at(0).at;
    }
    data::fixture::setClubBalance(dir / "data", 5);
    const std::string spent = fileText(dir / "data" / "saved20.db");
    auto restoreAndAnswer = [&](const char* answer) {
        controller()->ReadSavedGame();
        d.advance(0.5);
        if (!d.visible("CanvasPanels/QuestionPanel/Go"))
            return std::string();
        const std::string asked = journal::texts("question").back();
        d.tap(std::string("CanvasPanels/QuestionPanel/") + answer);
        d.advance(1.0);
        return asked;
    };
    // Kept: nothing replaced, and the restore can be tried again.
    const std::string asked = restoreAndAnswer("Keep");
    EXPECT_EQ(asked, "RESTORE CLUB | Replace your club with the cloud copy saved on " + formatStoredDateTime(startedAt) +
                         ", with 20,000 <sprite=0>?\nYour club as it is now is kept as a backup.");
    EXPECT_EQ(fileText(dir / "data" / "saved20.db"), spent);
    EXPECT_FALSE(fs::exists(dir / "data" / "saved20.db.bak"));
    EXPECT_TRUE(d.view("CanvasPanels/SaveLoadPanel/Body/Restore").require<Button>().interactable());
    // Restored: the copy in place, the club it replaced kept beside it.
    EXPECT_FALSE(restoreAndAnswer("Go").empty());
    EXPECT_EQ(data::fixture::clubBalanceIn(dir / "data"), 20000);
    EXPECT_EQ(fileText(dir / "data" / "saved20.db.bak"), spent);
    EXPECT_EQ(fileText(dir / "data" / "saved20.db"), saved);
    EXPECT_FALSE(fs::exists(dir / "data" / "saved20.db.cloud"));

    auto& services = dynamic_cast<MemoryGameServices&>(GameServices::global());
    std::string junk = R"({"coins":99,"database":[1,2,3]})";
    services.saves()["qalvo20save"] = Blob(junk.begin(), junk.end());
    d.advance(0.5);
    EXPECT_EQ(restoreAndAnswer("Go"), "");
    EXPECT_EQ(d.alerts().back(),
              "Alert | The cloud save holds no club that can be restored. Your club was not changed.");
    EXPECT_EQ(data::fixture::clubBalanceIn(dir / "data"), 20000);
    EXPECT_EQ(fileText(dir / "data" / "saved20.db"), saved);
    // The refused restore leaves the button usable for a later save.
    EXPECT_TRUE(d.view("CanvasPanels/SaveLoadPanel/Body/Restore").require<Button>().interactable());
    for (const auto& a : d.alerts())
        EXPECT_EQ(a.find("qalvo20save"), std::string::npos) << a;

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
    EXPECT_EQ(restoreAndAnswer("Go"),
              "RESTORE CLUB | Replace your club with the cloud copy, with 12,345 <sprite=0>?\nYour club as it is now is kept as a "
              "backup.");
    EXPECT_EQ(data::fixture::clubBalanceIn(dir / "data"), 12345);
    data::Connection restored(dir / "data" / "saved20.db");
    EXPECT_TRUE(data::checkLedger(restored).ok());
    EXPECT_TRUE(data::clubStarted(restored));
}

// The duel tile's entry check: the fee its layout names (20,000, what the
// duel charges) against the club's coins, before the duel screen opens.
TEST_F(StartScene, TheDuelTileChecksTheDuelsFee) {
    Driver& d = start();
    d.type("CanvasPanels/ClubNameFirstPlayPanel/Body/Input", "Owls");
    d.tap("CanvasPanels/ClubNameFirstPlayPanel/Body/Ok");
    d.advance(0.5);
    EXPECT_EQ(d.text("Menu/Pages/Online/Duel/Fee"), "20,000 ");
    // The tile goes by the name the duel screen shows in its title.
    EXPECT_EQ(d.text("Menu/Pages/Online/Duel/Label"), Texts::global().get("duel title"));
    dynamic_cast<MemoryGameServices&>(GameServices::global()).setSignedIn(true);
    data::fixture::setClubBalance(dir / "data", 19999);
    controller()->playerChooserModeClick();
    d.advance(0.2);
    ASSERT_FALSE(d.alerts().empty());
    // It says what the duel costs and what the club has.
    EXPECT_EQ(d.alerts().back(), "Alert | The duel costs 20,000 coins to enter; your club has 19,999.");
}

// The trading tile opens the trading screen.
TEST_F(StartScene, TheTradingTileOpensTheTradingScreen) {
    Driver& d = start();
    d.type("CanvasPanels/ClubNameFirstPlayPanel/Body/Input", "Owls");
    d.tap("CanvasPanels/ClubNameFirstPlayPanel/Body/Ok");
    d.advance(0.5);
    const auto before = d.alerts().size();
    controller()->TradeClick();
    d.advance(0.5);
    EXPECT_EQ(d.engine().scenes().currentName(), "Trading");
    EXPECT_EQ(d.alerts().size(), before) << "no coming soon";
}

// The settings panel's room server: opened with the current address; a bad
// host or port is refused with what is wrong and nothing is written; a good
// one is saved into settings.json beside the keys already there and used by
// the next connection.
TEST_F(StartScene, TheRoomServerIsCheckedWhenEnteredAndSavedBesideTheOtherSettings) {
    const fs::path file = dir / "data" / "settings.json";
    std::ofstream(file) << R"({"roomAppKey": "k123", "imageServer": "http://faces:1"})";
    ASSERT_TRUE(openSettingsOfNightOwls(std::nullopt));
    Driver& d = *driver;
    const std::string panel = "CanvasPanels/ServerPanel/Body/";
    d.tap("CanvasPanels/SettingsPanel/Body/Server");
    d.advance(0.5);
    ASSERT_TRUE(d.visible(panel + "Save"));
    EXPECT_EQ(d.text(panel + "Host"), "127.0.0.1");
    EXPECT_EQ(d.text(panel + "Port"), "7350");
    auto& host = d.view(panel + "Host").require<TextInput>();
    auto& port = d.view(panel + "Port").require<TextInput>();

    const std::string before = fileText(file);
    struct Refused {
        const char* host;
        const char* port;
        const char* problem;
    } refused[] = {{"ws://friends.example.org", "7350", "server bad host"},
                   {"friends.example.org", "99999", "server bad port"}};
    for (const auto& r : refused) {
        host.setText(r.host);
        port.setText(r.port);
        d.tap(panel + "Save");
        d.advance(0.2);
        EXPECT_EQ(d.text(panel + "Status"), Texts::global().get(r.problem)) << r.host;
        EXPECT_EQ(fileText(file), before) << "nothing written for " << r.host;
    }

    host.setText("friends.example.org");
    port.setText("7351");
    d.tap(panel + "Save");
    d.advance(0.2);
    EXPECT_EQ(d.text(panel + "Status"), Texts::global().get("server saved"));
    const auto saved = nlohmann::json::parse(fileText(file));
    EXPECT_EQ(saved.value("roomServer", ""), "ws://friends.example.org:7351");
    EXPECT_EQ(saved.value("roomAppKey", ""), "k123");
    EXPECT_EQ(saved.value("imageServer", ""), "http://faces:1");
    EXPECT_EQ(Settings::global().getString("roomServer", ""), "ws://friends.example.org:7351");

    // A settings file that is not a JSON object is not replaced.
    std::ofstream(file, std::ios::trunc) << "[1, 2]";
    d.tap(panel + "Save");
    d.advance(0.2);
    EXPECT_EQ(d.text(panel + "Status"), Texts::global().get("server not saved"));
    EXPECT_EQ(fileText(file), "[1, 2]");
}

// What the restore question says about a copy, by the kind of copy: the
// game services' time of the save when they give one, else the copy's
// newest ledger row; the copy's own balance, or the blob's for a copy of
// the last version; a copy that is no club file is refused.
TEST(CloudCopy, DateAndBalanceByTheKindOfCopy) {
    const fs::path dir = fs::temp_directory_path() / ("tavrin-copy-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    auto bytesOf = [&](const std::function<void(data::Connection&)>& make) {
        const fs::path file = dir / "copy.db";
        fs::remove(file);
        data::createDatabase(file, data::savedDb);
        {
            data::Connection c(file);
            make(c);
        }
        std::string bytes = fileText(file);
        fs::remove(file);
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    start::CloudSaveData club{5, bytesOf([](data::Connection& c) { data::startClub(c, 777); })};
    start::CloudSaveData legacy{12345, bytesOf([](data::Connection& c) {
                                    c.exec("DROP TABLE club");
                                    c.exec("DROP TABLE ledger");
                                })};
    start::CloudSaveData junk{99, {1, 2, 3}};

    const start::CloudCopy dated = start::describeCloudCopy(club, 1'780'000'000'000, dir);
    EXPECT_TRUE(dated.problem.empty());
    EXPECT_EQ(dated.coins, 777);
    EXPECT_EQ(dated.savedAt.substr(0, 4), "2026"); // the services' time, not the ledger's
    const start::CloudCopy fromLedger = start::describeCloudCopy(club, 0, dir);
    EXPECT_EQ(fromLedger.coins, 777);
    EXPECT_EQ(fromLedger.savedAt.size(), 19u) << fromLedger.savedAt; // "YYYY-MM-DD HH:MM:SS"
    EXPECT_NE(fromLedger.savedAt, dated.savedAt);
    const start::CloudCopy old = start::describeCloudCopy(legacy, 0, dir);
    EXPECT_TRUE(old.problem.empty()) << old.problem;
    EXPECT_EQ(old.coins, 12345);
    EXPECT_EQ(old.savedAt, "");
    EXPECT_FALSE(start::describeCloudCopy(junk, 0, dir).problem.empty());
    EXPECT_TRUE(fs::is_empty(dir)) << "the scratch file is removed";
    fs::remove_all(dir);
}
