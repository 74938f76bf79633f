// Every service reached through its process-wide interface after the
// headless and desktop installs, as the game and the driver reach them.
#include "platform/core/Journal.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"
#include "platform/services/Browser.h"
#include "platform/services/Preferences.h"
#include "platform/services/ServiceSetup.h"
#include "platform/view/View.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace tavrin {
namespace {
namespace fs = std::filesystem;

// Installs a whole set of services, calls them through their global accessors and checks what
// comes out. The fixture gives each test its own folder, named from the process id and the test
// name, and points the process-wide paths and settings at it before the install. Requests to the
// services are finished by polling, so a test makes its calls, polls, and then looks at the
// results. Headless forms are checked through journals and the handles returned by the install,
// desktop forms through their view trees and the files they leave. The installs replace
// process-wide objects, so each test installs its own set before using one.
class ServiceSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::setEcho(false);
        dir_ = fs::temp_directory_path() /
               ("tavrin-setup-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "data");
        paths::setData(dir_ / "data");
        Settings::global().set("cloudFolder", (dir_ / "cloud").string());
        Settings::global().set("userName", "Ada");
    }
    void TearDown() override {
        // Replaces the installed preferences before the folder goes, so the process-wide object is
        // no longer one that keeps its files there.
        Preferences::install(std::make_shared<MemoryPreferences>());
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(ServiceSetupTest, HeadlessFormsAnswerThroughTheGlobalInterfaces) {
    std::vector<std::string> journal;
    // The sink captures the local vector by reference, so no alert may be shown through this
    // install once the test has returned.
    auto installed = installHeadlessServices([&](const std::string& l) { journal.push_back(l); });
    EXPECT_TRUE(installed.overlayRoots().empty());

    // Both files are expected straight after this call, with no save or poll in between.
    Preferences::global().setInt("coins", 20000);
    EXPECT_TRUE(fs::exists(dir_ / "data" / "preferences.dat"));
    EXPECT_TRUE(fs::exists(dir_ / "data" / "preferences.key"));

    Alerts::global().show("Alert", "Must be connected to internet!");
    EXPECT_EQ(journal, std::vector<std::string>{"alert: Alert | Must be connected to internet!"});
    EXPECT_TRUE(journal::texts("alert").empty()) << "a driver's own sink replaces the journal";

    EXPECT_EQ(GameServices::global().userName(), "Ada");
    bool written = false;
    // The write is nested because it needs the game handle that the open callback receives. Each
    // half finishes in a poll of its own, which is why two polls follow.
    GameServices::global().openSavedGame("qalvo20save", [&](bool ok, const std::string&,
                                                             const SavedGame& game) {
        // A failed assertion in a lambda leaves only the lambda. The written flag then stays false
        // and is caught again below.
        ASSERT_TRUE(ok);
        GameServices::global().writeSavedGame(game, {1, 2}, [&](bool w, const std::string&) {
            written = w;
        });
    });
    installed.headlessAdverts->setRewardedOutcome(AdvertOutcome::Skipped);
    std::vector<AdvertOutcome> outcomes;
    Adverts::global().addRewardedListener(
        [&](AdvertOutcome o, const std::string&, const std::string&) { outcomes.push_back(o); });
    ASSERT_TRUE(Adverts::global().showRewarded());
    pollServices(0.0); // open completes, its callback starts the write
    pollServices(0.1); // the write completes
    EXPECT_TRUE(written);
    // The handle returned by the install and the global interface reach the same object, so the
    // bytes written above can be read here by name.
    EXPECT_EQ(installed.memoryGameServices->saves().at("qalvo20save"), (Blob{1, 2}));
    EXPECT_EQ(outcomes, std::vector<AdvertOutcome>{AdvertOutcome::Skipped});

    EXPECT_TRUE(Browser::global().open("https://example.org/privacy"));
    EXPECT_EQ(journal::texts("browser"), std::vector<std::string>{"https://example.org/privacy"});
    EXPECT_EQ(journal::texts("advert"), std::vector<std::string>{"rewarded skipped"});
}

TEST_F(ServiceSetupTest, HeadlessAlertsGoToTheJournalByDefault) {
    installHeadlessServices();
    Alerts::global().show("Alert", "first");
    Alerts::global().show("Alert", "second");
    EXPECT_EQ(journal::texts("alert"), std::vector<std::string>{"Alert | first"});
    // The cast holds only after a headless install. Closing the first alert brings up the second,
    // and that is when it gets its journal line.
    static_cast<HeadlessAlerts&>(Alerts::global()).closeCurrent();
    EXPECT_EQ(journal::texts("alert"), (std::vector<std::string>{"Alert | first", "Alert | second"}));
}

// Attached to an overlay parent (the engine's), adverts sit below alerts
// whatever order they were shown in.
TEST_F(ServiceSetupTest, AttachedOverlaysKeepAlertsOnTop) {
    auto overlay = View::create("Overlay");
    overlay->setPivot({0, 0});
    overlay->setSizeDelta({1080, 1920});
    auto installed = installDesktopServices({.overlayParent = overlay.get()});
    EXPECT_TRUE(installed.overlayRoots().empty());
    Alerts::global().show("Alert", "Ad not ready");
    // Adverts take their time from poll, so the clock is set before the show.
    Adverts::global().poll(0);
    ASSERT_TRUE(Adverts::global().showRewarded());
    ASSERT_EQ(overlay->childCount(), 2);
    EXPECT_EQ(overlay->child(1)->name(), "AlertOverlay");
    // The overlay starts at x 0 and is 1080 wide, so a centred button has its middle at 540.
    EXPECT_EQ(overlay->find("AlertOverlay/Dim/Panel/OK")->worldBounds().center().x, 540.f);
    EXPECT_EQ(overlay->get("HouseAdverts/FullScreen").worldBounds().width, 1080.f);

    overlay.reset(); // the engine went first: the services must not touch freed views
    Alerts::global().show("Alert", "late");
    EXPECT_FALSE(Adverts::global().ready(AdvertKind::Rewarded));
    // Replaces the desktop services whose overlay has just been destroyed, so they are not left
    // installed for the next test.
    installHeadlessServices();
}

TEST_F(ServiceSetupTest, DesktopFormsDrawAboveTheSceneAndKeepFiles) {
    // With no overlay parent the services own their views and list them as two roots, in drawing
    // order.
    auto installed = installDesktopServices({.signedOut = true});
    ASSERT_EQ(installed.overlayRoots().size(), 2u);
    EXPECT_EQ(installed.overlayRoots().back(), &installed.alertOverlay->root())
        << "alerts are above adverts";

    EXPECT_FALSE(GameServices::global().signedIn());
    // An empty callback is accepted. The sign-in takes effect at the next poll, not in this call.
    GameServices::global().signIn({});
    pollServices(0.0);
    EXPECT_TRUE(GameServices::global().signedIn());
    GameServices::global().unlockAchievement("Create Squad");
    EXPECT_TRUE(fs::exists(dir_ / "data" / "achievements.json"));

    Alerts::global().show("Alert", "Saved game 'qalvo20save' has no data!");
    EXPECT_TRUE(installed.alertOverlay->root().activeSelf());

    RgbaPicture picture(2, 2);
    std::fill(picture.pixels.begin(), picture.pixels.end(), 255);
    ::setenv("XDG_PICTURES_DIR", (dir_ / "pics").c_str(), 1);
    // Sharing raises an alert of its own. The first is still open and pending counts it too, which
    // makes 2.
    ShareSheet::global().share(picture, "TavrinScreenshot");
    EXPECT_TRUE(fs::exists(dir_ / "pics" / "TavrinScreenshot.png"));
    EXPECT_EQ(installed.alertOverlay->pending(), 2u) << "the player is told where, after the first";
}

} // namespace
} // namespace tavrin
