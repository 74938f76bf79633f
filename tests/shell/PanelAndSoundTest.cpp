// Panels: timing of the show and close transitions, the once-only close
// callback, the close sound by panel name; the sound player: one instance and
// one music track across scenes, and the sound settings.
#include "ShellFixture.h"

#include "data/PreferenceKeys.h"
#include "platform/view/OpacityGroup.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrin::test {
namespace {

// The two panels start hidden and differ only in their path, so a different close sound can only
// come from the name. The sound player is part of the scene because closing a panel plays an
// effect through it.
const char* kPanelScene = R"(<scene>
  <view path="Panel" size="800,600" color="#102040" alpha="0" active="false" controller="panelController"/>
  <view path="ZoomPlayerPanel" size="800,600" color="#102040" alpha="0" active="false" controller="panelController"/>
  <view path="SoundPlayer" size="1,1" controller="SoundManager"/>
</scene>)";

// Counts exact matches. The recorded entries have the form "effect Sounds/button" or "music
// Sounds/music", so the kind of sound is compared too.
int countOf(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<int>(std::count(v.begin(), v.end(), s));
}

TEST(PanelController, ShowWaitsForItsDelayThenGrowsAndFadesIn) {
    ShellFixture f;
    f.scene("Panels", kPanelScene);
    View& panel = f.root().get("Panel");
    auto& pc = panel.require<panelController>();
    auto& group = panel.require<OpacityGroup>();

    // The panel becomes active at once and waits at 0.9 of its size with alpha 0, so it is present
    // but can't be seen during the delay.
    pc.showPanel(0.5);
    EXPECT_TRUE(panel.activeSelf());
    EXPECT_FLOAT_EQ(panel.localScale().x, 0.9f);
    // 0.45 s is still within the delay of 0.5 s, so neither scale nor alpha may have moved.
    f.driver->advance(0.45);
    EXPECT_FLOAT_EQ(panel.localScale().x, 0.9f);
    EXPECT_FLOAT_EQ(group.alpha(), 0.f);
    // Now 0.75 s have passed, which leaves 0.25 s after the delay, and that has to be enough for
    // the whole transition.
    f.driver->advance(0.3);
    EXPECT_FLOAT_EQ(panel.localScale().x, 1.f);
    EXPECT_FLOAT_EQ(group.alpha(), 1.f);
}

TEST(PanelController, CloseCallbackRunsOnceAfterTheFade) {
    ShellFixture f;
    f.scene("Panels", kPanelScene);
    View& panel = f.root().get("Panel");
    auto& pc = panel.require<panelController>();
    pc.showPanel(0);
    f.driver->advance(0.3);

    int calls = 0;
    bool activeDuringCallback = false;
    // The flag records whether the panel is still active at the moment of the call, which can't be
    // told afterwards.
    pc.closeFunction = [&] {
        ++calls;
        activeDuringCallback = panel.activeSelf();
    };
    pc.closePanel(0.1);
    f.driver->advance(0.25); // delay + most of the fade
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(panel.activeSelf());
    // 0.35 s in total: the delay of 0.1 s and at most 0.25 s of fade.
    f.driver->advance(0.1);
    EXPECT_EQ(calls, 1);
    // The order is callback first, then deactivation. A callback may therefore still work with an
    // active panel.
    EXPECT_TRUE(activeDuringCallback);
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_FLOAT_EQ(panel.require<OpacityGroup>().alpha(), 0.f);
    // The scale is back at 0.9, the size from which the next show grows.
    EXPECT_FLOAT_EQ(panel.localScale().x, 0.9f);

    // A later close does not run the old callback again.
    pc.showPanel(0);
    f.driver->advance(0.3);
    // closeFunction is not set again here. The count stays at 1 only if the controller drops the
    // callback once it has run.
    pc.closePanel(0);
    f.driver->advance(0.3);
    EXPECT_EQ(calls, 1);
}

// A close normally ends by hiding the panel after its callback. When the callback has shown the
// panel again, that last step must not hide it, or the reopened panel would vanish at once.
TEST(PanelController, CallbackMayReopenThePanel) {
    ShellFixture f;
    f.scene("Panels", kPanelScene);
    View& panel = f.root().get("Panel");
    auto& pc = panel.require<panelController>();
    pc.showPanel(0);
    f.driver->advance(0.3);
    pc.closeFunction = [&] { pc.showPanel(0); };
    pc.closePanel(0);
    // Long enough for the fade out and the new fade in, one after the other.
    f.driver->advance(0.5);
    EXPECT_TRUE(panel.activeSelf());
    EXPECT_FLOAT_EQ(panel.require<OpacityGroup>().alpha(), 1.f);
}

TEST(PanelController, CloseSoundDependsOnPanelNameAndSetting) {
    struct Case {
        const char* panel;
        bool soundOn;
        const char* expected; // nullptr: no effect
    };
    const Case cases[] = {
        {"ZoomPlayerPanel", true, "effect Sounds/player"},
        {"Panel", true, "effect Sounds/button"},
        {"ZoomPlayerPanel", false, nullptr},
        {"Panel", false, nullptr},
    };
    for (const auto& c : cases) {
        ShellFixture f;
        // Set before the scene is loaded, so the sound player starts with the setting under test.
        data::prefs::soundOn.set(c.soundOn);
        f.scene("Panels", kPanelScene);
        // Loading the scene may already have played something, such as the music. Only the entries
        // added after this point belong to the close.
        std::size_t before = f.audio->played().size();
        // The sound is expected from the call itself: no time is advanced between closing and
        // reading the list.
        f.root().get(c.panel).require<panelController>().closePanel(0);
        std::vector<std::string> after(f.audio->played().begin() + before, f.audio->played().end());
        if (c.expected)
            EXPECT_EQ(after, std::vector<std::string>{c.expected}) << c.panel;
        else
            EXPECT_TRUE(after.empty()) << c.panel;
    }
}

// Both scenes bring a SoundPlayer view of their own. The first one moves to the persistent root
// and survives the change of scene; the one from the second scene has to remove itself, or two
// players would each start the music.
TEST(SoundManager, SecondSceneKeepsOnePlayerAndOneMusicTrack) {
    ShellFixture f;
    f.scene("First", kPanelScene);
    SoundManager* first = SoundManager::Instance();
    ASSERT_NE(first, nullptr);
    f.scene("Second", kPanelScene);
    f.driver->advance(0.5);

    EXPECT_EQ(SoundManager::Instance(), first);
    int players = 0;
    // has() gives a bool, which adds 1 for each view that carries the component.
    f.driver->engine().persistentRoot().forEach([&](View& v) { players += v.has<SoundManager>(); });
    EXPECT_EQ(players, 1);
    // The second scene's own player is gone from its root, not just silent.
    EXPECT_EQ(f.root().find("SoundPlayer"), nullptr);
    EXPECT_EQ(countOf(f.audio->played(), "music Sounds/music"), 1);
    EXPECT_EQ(f.audio->musicPlaying(), "Sounds/music");
}

TEST(SoundManager, SettingsGateEffectsAndMusic) {
    ShellFixture f;
    // Switched off before the scene loads, because the player starts the music when it comes up.
    data::prefs::musicOn.set(false);
    f.scene("First", kPanelScene);
    SoundManager* sound = SoundManager::Instance();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(f.audio->musicPlaying(), "");

    sound->PlayPackSound();
    sound->PlayCheerSound();
    // Changed while the player is running. The next effect already has to respect it, so the
    // setting is read at each call and not kept from the start.
    data::prefs::soundOn.set(false);
    sound->PlayButtonSound();
    EXPECT_EQ(countOf(f.audio->played(), "effect Sounds/pack"), 1);
    EXPECT_EQ(countOf(f.audio->played(), "effect Sounds/cheer"), 1);
    EXPECT_EQ(countOf(f.audio->played(), "effect Sounds/button"), 0);

    data::prefs::musicOn.set(true);
    // The preference is written first and the call then brings the music in line with it: on gives
    // the track, off gives silence.
    sound->ToggleBackgroundMusic();
    EXPECT_EQ(f.audio->musicPlaying(), "Sounds/music");
    data::prefs::musicOn.set(false);
    sound->ToggleBackgroundMusic();
    EXPECT_EQ(f.audio->musicPlaying(), "");
}

} // namespace
} // namespace tavrin::test
