// The view forms of the alert dialog and the house adverts, driven through
// real hit testing and pointer dispatch.
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/services/AlertOverlay.h"
#include "platform/services/HouseAdverts.h"
#include "platform/view/Controls.h"
#include "platform/view/EventSystem.h"
#include "platform/view/Label.h"
#include "platform/view/Picture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tavrin {
namespace {

// Plays taps through hit testing on a 1080 by 1920 scene and checks the alert and advert views
// laid over it. A button filling the scene counts the taps that reach it, which shows whether an
// overlay blocks or lets them through. Each test lists the scene first and the overlay root after
// it, and the blocking depends on that order. Advert time is moved by hand through poll, so
// countdowns need no real waiting.
struct Screen {
    std::unique_ptr<View> scene = View::create("Scene");
    EventSystem events;
    int sceneTaps = 0;

    Screen() {
        log::setEcho(false);
        // A zero pivot puts the lower left corner at the origin, so tap points can be written
        // directly as scene coordinates.
        scene->setPivot({0, 0});
        scene->setSizeDelta({1080, 1920});
        // A scene button filling the canvas: any tap that gets through hits it.
        View* button = scene->createChild("Everything");
        // Anchors from 0 to 1 with no extra size stretch the button over its parent: 1080 by 1920.
        button->setAnchors({0, 0}, {1, 1});
        button->setSizeDelta({0, 0});
        button->addComponent<Picture>();
        // The handler keeps this object's address, so a Screen must stay where it was built.
        button->addComponent<Button>().onClick().add([this] { ++sceneTaps; });
    }
    void tap(Vec2 p) {
        events.pointerDown(p);
        events.pointerUp(p);
        // Frees the views that the click destroyed, so that child counts and look-ups after the
        // tap no longer find them.
        View::flushDestroyed();
    }
    void tapView(View& v) { tap(v.worldBounds().center()); }
};

TEST(AlertOverlay, BlocksTheSceneAndClosesInOrderWithOk) {
    Screen screen;
    AlertOverlay alerts;
    screen.events.setRoots({screen.scene.get(), &alerts.root()});
    std::vector<std::string> closed;

    screen.tap({540, 960});
    EXPECT_EQ(screen.sceneTaps, 1) << "no alert: the scene gets taps";
    EXPECT_FALSE(alerts.root().activeSelf());

    alerts.show("Alert", "Not enough coins!", [&] { closed.push_back("coins"); });
    alerts.show("Alert", "Disconnected!", [&] { closed.push_back("disconnected"); });
    ASSERT_TRUE(alerts.root().activeSelf());
    EXPECT_EQ(alerts.root().get<Label>("Dim/Panel/Message").text(), "Not enough coins!");
    EXPECT_EQ(alerts.root().get<Label>("Dim/Panel/Title").text(), "Alert");

    // All three points lie on the canvas but away from the OK button: two near opposite corners,
    // one on the centre line.
    for (Vec2 corner : {Vec2{5, 5}, Vec2{1075, 1915}, Vec2{540, 1500}}) {
        screen.tap(corner);
    }
    EXPECT_EQ(screen.sceneTaps, 1) << "taps beneath the alert never reach the scene";
    EXPECT_EQ(alerts.pending(), 2u) << "tapping outside OK does not close it";

    screen.tapView(alerts.root().get("Dim/Panel/OK"));
    EXPECT_EQ(closed, std::vector<std::string>{"coins"});
    EXPECT_EQ(alerts.root().get<Label>("Dim/Panel/Message").text(), "Disconnected!");
    EXPECT_EQ(alerts.root().childCount(), 1) << "the first alert's views are gone";

    // The button is looked up again, because the one tapped before belonged to the first alert and
    // was destroyed with it.
    screen.tapView(alerts.root().get("Dim/Panel/OK"));
    EXPECT_EQ(closed, (std::vector<std::string>{"coins", "disconnected"}));
    EXPECT_FALSE(alerts.root().activeSelf());
    // With the queue empty the root is inactive, so this tap reaches the scene and the count goes
    // from 1 to 2.
    screen.tap({540, 960});
    EXPECT_EQ(screen.sceneTaps, 2);
}

class HouseAdvertsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings are process-wide, so the flag is put in a known state before each test.
        Settings::global().set("advertsOff", false);
        screen_.events.setRoots({screen_.scene.get(), &adverts_.root()});
        adverts_.addRewardedListener([this](AdvertOutcome o, const std::string&,
                                            const std::string&) { outcomes_.push_back(o); });
    }
    // Uses find, which gives null for a missing path, so a test can also check that the panel is
    // gone.
    View* close() { return adverts_.root().find("FullScreen/Panel/Close"); }
    // Call this only while a full-screen advert is up, since the label lives inside its panel.
    std::string countdown() {
        return adverts_.root().get<Label>("FullScreen/Panel/Countdown").text();
    }

    Screen screen_;
    HouseAdverts adverts_;
    std::vector<AdvertOutcome> outcomes_;
};

TEST_F(HouseAdvertsTest, RewardedClosedEarlyIsSkippedAndWatchedToTheEndIsCompleted) {
    // An advert starts at the time last polled, so this one starts at 100.0.
    adverts_.poll(100.0);
    ASSERT_TRUE(adverts_.showRewarded());
    EXPECT_FALSE(adverts_.ready(AdvertKind::Rewarded)) << "one full-screen advert at a time";
    adverts_.poll(101.2);
    // 1.2 of the 5 seconds have passed. The 3.8 left are rounded up to 4.
    EXPECT_EQ(countdown(), "Reward in 4");
    screen_.tap({540, 1800});
    EXPECT_EQ(screen_.sceneTaps, 0) << "the advert covers the scene";
    screen_.tapView(*close());
    EXPECT_EQ(outcomes_, std::vector<AdvertOutcome>{AdvertOutcome::Skipped});
    EXPECT_FALSE(adverts_.fullScreenShowing());

    ASSERT_TRUE(adverts_.showRewarded());
    // The second advert starts at 101.2, the last polled time. Twenty quarter-second steps reach
    // 106.2, exactly 5 seconds later, and that is the last poll below 106.3.
    for (double t = 101.2; t < 106.3; t += 0.25) {
        adverts_.poll(t);
    }
    EXPECT_EQ(outcomes_, (std::vector<AdvertOutcome>{AdvertOutcome::Skipped,
                                                     AdvertOutcome::Completed}));
    EXPECT_EQ(close(), nullptr) << "a finished advert closes itself";
}

TEST_F(HouseAdvertsTest, AnInterstitialClosesOnlyAfterTwoSeconds) {
    int closedCalls = 0;
    adverts_.poll(10.0);
    ASSERT_TRUE(adverts_.showInterstitial([&] { ++closedCalls; }));
    adverts_.poll(11.0);
    EXPECT_EQ(countdown(), "Close in 1");
    // The button is already there after one second, but tapping it does nothing yet.
    screen_.tapView(*close());
    EXPECT_EQ(closedCalls, 0);
    EXPECT_TRUE(adverts_.fullScreenShowing());
    // 12.0 is exactly 2 seconds after the start, so the limit itself already allows closing.
    adverts_.poll(12.0);
    screen_.tapView(*close());
    EXPECT_EQ(closedCalls, 1);
    EXPECT_FALSE(adverts_.fullScreenShowing());
    EXPECT_TRUE(outcomes_.empty()) << "interstitials report no reward";
}

TEST_F(HouseAdvertsTest, TheBannerSitsAtTheBottomAndTheOffSettingStopsEverything) {
    adverts_.showBanner();
    ASSERT_TRUE(adverts_.bannerShowing());
    const Rect bounds = adverts_.root().get("Banner").worldBounds();
    // World y grows upwards, so 0 is the bottom edge.
    EXPECT_FLOAT_EQ(bounds.y, 0.f);
    EXPECT_FLOAT_EQ(bounds.width, 1080.f);
    adverts_.hideBanner();
    // Flushed before the check, so that a view destroyed by hiding is out of the tree.
    View::flushDestroyed();
    EXPECT_FALSE(adverts_.bannerShowing());

    Settings::global().set("advertsOff", true);
    adverts_.showBanner();
    EXPECT_FALSE(adverts_.bannerShowing());
    EXPECT_FALSE(adverts_.showInterstitial());
    EXPECT_FALSE(adverts_.showRewarded());
    // Put back by hand because the setting outlives the test. The checks since it was switched on
    // do not return early, so this line is reached even when one fails.
    Settings::global().set("advertsOff", false);
}

} // namespace
} // namespace tavrin
