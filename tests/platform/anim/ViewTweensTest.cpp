// View tweens: each property reaches its end value from where it stood, and
// a destroyed view is left alone.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/anim/ViewTweens.h"
#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "platform/view/View.h"

namespace tavrin {
namespace {

// Applies the view tween helpers to small view trees, with a local TweenManager passed in, and
// reads the results back through the getters of the view or its component. Time moves through
// update() alone, so halfway and end values can be checked at known moments. The later tests
// combine the helpers with sequences and cover the two ways a view's tweens stop early: destroying
// an ancestor and killing by target.
TEST(ViewTweensTest, PropertiesReachTheirEndFromTheCurrentValue) {
    struct Case {
        const char* name;
        std::function<void(View&)> prepare;               // start value
        std::function<Tween(View&, TweenManager&)> tween; // 1 s tween
        std::function<double(View&)> read;
        double halfway, end;
    };
    // Cases with several moving components add two of them up, so one number covers both: the
    // anchored move is at (200, -25) half way, which gives 175. Cases that set no start value rely
    // on the defaults, such as alpha 1 and rotation 0.
    const std::vector<Case> cases = {
        {"scale", [](View& v) { v.setLocalScale(0.9f); },
         [](View& v, TweenManager& m) { return tweenScale(v, 1.0f, 1.0, m); },
         [](View& v) { return v.localScale().y; }, 0.95, 1.0},
        {"anchored",
         [](View& v) {
             v.setAnchoredPosition({100, 0});
         },
         [](View& v, TweenManager& m) {
             return tweenAnchoredMove(v, {300, -50}, 1.0, m);
         },
         [](View& v) { return v.anchoredPosition().x + v.anchoredPosition().y; }, 200 - 25, 250},
        {"local",
         [](View& v) {
             v.setLocalPosition({0, 10});
         },
         [](View& v, TweenManager& m) {
             return tweenLocalMove(v, {0, 30}, 1.0, m);
         },
         [](View& v) { return v.localPosition().y; }, 20, 30},
        {"rotation", [](View&) {},
         [](View& v, TweenManager& m) { return tweenRotation(v, -180, 1.0, m); },
         [](View& v) { return v.rotation(); }, -90, -180},
        {"picture fade", [](View& v) { v.addComponent<Picture>(); },
         [](View& v, TweenManager& m) { return tweenFade(v.require<Picture>(), 0.0f, 1.0, m); },
         [](View& v) { return v.require<Picture>().alpha(); }, 0.5, 0.0},
        {"label fade", [](View& v) { v.addComponent<Label>().setAlpha(0.2f); },
         [](View& v, TweenManager& m) { return tweenFade(v.require<Label>(), 1.0f, 1.0, m); },
         [](View& v) { return v.require<Label>().alpha(); }, 0.6, 1.0},
        {"group fade", [](View& v) { v.addComponent<OpacityGroup>(); },
         [](View& v, TweenManager& m) {
             return tweenFade(v.require<OpacityGroup>(), 0.0f, 1.0, m);
         },
         [](View& v) { return v.require<OpacityGroup>().alpha(); }, 0.5, 0.0},
        {"fill", [](View& v) { v.addComponent<Picture>().setFillAmount(0.0f); },
         [](View& v, TweenManager& m) { return tweenFill(v.require<Picture>(), 0.8f, 1.0, m); },
         [](View& v) { return v.require<Picture>().fillAmount(); }, 0.4, 0.8},
        {"picture colour",
         [](View& v) {
             v.addComponent<Picture>().setColor({0, 0, 0, 1});
         },
         [](View& v, TweenManager& m) {
             return tweenColor(v.require<Picture>(), Color{1, 0.5f, 0, 1}, 1.0, m);
         },
         [](View& v) { return v.require<Picture>().color().r + v.require<Picture>().color().g; },
         0.75, 1.5},
        {"label colour", [](View& v) { v.addComponent<Label>(); },
         [](View& v, TweenManager& m) {
             return tweenColor(v.require<Label>(), Color{0, 0, 0, 1}, 1.0, m);
         },
         [](View& v) { return v.require<Label>().color().b; }, 0.5, 0.0},
    };
    for (const auto& c : cases) {
        TweenManager m;
        auto root = View::create("root");
        root->setSize({1000, 1000});
        // The root owns the child, so root has to stay in scope while v is used.
        View& v = *root->createChild("v");
        c.prepare(v);
        // With the delay the tween runs from 0.5 s to 1.5 s, so the first update below stops half
        // way and the second one passes the end.
        c.tween(v, m).setDelay(0.5);
        c.prepare(v); // the start value is read when the tween starts, not when it is made
        m.update(1.0);
        // The properties are floats, hence a wider tolerance than for the plain double tweens.
        EXPECT_NEAR(c.read(v), c.halfway, 1e-4) << c.name;
        m.update(1.0);
        EXPECT_NEAR(c.read(v), c.end, 1e-4) << c.name;
    }
}

TEST(ViewTweensTest, EndlessSequenceOfChainedMovesRepeatsItsValues) {
    // A gift wobble: to 10 degrees, to -10, back to 0, a pause; endlessly.
    // Every child starts where the one before it ended, on every loop.
    TweenManager m;
    auto root = View::create("root");
    View& gift = *root->createChild("gift");
    auto wobble = m.sequence(tweenTargetOf(gift));
    // One loop takes 0.5 + 0.5 + 0.25 + 2 = 3.25 s. The rotations are given end values alone; the
    // second must start from 10 and the third from -10, although the view stands at 0 when they
    // are created.
    wobble.append(tweenRotation(gift, 10, 0.5, m))
        .append(tweenRotation(gift, -10, 0.5, m))
        .append(tweenRotation(gift, 0, 0.25, m))
        .appendInterval(2)
        .setLoops(-1);
    struct Sample {
        double at, degrees;
    };
    // Times past 3.25 s repeat earlier ones: 4.375 is 1.125 into the second loop, half way from
    // -10 to 0, so -5. 32.5 is exactly ten loops and lands on the start value.
    const Sample samples[] = {{0.25, 5}, {0.75, 0},   {1.125, -5}, {2.0, 0}, {3.5, 5},
                              {4.0, 0},  {4.375, -5}, {6.75, 5},   {32.5, 0}};
    double now = 0;
    for (const auto& s : samples) {
        // update() takes a step, so the sample times must be in ascending order. The last step is
        // 25.75 s and crosses several loops at once.
        m.update(s.at - now);
        now = s.at;
        EXPECT_NEAR(gift.rotation(), s.degrees, 1e-3) << s.at;
    }
    wobble.kill();
    // Sets the angle by hand after the kill; a sequence still running would overwrite it during
    // the next second.
    gift.setRotation(0);
    m.update(1.0);
    EXPECT_EQ(gift.rotation(), 0.0f);
}

TEST(ViewTweensTest, DestroyedViewIsLeftAlone) {
    TweenManager m;
    auto root = View::create("root");
    View& panel = *root->createChild("panel");
    // A grandchild of the root, so the test can destroy its parent instead of the view that is
    // being animated.
    View& v = *panel.createChild("counter");
    double last = -1;
    bool completed = false;
    // Changes no property of the view; v serves as the target that ties the setter to the view's
    // life.
    tweenValue(
        v, 0, 100, 1.0, [&](double x) { last = x; }, m)
        .onComplete([&] { completed = true; });
    tweenScale(v, 2.0f, 1.0, m);
    m.update(0.5);
    EXPECT_NEAR(last, 50, 1e-9);
    // Two tweens are running, the value and the scale, and both have to be gone at the end.
    EXPECT_EQ(m.activeCount(), 2u);
    panel.destroy(); // the parent goes, and the counter with it
    m.update(1.0);
    // The setter is not called again, not even with the end value, and the completion callback is
    // skipped.
    EXPECT_NEAR(last, 50, 1e-9);
    EXPECT_FALSE(completed);
    EXPECT_EQ(m.activeCount(), 0u);
    // Comes after the checks, so the tweens must already stop because of destroy() and cannot wait
    // for this call.
    View::flushDestroyed();
}

TEST(ViewTweensTest, KillTargetStopsViewAndComponentTweens) {
    TweenManager m;
    auto root = View::create("root");
    View& v = *root->createChild("panel");
    auto& group = v.addComponent<OpacityGroup>();
    auto seq = m.sequence(tweenTargetOf(v));
    // Puts a tween of the view and one of its component side by side in a sequence that has the
    // view as its target.
    seq.append(tweenScale(v, 0.9f, 0.2, m)).join(tweenFade(group, 0.0f, 0.2, m));
    View& other = *root->createChild("other");
    tweenRotation(other, 90, 1.0, m);
    // Half of 0.2 s: the fade is at 0.5 and the scale at 0.95, the values that must still stand at
    // the end.
    m.update(0.1);
    // The view's address is enough to stop the fade as well, although that tween was made from the
    // component.
    m.killTarget(&v);
    m.update(1.0);
    EXPECT_NEAR(group.alpha(), 0.5, 1e-4);
    EXPECT_NEAR(v.localScale().x, 0.95, 1e-4);
    // Another view under the same root is not affected and finishes its turn, 1.1 s having passed
    // for its 1 s tween.
    EXPECT_NEAR(other.rotation(), 90, 1e-4);
}

} // namespace
} // namespace tavrin
