// The frame loop at rest: a frame that looks like the last one is not drawn,
// a drawn frame names the area that changed, and restFor() says how long a
// backend may sleep (input, tweens, tasks and wake sources keep it awake).
#include "platform/anim/TweenManager.h"
#include "platform/anim/ViewTweens.h"
#include "platform/layout/Engine.h"
#include "platform/task/TaskScheduler.h"
#include "platform/view/Label.h"
#include "platform/view/Picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin;

namespace {

// The answer of restFor() when nothing is due: the loop may sleep until something from outside
// wakes it.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Runs the engine on a hand-driven clock with a renderer that paints nothing and only notes how
// often it was called and for which area. The clock is declared before the engine, so it is
// destroyed after it.
struct RestFixture : ::testing::Test {
    ManualClock clock;
    std::unique_ptr<Engine> engine;
    int draws = 0;
    Rect lastArea;

    void SetUp() override {
        engine = std::make_unique<Engine>(clock);
        engine->setRenderer([this](Engine& e) {
            ++draws;
            lastArea = e.changedArea();
        });
    }
    void TearDown() override { engine.reset(); }
    // The clock moves first, so the frame sees dt as the time that has passed.
    void step(double dt = 1.0 / 60) {
        clock.advance(dt);
        engine->frame();
    }
    // With anchors and pivot all at zero, the position and size given to the view are its
    // rectangle on the canvas, so tests can compare r with changedArea() directly.
    View* box(const std::string& name, Rect r) {
        View* v = engine->sceneRoot().createChild(name);
        v->setAnchors({0, 0}, {0, 0});
        v->setPivot({0, 0});
        v->setAnchoredPosition({r.x, r.y});
        v->setSizeDelta({r.width, r.height});
        v->addComponent<Picture>().setColor(colors::white);
        return v;
    }
    // Runs frames until the engine would rest (at most a few seconds).
    void settle() {
        // The cap is 600 steps of 1/60 second, ten seconds on the manual clock. The loop also ends
        // on a finite rest, for example while a timed task waits.
        for (int i = 0; i < 600 && engine->restFor() == 0.0; ++i) step();
    }
};

// The margin of 0.01 absorbs float rounding at the edges.
bool inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x - 0.01f && inner.y >= outer.y - 0.01f &&
           inner.x + inner.width <= outer.x + outer.width + 0.01f &&
           inner.y + inner.height <= outer.y + outer.height + 0.01f;
}

} // namespace

TEST_F(RestFixture, AStillSceneIsDrawnOnceThenRests) {
    box("Background", {0, 0, 1080, 1920});
    step();
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(lastArea, (Rect{0, 0, 1080, 1920}));
    settle();
    int before = draws;
    for (int i = 0; i < 30; ++i) step();
    EXPECT_EQ(draws, before);
    EXPECT_FALSE(engine->drewLastFrame());
    EXPECT_EQ(engine->restFor(), kInf);
    // Something outside the engine (a window uncovered) asks for it all again.
    engine->requestRedraw();
    // The request alone must end the rest, before any frame has run.
    EXPECT_EQ(engine->restFor(), 0.0);
    step();
    EXPECT_EQ(draws, before + 1);
    EXPECT_EQ(lastArea, (Rect{0, 0, 1080, 1920}));
}

TEST_F(RestFixture, AMovingViewRedrawsOnlyWhereItWasAndIs) {
    box("Background", {0, 0, 1080, 1920});
    View* dot = box("Dot", {100, 100, 50, 50});
    settle();
    tweenAnchoredMove(*dot, {300, 100}, 0.5);
    // Starting a tween wakes the loop at once, without waiting for the next frame to notice it.
    EXPECT_EQ(engine->restFor(), 0.0);
    int before = draws;
    step();
    EXPECT_EQ(draws, before + 1);
    // The dot's path, not the whole canvas.
    EXPECT_TRUE(inside(lastArea, Rect{100, 100, 250, 50})) << lastArea.x << "," << lastArea.y << " " << lastArea.width;
    // One step moves the dot only a little, so an area wider than its 50 units shows that the old
    // and the new place are both covered. The limit of 250 above is the full path, from 100 to the
    // end at 300 plus 50.
    EXPECT_GT(lastArea.width, 50.f);
    settle();
    EXPECT_EQ(engine->restFor(), kInf);
    EXPECT_FLOAT_EQ(dot->anchoredPosition().x, 300.f);
}

TEST_F(RestFixture, ChangesThatDoNotLineUpRedrawTheWholeCanvas) {
    struct Case {
        const char* what;
        std::function<void(View&)> change;
    };
    const Case cases[] = {
        {"a view appears", [](View& root) { root.createChild("New")->addComponent<Picture>(); }},
        {"a view goes", [](View& root) { root.child(1)->setActive(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new engine, so a view added or hidden by one cannot affect the next.
        engine.reset();
        SetUp();
        box("Background", {0, 0, 1080, 1920});
        box("Dot", {100, 100, 50, 50});
        settle();
        // Either change concerns something much smaller than the canvas, and child(1) is the 50x50
        // dot. A full-canvas area therefore shows that the engine gave up matching views one by
        // one.
        c.change(engine->sceneRoot());
        step();
        EXPECT_EQ(lastArea, (Rect{0, 0, 1080, 1920}));
    }
}

TEST_F(RestFixture, ATimedTaskLetsTheLoopSleepUntilItIsDue) {
    View* v = box("Text", {0, 0, 400, 100});
    auto& label = v->addComponent<Label>();
    label.setText("before");
    tasks().start(v->ref(), [](Label* l) -> Task {
        co_await waitSeconds(2.0);
        l->setText("after");
    }(&label));
    settle();
    double rest = engine->restFor();
    // Settling stops at the first frame with a rest above zero. A few frames of the two seconds
    // are used up by then; the lower limit of 1.8 leaves room for about twelve.
    EXPECT_GT(rest, 1.8);
    EXPECT_LE(rest, 2.0);
    int before = draws;
    // Sleeping exactly as long as restFor() said must be enough: the task resumes and its new text
    // is drawn in this same frame.
    step(rest);
    EXPECT_EQ(label.text(), "after");
    EXPECT_EQ(draws, before + 1);
    settle();
    EXPECT_EQ(engine->restFor(), kInf);
}

TEST_F(RestFixture, InputWakeSourcesAndConditionsKeepTheLoopAwake) {
    box("Background", {0, 0, 1080, 1920});
    settle();
    ASSERT_EQ(engine->restFor(), kInf);

    engine->pointerDown({10, 10});
    EXPECT_EQ(engine->restFor(), 0.0);
    engine->pointerUp({10, 10});
    settle();

    double wake = 3.0;
    // The source is asked again on each restFor() call, so changing wake through the reference
    // takes effect without a frame in between.
    int id = engine->addWakeSource([&wake](double) { return wake; });
    EXPECT_DOUBLE_EQ(engine->restFor(), 3.0);
    wake = 0.0; // a transfer in flight
    EXPECT_EQ(engine->restFor(), 0.0);
    engine->removeWakeSource(id);
    EXPECT_EQ(engine->restFor(), kInf);

    // A task polling a condition is looked at every frame.
    bool flag = false;
    // The engine cannot know when the flag will change, so a waiting condition allows no sleep.
    // The pointer is a parameter so that it lives in the coroutine's frame.
    tasks().start(engine->sceneRoot().ref(), [](bool* f) -> Task { co_await waitUntil([f] { return *f; }); }(&flag));
    step();
    EXPECT_EQ(engine->restFor(), 0.0);
    flag = true;
    settle();
    EXPECT_EQ(engine->restFor(), kInf);
}

TEST_F(RestFixture, TheTimeSleptIsNoStepOfAnAnimationStartedOnWaking) {
    View* dot = box("Dot", {0, 0, 50, 50});
    settle();
    clock.advance(10.0); // asleep for ten seconds, then a tap starts a tween
    tweenAnchoredMove(*dot, {600, 0}, 1.0).setEase(Ease::Linear);
    engine->frame();
    // At 600 units per second one and a half frames are worth 15 units. Had the ten seconds asleep
    // counted as a step, the dot would already be at 600.
    EXPECT_LT(dot->anchoredPosition().x, 600.f * (1.5f / 60.f));
    EXPECT_GT(engine->deltaTime(), 0.0);
}
