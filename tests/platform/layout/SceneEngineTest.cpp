// Scene loading at the end of the frame, persistent objects, the frame order
// and ownership of tasks and tweens by views.
#include "platform/anim/TweenManager.h"
#include "platform/core/Journal.h"
#include "platform/core/Log.h"
#include "platform/layout/Controller.h"
#include "platform/layout/Engine.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/task/TaskScheduler.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"

#include <gtest/gtest.h>

#include <utility>

#include <algorithm>

using namespace tavrin;

namespace {

// Drives an Engine on a hand-advanced clock and checks the order of scene loads, controller hooks,
// tasks, tweens and the back key. Scenes are registered as XML text and brought in by load, which
// waits for the end of a frame, or by loadNow; each step advances the clock and then runs one
// frame. The probe controller writes to the vector behind this pointer, the same one the tests'
// own callbacks append to, so one list shows the order across all of them. The pointer is null
// outside a running test, hence the probe's checks.
std::vector<std::string>* frameLog = nullptr;

// Records its hooks; on start runs a task and a tween that also record.
class probeScript : public Controller {
public:
    void start() override {
        if (frameLog) frameLog->push_back("start");
        tasks().start(view().ref(), run(this));
    }
    void update(double) override {
        if (frameLog) frameLog->push_back("update");
    }
    // The coroutine frame holds only a copy of the raw pointer, which does not keep the controller
    // alive. After the wait the body therefore touches nothing but the global log pointer.
    static Task run(probeScript* self) {
        (void)self;
        if (frameLog) frameLog->push_back("task");
        co_await waitSeconds(0.05);
        if (frameLog) frameLog->push_back("task after wait");
    }
};

struct EngineFixture : ::testing::Test {
    ManualClock clock;
    std::unique_ptr<Engine> engine;
    std::vector<std::string> log;
    void SetUp() override {
        // The controller name has to be known before a scene whose XML mentions it is built.
        controllers().add<probeScript>("probeScript");
        engine = std::make_unique<Engine>(clock);
        frameLog = &log;
        journal::clear();
    }
    void TearDown() override {
        // Cleared before the engine goes, so a hook that runs while views are torn down writes
        // nothing.
        frameLog = nullptr;
        engine.reset();
    }
    void step(double dt = 1.0 / 60) {
        clock.advance(dt);
        engine->frame();
    }
    void scene(const std::string& name, const std::string& xml) {
        // The builder runs later, at load time, so it captures both strings by value. The name
        // plus ".xml" is what layout errors report as their file.
        engine->scenes().registerScene(name, [xml, name](View& root) { layout::loadSceneText(xml, name + ".xml", root); });
    }
};

} // namespace

TEST_F(EngineFixture, SceneLoadsAtEndOfFrameAndDestroysThePrevious) {
    scene("One", R"X(<scene><view path="Probe" controller="probeScript"/><view path="Sound" persistent="true"/></scene>)X");
    scene("Two", R"X(<scene><view path="Other"/><view path="Sound" persistent="true" tags="second"/></scene>)X");
    engine->scenes().load("One");
    EXPECT_EQ(engine->scenes().currentName(), ""); // not yet
    step();
    EXPECT_EQ(engine->scenes().currentName(), "One");
    ViewHandle probe(engine->sceneRoot().find("Probe"));
    ASSERT_TRUE(probe);
    step();
    // Two steps but a single "update": the scene arrives as the first frame ends, so only the
    // second frame updates it.
    EXPECT_EQ(log, (std::vector<std::string>{"start", "task", "update"}));

    engine->scenes().load("Nope"); // not registered: logged, kept
    EXPECT_TRUE(log::journalContains("ERROR:SceneNotRegistered:Nope"));
    engine->scenes().load("Two");
    step();
    EXPECT_EQ(engine->scenes().currentName(), "Two");
    EXPECT_FALSE(probe);
    // The task of the destroyed view never resumes.
    for (int i = 0; i < 10; ++i) step();
    EXPECT_EQ(std::count(log.begin(), log.end(), "task after wait"), 0);
    // The first scene's sound object lived on; the second's copy went.
    ASSERT_EQ(engine->persistentRoot().childCount(), 1);
    EXPECT_FALSE(engine->persistentRoot().child(0)->hasTag("second"));
    // The refused "Nope" leaves no entry here, as only scenes that were really entered are
    // journaled.
    EXPECT_EQ(journal::texts("scene"), (std::vector<std::string>{"One", "Two"}));

    // From code: the same rule; a view below the top cannot be kept.
    View* player = engine->sceneRoot().createChild("Music");
    EXPECT_EQ(&engine->scenes().keepAcrossScenes(*player), player);
    View* again = engine->sceneRoot().createChild("Music");
    // The second "Music" yields the view already kept, so callers must go on with the returned
    // pointer and not the one they passed in.
    EXPECT_EQ(&engine->scenes().keepAcrossScenes(*again), player);
    EXPECT_THROW(engine->scenes().keepAcrossScenes(*engine->sceneRoot().get("Other").createChild("x")), ViewError);
    EXPECT_EQ(engine->persistentRoot().childCount(), 2);
}

TEST_F(EngineFixture, FrameOrderAndClock) {
    scene("One", R"X(<scene><view path="Probe" controller="probeScript"/></scene>)X");
    engine->scenes().loadNow("One");
    View& probe = engine->sceneRoot().get("Probe");
    engine->addFrameHook([&](double) { log.push_back("hook"); });
    // A start value outside the tween's 0 to 1 range, so a tween that never ran cannot satisfy the
    // final check.
    float seen = -1;
    tweens().fromTo(TweenTarget::of(&probe, probe.ref()), 0.0, 1.0, 0.05, [&](double v) {
        seen = static_cast<float>(v);
        log.push_back("tween");
    });
    step();
    EXPECT_EQ(log, (std::vector<std::string>{"start", "task", "update", "hook", "tween"}));
    log.clear();
    // One step of 0.1 s outlasts both the 0.05 s wait and the 0.05 s tween, so both finish within
    // this frame.
    step(0.1);
    EXPECT_NEAR(engine->deltaTime(), 0.1, 1e-9);
    // A tween may report more than one value change in a step.
    log.erase(std::unique(log.begin(), log.end()), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"update", "hook", "task after wait", "tween"}));
    EXPECT_FLOAT_EQ(seen, 1.f);
}

TEST_F(EngineFixture, TweensDieWithTheirViews) {
    scene("One", R"X(<scene><view path="Box"/></scene>)X");
    engine->scenes().loadNow("One");
    View* box = &engine->sceneRoot().get("Box");
    int updates = 0;
    bool completed = false;
    tweens()
        .fromTo(TweenTarget::of(box, box->ref()), 0.0, 1.0, 1.0, [&](double) { ++updates; })
        .onComplete([&] { completed = true; });
    step();
    int before = updates;
    box->destroy();
    // 120 steps make 2 s, twice the tween's length, so a surviving tween would have both updated
    // and completed by then.
    for (int i = 0; i < 120; ++i) step();
    EXPECT_EQ(updates, before);
    EXPECT_FALSE(completed);
}

TEST_F(EngineFixture, LayoutErrorsKeepAnEmptySceneAndAreLogged) {
    scene("Bad", R"X(<scene><view path="A" wat="1"/></scene>)X");
    EXPECT_FALSE(engine->scenes().loadNow("Bad"));
    EXPECT_NE(engine->scenes().lastError().find("Bad.xml:1: A: unknown attribute 'wat'"), std::string::npos);
    // The failure comes up while "A" is being read, yet no half-built view stays in the root.
    EXPECT_EQ(engine->sceneRoot().childCount(), 0);
    EXPECT_TRUE(log::journalContains("ERROR:SceneLoadFailed:Bad.xml:1"));
}

TEST_F(EngineFixture, BackKeyAndTypingReachTheFrame) {
    scene("One", R"X(<scene>
  <view path="Field" input="true" inputLimit="5" anchor="center" size="400,100" color="white"
        inputTextView="Field/Text" placeholder="Field/Hint"/>
  <view path="Field/Text" text=""/>
  <view path="Field/Hint" text="Club name"/>
</scene>)X");
    engine->scenes().loadNow("One");
    auto& field = engine->sceneRoot().get<TextInput>("Field");
    std::string ended;
    field.onEndEdit().add([&](const std::string& s) { ended = s; });
    engine->pointerDown({540, 960});
    engine->pointerUp({540, 960});
    step();
    ASSERT_TRUE(field.focused());
    engine->typeText("Rovers FC");
    engine->pressReturn();
    step();
    // "Rovers FC" has nine characters and inputLimit is 5, so the text is cut to "Rover".
    EXPECT_EQ(ended, "Rover");
    EXPECT_EQ(engine->sceneRoot().get<Label>("Field/Text").text(), "Rover");
    EXPECT_FALSE(engine->sceneRoot().get("Field/Hint").activeSelf());
    EXPECT_FALSE(engine->backPressed());
    engine->pressBack();
    step();
    EXPECT_TRUE(engine->backPressed());
    step();
    EXPECT_FALSE(engine->backPressed());
    // An alert above the scene takes the key: the screen never sees it.
    bool alertShown = true;
    // exchange returns the old value and stores false: the first press is consumed, the second
    // passes through to the screen.
    engine->setBackInterceptor([&] { return std::exchange(alertShown, false); });
    engine->pressBack();
    step();
    EXPECT_FALSE(engine->backPressed());
    EXPECT_FALSE(alertShown);
    engine->pressBack();
    step();
    EXPECT_TRUE(engine->backPressed());
}
