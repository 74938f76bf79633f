// Tween engine: easing, loops, sequences, targets, and the guarantee that the
// frame pattern changes neither end states nor callback order.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/anim/TweenAwait.h"
#include "platform/anim/TweenManager.h"
#include "platform/core/Log.h"

namespace tavrin {
namespace {

// Runs the tween engine on a hand-driven clock: tests build a local TweenManager, attach setters
// and callbacks that write to locals, push time through update(), then compare values, logged
// callback names and activeCount(). Loops over case tables cover variants, and a case name or
// number printed with a failure tells which one broke. Scenario bundles many tweens into one
// object so that the same timeline can be replayed with different step lists; the log of the first
// replay is the reference for the later ones. The journal and echo setting behind log:: are shared
// beyond a single test, so the test that uses them clears the journal first and turns echo back
// on.
TEST(EasingTest, EndpointsAndShapes) {
    const Ease all[] = {Ease::Linear,    Ease::InQuad,    Ease::OutQuad,    Ease::InOutQuad,
                        Ease::InCubic,   Ease::OutCubic,  Ease::InOutCubic, Ease::InSine,
                        Ease::OutSine,   Ease::InOutSine, Ease::InBack,     Ease::OutBack,
                        Ease::InOutBack, Ease::InElastic, Ease::OutElastic, Ease::InOutElastic};
    for (Ease e : all) {
        // Both ends must match to within a few units in the last place, because later tests expect
        // finished tweens to land on their end value.
        EXPECT_DOUBLE_EQ(applyEase(e, 0.0), 0.0) << static_cast<int>(e);
        EXPECT_DOUBLE_EQ(applyEase(e, 1.0), 1.0) << static_cast<int>(e);
        // A curve that was merely patched at t = 1 would jump here; within a millionth of the end
        // it may be off by at most 0.001.
        EXPECT_NEAR(applyEase(e, 0.999999), 1.0, 1e-3)
            << static_cast<int>(e); // continuous at the end
        EXPECT_NEAR(applyEase(e, 0.000001), 0.0, 1e-3) << static_cast<int>(e); // and at the start
    }
    struct Case {
        Ease ease;
        double t, value;
    };
    // The expected values follow from the formulas: InOutQuad at 0.25 is 2 * 0.25 * 0.25 = 0.125,
    // OutCubic at 0.5 is 1 - 0.5^3 = 0.875, and OutSine at 0.5 is the sine of 45 degrees.
    const Case cases[] = {
        {Ease::Linear, 0.3, 0.3},     {Ease::InQuad, 0.5, 0.25},
        {Ease::OutQuad, 0.5, 0.75},   {Ease::InOutQuad, 0.25, 0.125},
        {Ease::InCubic, 0.5, 0.125},  {Ease::OutCubic, 0.5, 0.875},
        {Ease::InOutCubic, 0.5, 0.5}, {Ease::OutSine, 0.5, std::sqrt(0.5)},
        {Ease::InOutSine, 0.5, 0.5},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(applyEase(c.ease, c.t), c.value, 1e-12) << static_cast<int>(c.ease);
    // Back and elastic curves leave the 0 to 1 range, so setters have to cope with values outside
    // their from and to.
    EXPECT_LT(applyEase(Ease::InBack, 0.2), 0.0);     // pulls back first
    EXPECT_GT(applyEase(Ease::OutBack, 0.8), 1.0);    // overshoots
    EXPECT_GT(applyEase(Ease::OutElastic, 0.1), 1.0); // springs past the end
}

TEST(TweenTest, ValueAtTimesWithDelayLoopsAndEase) {
    struct Case {
        const char* name;
        double delay;
        int loops;
        LoopType type;
        Ease ease;
        double at;
        double value;
    };
    // 0 -> 10 over 1 s.
    const Case cases[] = {
        {"before delay keeps the setter silent", 0.5, 1, LoopType::Restart, Ease::Linear, 0.4, -1},
        {"delay", 0.5, 1, LoopType::Restart, Ease::Linear, 0.75, 2.5},
        {"end", 0.0, 1, LoopType::Restart, Ease::Linear, 5.0, 10},
        {"eased", 0.0, 1, LoopType::Restart, Ease::OutQuad, 0.5, 7.5},
        {"restart loop 2", 0.0, 3, LoopType::Restart, Ease::Linear, 1.25, 2.5},
        {"yoyo back", 0.0, 2, LoopType::Yoyo, Ease::Linear, 1.25, 7.5},
        {"yoyo ends at start", 0.0, 2, LoopType::Yoyo, Ease::Linear, 3.0, 0},
        {"yoyo three ends at end", 0.0, 3, LoopType::Yoyo, Ease::Linear, 3.0, 10},
        {"endless", 0.0, -1, LoopType::Restart, Ease::Linear, 100.3, 3},
        {"endless yoyo", 0.0, -1, LoopType::Yoyo, Ease::Linear, 101.25, 7.5},
    };
    // Each case reaches its time in a single update(). Loop position comes from the whole and
    // fractional parts: endless yoyo at 101.25 has 101 loops behind it, an odd count, so it runs
    // backwards and a quarter of the way back from 10 gives 7.5.
    for (const auto& c : cases) {
        TweenManager m;
        // -1 lies outside the 0 to 10 range, so a setter that never ran can be told from one that
        // wrote 0. The "before delay" case depends on this.
        double value = -1;
        m.fromTo(TweenTarget::none(), 0.0, 10.0, 1.0, [&](double v) { value = v; })
            .setDelay(c.delay)
            .setLoops(c.loops, c.type)
            .setEase(c.ease);
        m.update(c.at);
        EXPECT_NEAR(value, c.value, 1e-6) << c.name;
    }
}

TEST(TweenTest, SetterSeesEachPointOnceInABigStep) {
    struct Case {
        const char* name;
        int loops;
        LoopType type;
        std::vector<double> values;
    };
    // A restart boundary is two points, the end 1 and then the new start 0. A yoyo turn is a
    // single point shared by both loops, so 1 appears once there.
    const Case cases[] = {
        {"once", 1, LoopType::Restart, {0, 1}},
        {"restart", 2, LoopType::Restart, {0, 1, 0, 1}},
        {"yoyo", 2, LoopType::Yoyo, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        TweenManager m;
        std::vector<double> seen;
        m.fromTo(TweenTarget::none(), 0.0, 1.0, 1.0, [&](double v) {
             seen.push_back(v);
         }).setLoops(c.loops, c.type);
        // One step covers the whole tween, so these values come from the loop boundaries it
        // crosses and not from separate frames.
        m.update(10.0);
        EXPECT_EQ(seen, c.values) << c.name;
    }
}

TEST(TweenTest, ToStartsFromTheValueAtItsStart) {
    TweenManager m;
    double x = 1.0;
    // The start value comes from the getter when the delay has run out. At 1.5 s the tween is half
    // way from 3 to 5, which is 4; a value read at creation would give 1 + 4 * 0.5 = 3.
    m.to(
         TweenTarget::none(), [&] { return x; }, [&](double v) { x = v; }, 5.0, 1.0)
        .setDelay(1.0);
    m.update(0.5);
    x = 3.0; // changed by someone else during the delay
    m.update(1.0);
    EXPECT_NEAR(x, 4.0, 1e-9);
}

TEST(TweenTest, ZeroLengthTweensFinishWithoutHanging) {
    TweenManager m;
    double a = 0, b = 0;
    int loops = 0;
    m.fromTo(TweenTarget::none(), 0.0, 1.0, 0.0, [&](double v) { a = v; });
    // An endless loop of zero length never uses up any frame time, so looping until the time is
    // spent would not return. The expected outcome is the end value, one step callback and
    // removal.
    m.fromTo(TweenTarget::none(), 0.0, 2.0, 0.0, [&](double v) { b = v; })
        .setLoops(-1)
        .onStepComplete([&] { ++loops; });
    // A sequence without children has zero duration too and must complete on the first update
    // instead of staying active.
    auto empty = m.sequence();
    m.update(0.016);
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(b, 2.0);
    EXPECT_EQ(loops, 1);
    EXPECT_TRUE(empty.isComplete());
    EXPECT_EQ(m.activeCount(), 0u);
}

std::vector<double> repeat(double dt, int n) {
    // n must not be negative, since the cast would turn it into a huge size. Sums of such steps
    // carry rounding errors, so results are compared with a tolerance.
    return std::vector<double>(static_cast<std::size_t>(n), dt);
}

// An owner whose lifetime the test ends at will.
struct Owner {
    // Ends together with the Owner, which is how a ref taken from it can tell that the target is
    // gone.
    Lifetime life;
    double value = 0;
    // Joins two things: the address, by which killTarget() and isTweening() find the tweens, and
    // the lifetime ref. The address is that of this object, so an Owner must stay where it is
    // while its tweens run.
    TweenTarget target() { return TweenTarget::of(this, life.ref()); }
};

TEST(TweenTest, DeadTargetIsNeverTouched) {
    TweenManager m;
    auto owner = std::make_unique<Owner>();
    // Dangles once owner is reset. The setter checks dead before it dereferences raw, so a wrong
    // call is recorded instead of writing to freed memory.
    Owner* raw = owner.get();
    std::vector<std::string> log;
    bool touchedAfterDeath = false;
    bool dead = false;
    m.fromTo(raw->target(), 0.0, 1.0, 1.0,
             [&](double v) {
                 if (dead)
                     touchedAfterDeath = true;
                 else
                     raw->value = v;
             })
        .onUpdate([&] {
            if (dead)
                touchedAfterDeath = true;
        })
        .onComplete([&] { log.push_back("complete"); });
    // The same owner animated inside a sequence that outlives it.
    auto seq = m.sequence();
    // The sequence is created without a target, so the owner's death ends this child but not the
    // sequence around it.
    seq.append(m.fromTo(raw->target(), 0.0, 1.0, 1.0,
                        [&](double) {
                            if (dead)
                                touchedAfterDeath = true;
                        })
                   .onComplete([&] { log.push_back("child"); }))
        .appendCallback([&] { log.push_back("seq callback"); });
    m.update(0.5);
    owner.reset();
    dead = true;
    // Reaches 1.5 s, past the end of both tweens at 1 s, so a tween that had survived its owner
    // would complete here.
    m.update(1.0);
    EXPECT_FALSE(touchedAfterDeath);
    // Neither "complete" nor "child" may appear: a tween whose target died is dropped without its
    // completion callback, while the sequence still gets to its own callback.
    EXPECT_EQ(log, std::vector<std::string>{"seq callback"});
    EXPECT_EQ(m.activeCount(), 0u);
}

TEST(TweenTest, KillStopsWithoutCallbacks) {
    struct Case {
        const char* name;
        int how; // 0 kill(id), 1 handle.kill(), 2 killTarget, 3 killAll
    };
    for (const Case c :
         {Case{"kill id", 0}, Case{"handle", 1}, Case{"target", 2}, Case{"all", 3}}) {
        TweenManager m;
        Owner owner;
        int completes = 0;
        double last = -1;
        // The handle is kept so that the test can kill through it and can ask for isActive() after
        // the manager has dropped the tween.
        Tween t = m.fromTo(owner.target(), 0.0, 1.0, 1.0, [&](double v) {
                       last = v;
                   }).onComplete([&] { ++completes; });
        m.update(0.5);
        switch (c.how) {
        case 0:
            m.kill(t.id());
            break;
        case 1:
            t.kill();
            break;
        case 2:
            m.killTarget(&owner);
            break;
        case 3:
            m.killAll();
            break;
        }
        // Would carry the tween past its end. last staying at 0.5 shows that a kill neither jumps
        // to the end value nor lets one more setter call through.
        m.update(1.0);
        EXPECT_NEAR(last, 0.5, 1e-9) << c.name;
        EXPECT_EQ(completes, 0) << c.name;
        EXPECT_FALSE(t.isActive()) << c.name;
        EXPECT_EQ(m.activeCount(), 0u) << c.name;
    }
}

TEST(TweenTest, KillTargetReachesIntoSequencesAndSparesTheRest) {
    TweenManager m;
    Owner a, b;
    std::vector<std::string> log;
    auto seq = m.sequence();
    // join() starts b's tween together with a's, so both would end at 1 s.
    seq.append(m.fromTo(a.target(), 0.0, 1.0, 1.0, [&](double v) { a.value = v; }))
        .join(m.fromTo(b.target(), 0.0, 1.0, 1.0, [&](double v) { b.value = v; }))
        .onComplete([&] { log.push_back("seq"); });
    // Children are found by target before the first update, although they sit inside a sequence
    // that has no target of its own.
    EXPECT_TRUE(m.isTweening(&a));
    m.update(0.25);
    m.killTarget(&a);
    // No update() lies between the kill and this check, so the kill has to show at once.
    EXPECT_FALSE(m.isTweening(&a));
    m.update(1.0);
    // a stays at its value from the moment of the kill, while b runs on and the sequence still
    // completes.
    EXPECT_NEAR(a.value, 0.25, 1e-9);
    EXPECT_NEAR(b.value, 1.0, 1e-9);
    EXPECT_EQ(log, std::vector<std::string>{"seq"});
}

TEST(TweenTest, CallbackOrderInASequence) {
    TweenManager m;
    std::vector<std::string> log;
    // Copies the string but refers to log, since the returned closure outlives the call and its
    // argument.
    auto note = [&](std::string s) { return [&log, s] { log.push_back(s); }; };
    double x = 0;
    auto seq = m.sequence();
    seq.append(m.fromTo(TweenTarget::none(), 0.0, 1.0, 0.5, [&](double v) { x = v; })
                   .onStart(note("A start"))
                   .onComplete(note("A done")))
        .appendCallback(note("cb"))
        .append(m.fromTo(TweenTarget::none(), 1.0, 2.0, 0.5, [&](double v) { x = v; })
                    .onStart(note("B start"))
                    .onStepComplete(note("B loop"))
                    .onComplete(note("B done"))
                    .setLoops(2, LoopType::Restart))
        .insertCallback(0.25, note("quarter"))
        .onStart(note("seq start"))
        .onComplete(note("seq done"));
    EXPECT_EQ(m.activeCount(), 1u); // children belong to the sequence
    // 0.5 s for A plus two loops of 0.5 s for B. Callbacks take no time, and the one inserted at
    // 0.25 s falls within A.
    EXPECT_NEAR(seq.duration(), 1.5, 1e-9);
    m.update(5.0);
    // By time: both starts at 0, quarter at 0.25, A done, cb and B start at 0.5, the first B loop
    // at 1.0, the rest at 1.5. The sequence starts before its first child and completes after its
    // last, and the final loop reports its step before completion.
    const std::vector<std::string> expected = {"seq start", "A start", "quarter", "A done",
                                               "cb",        "B start", "B loop",  "B loop",
                                               "B done",    "seq done"};
    EXPECT_EQ(log, expected);
    EXPECT_NEAR(x, 2.0, 1e-9);
}

// A scene of tweens that exercises every kind of event. The log records the
// non-update callbacks and the values they see.
struct Scenario {
    TweenManager m;
    std::vector<std::string> log;
    double a = 0, b = 0, c = 0, d = 0, f = 0, g = 0, h = 0;
    // Held on the heap so that a callback can destroy it in the middle of an update().
    std::unique_ptr<Owner> doomed = std::make_unique<Owner>();

    std::function<void()> note(std::string s) {
        // Captures this, as the setters below do, so a Scenario must not change its address while
        // its manager can still run them.
        return [this, s] { log.push_back(s); };
    }

    Scenario() {
        m.fromTo(TweenTarget::none(), 0.0, 10.0, 1.0, [this](double v) { a = v; })
            .setDelay(0.25)
            .setEase(Ease::OutQuad)
            .onStart(note("a start"))
            .onComplete(note("a done"));

        auto seq = m.sequence();
        // The inserted c ends at 0.2 + 1.1 = 1.3 s, later than b, so the interval starts there.
        // With 0.3 s of pause and three d loops of 0.4 s, one pass takes 2.8 s and both take 5.6
        // s. The d entries include the value itself, so a stale value at a loop boundary shows up
        // as a different log.
        seq.append(m.fromTo(TweenTarget::none(), 0.0, 1.0, 0.5, [this](double v) { b = v; })
                       .onComplete(note("b done")))
            .appendCallback(note("seq cb"))
            .insert(0.2, m.fromTo(TweenTarget::none(), 0.0, 4.0, 1.1, [this](double v) { c = v; })
                             .setEase(Ease::InOutBack)
                             .onComplete(note("c done")))
            .appendInterval(0.3)
            .append(m.fromTo(TweenTarget::none(), 0.0, 1.0, 0.4, [this](double v) { d = v; })
                        .setLoops(3, LoopType::Yoyo)
                        .onStepComplete([this] { log.push_back("d loop " + std::to_string(d)); }))
            .setLoops(2, LoopType::Restart)
            .onStepComplete(note("seq loop"))
            .onComplete(note("seq done"));

        // A chain: each completion starts the next tween, which must use the
        // rest of the frame.
        m.fromTo(TweenTarget::none(), 0.0, 1.0, 0.7, [](double) {}).onComplete([this] {
            log.push_back("e done");
            // Created inside update(), so it starts at 0.7 s, the instant its predecessor ended,
            // and not at the end of the frame. At 1 s it has run 0.3 of its 0.6 s.
            m.fromTo(TweenTarget::none(), 0.0, 1.0, 0.6, [this](double v) {
                 f = v;
             }).onComplete([this] {
                log.push_back("f done");
                // Lasts 0.05 s, so in a coarse pattern this tween is created, run and completed
                // within the same update().
                m.fromTo(TweenTarget::none(), 5.0, 6.0, 0.05, [this](double v) {
                     h = v;
                 }).onComplete(note("h done"));
            });
        });

        m.fromTo(TweenTarget::none(), 0.0, 1.0, 0.4, [this](double v) { g = v; })
            .setLoops(-1)
            .onStepComplete(note("g loop"));

        // The owner dies from a callback at 2 s; its tween runs to 4 s.
        m.fromTo(doomed->target(), 0.0, 1.0, 4.0, [this](double) {
             // Tests the pointer without dereferencing it, so a call after the owner's death
             // leaves a log entry.
             if (!doomed)
                 log.push_back("touched a dead target");
         }).onComplete(note("doomed done"));
        auto killer = m.sequence();
        killer.insertCallback(2.0, [this] {
            log.push_back("kill owner");
            // Destroys the target half way through its tween and while update() is running, so the
            // manager has to notice the death during the step.
            doomed.reset();
        });
    }

    void run(const std::vector<double>& steps) {
        // Time carries on from the previous call, so a test can stop at 1 s, look at the values
        // and continue on the same timeline.
        for (double dt : steps)
            m.update(dt);
    }
};

TEST(TweenTest, FramePatternDoesNotChangeStateOrOrder) {
    struct Pattern {
        const char* name;
        std::vector<double> toOne; // steps summing to 1 s
        std::vector<double> toTen; // then to 10 s
    };
    // Sums to 9 s. The zero step must not fire a callback a second time, and the 3 s step crosses
    // many events at once.
    std::vector<double> irregularTen = {0.0, 0.75, 0.004, 1.996, 0.25, 3.0,
                                        0.1, 0.9,  0.5,   1.0,   0.5};
    const Pattern patterns[] = {
        {"one step", {1.0}, {9.0}},
        {"60 fps", repeat(1.0 / 60.0, 60), repeat(1.0 / 60.0, 540)},
        {"irregular", {0.3, 0.0, 0.05, 0.01, 0.64}, irregularTen},
        {"30 fps", repeat(1.0 / 30.0, 30), repeat(1.0 / 30.0, 270)},
    };
    std::vector<std::string> reference;
    for (const auto& p : patterns) {
        // A fresh Scenario for each pattern restarts the timeline at 0 with an empty log.
        Scenario s;
        s.run(p.toOne);
        // At 1 s: f started at 0.7 s, so it is half way whatever the frames.
        EXPECT_NEAR(s.f, 0.5, 1e-6) << p.name;
        // The delay takes 0.25 s, so the curve is at 0.75: 10 * (1 - 0.25 * 0.25) = 9.375.
        EXPECT_NEAR(s.a, 10.0 * applyEase(Ease::OutQuad, 0.75), 1e-6) << p.name;
        EXPECT_NEAR(s.g, 0.5, 1e-6) << p.name;
        s.run(p.toTen);
        EXPECT_NEAR(s.a, 10.0, 1e-9) << p.name;
        EXPECT_NEAR(s.b, 1.0, 1e-9) << p.name;
        EXPECT_NEAR(s.c, 4.0, 1e-9) << p.name;
        EXPECT_NEAR(s.d, 1.0, 1e-9) << p.name; // yoyo x3 ends at the end value
        EXPECT_NEAR(s.f, 1.0, 1e-9) << p.name;
        EXPECT_NEAR(s.h, 6.0, 1e-9) << p.name;
        // At the boundary g already shows the start of the next loop. Added-up frames can miss 10
        // s by a rounding error, and a shortfall taken literally would leave g near 1 with 24
        // loops logged.
        EXPECT_NEAR(s.g, 0.0, 1e-6) << p.name;      // 10 s is exactly 25 loops
        EXPECT_EQ(s.m.activeCount(), 1u) << p.name; // the endless one
        // The first pattern, a single step to 1 s and another to 10 s, supplies the log that the
        // finer patterns have to reproduce.
        if (reference.empty()) {
            reference = s.log;
        } else {
            EXPECT_EQ(s.log, reference) << p.name;
        }
    }
    // Spot checks of the order itself (seq: 1.9 s a loop, two loops).
    auto pos = [&](const std::string& what) {
        // Gives the log's size when the entry is missing, which is why comparing a position with
        // size() below amounts to checking that it exists.
        return std::find(reference.begin(), reference.end(), what) - reference.begin();
    };
    EXPECT_EQ(std::count(reference.begin(), reference.end(), "g loop"), 25);
    EXPECT_EQ(std::count(reference.begin(), reference.end(), "seq loop"), 2);
    EXPECT_EQ(std::count(reference.begin(), reference.end(), "touched a dead target"), 0);
    EXPECT_EQ(std::count(reference.begin(), reference.end(), "doomed done"), 0);
    // The sequence's loop: b 0-0.5, callback 0.5, c 0.2-1.3, interval to
    // 1.6, d 1.6-2.8; e ends at 0.7, f at 1.3, h at 1.35, g every 0.4 s.
    const std::vector<std::string> firstSecond = {"a start", "g loop", "b done", "seq cb",
                                                  "e done",  "g loop", "g loop", "a done",
                                                  "c done",  "f done", "h done", "g loop"};
    // Covers the events up to 1.6 s. "c done" and "f done" both fall on 1.3 s; the sequence
    // holding c was created before f, and its entry comes first.
    EXPECT_EQ(std::vector<std::string>(reference.begin(), reference.begin() + 12), firstSecond);
    EXPECT_LT(pos("kill owner"), pos("seq loop")); // 2 s before 2.8 s
    EXPECT_EQ(reference.back(), "g loop");
    EXPECT_LT(pos("seq done"), static_cast<long>(reference.size()));
}

TEST(TweenTest, CallbacksSeeEveryTweenAtTheirInstant) {
    // Callbacks at 0.5 s read x, which another tween moves from 0 to 100
    // over 1 s; one of them was created before that tween, one after.
    const std::vector<std::vector<double>> patterns = {
        {0.75}, repeat(1.0 / 60.0, 45), {0.1, 0.3, 0.2, 0.15}, {0.49, 0.26}, {0.5, 0.25}};
    for (const auto& steps : patterns) {
        TweenManager m;
        double x = 0, y = -1, seenEarly = -1, seenLate = -1;
        auto early = m.sequence();
        // Fires inside a longer step in most patterns, yet must read x as of 0.5 s, which is 50,
        // and not as of the frame's end. This needs the other tweens brought to the callback's
        // time before it runs.
        early.insertCallback(0.5, [&] {
            seenEarly = x;
            m.to(
                TweenTarget::none(), [&] { return x; }, [&](double v) { y = v; }, 0.0, 0.5);
        });
        m.fromTo(TweenTarget::none(), 0.0, 100.0, 1.0, [&](double v) { x = v; });
        auto late = m.sequence();
        late.insertCallback(0.5, [&] { seenLate = x; });
        // Each pattern adds up to 0.75 s; the last one stops exactly on the callback's time.
        for (double dt : steps)
            m.update(dt);
        EXPECT_NEAR(seenEarly, 50, 1e-9) << steps.size();
        EXPECT_NEAR(seenLate, 50, 1e-9) << steps.size();
        // The new tween started from 50 at 0.5 s and is half way to 0 after the remaining 0.25 s.
        EXPECT_NEAR(y, 25, 1e-9) << steps.size();
        EXPECT_NEAR(x, 75, 1e-9) << steps.size();
    }
}

TEST(TweenTest, StartedDuringABigStepUsesTheRestOfIt) {
    TweenManager m;
    double second = -1;
    m.fromTo(TweenTarget::none(), 0.0, 1.0, 1.0, [](double) {}).onComplete([&] {
        m.fromTo(TweenTarget::none(), 0.0, 1.0, 2.0, [&](double v) { second = v; });
    });
    m.update(2.0);
    // The first tween ends at 1 s and leaves 1 s of the step to the second, which is half of its 2
    // s.
    EXPECT_NEAR(second, 0.5, 1e-9);
    // Started outside update(): starts with the next frame.
    double third = -1;
    m.fromTo(TweenTarget::none(), 0.0, 1.0, 1.0, [&](double v) { third = v; });
    m.update(0.25);
    EXPECT_NEAR(third, 0.25, 1e-9);
}

TEST(TweenTest, FinishedTweensLetGoOfTheirClosures) {
    // A callback holding its own tween's handle must not keep it alive.
    for (bool kill : {false, true}) {
        TweenManager m;
        auto token = std::make_shared<int>(0);
        std::weak_ptr<int> watch = token;
        {
            Tween t = m.fromTo(TweenTarget::none(), 0.0, 1.0, 1.0, [token](double) {});
            // Forms a cycle: the tween owns a callback that owns a handle to the tween. Unless the
            // closures are dropped when the tween ends, neither could be freed. The sequence below
            // does the same through its callback.
            t.onComplete([t, token] {});
            Sequence seq = m.sequence();
            seq.append(m.fromTo(TweenTarget::none(), 0.0, 1.0, 1.0, [token](double) {}))
                .appendCallback([seq, token] {});
            if (kill)
                m.killAll();
            // Gives up the test's own share, so from here the four copies inside the closures are
            // what keeps the token alive.
            token.reset();
        }
        m.update(2.0);
        // The manager still exists at this point, so the closures must have been released by
        // completion or kill and not by its destructor.
        EXPECT_TRUE(watch.expired()) << (kill ? "killed" : "completed");
    }
}

TEST(TweenTest, ThrowingSetterEndsOnlyItsTween) {
    TweenManager m;
    log::setEcho(false);
    // The journal outlives single tests, so it is emptied for the search below to find this test's
    // own entry.
    log::clearJournal();
    double other = 0;
    int calls = 0;
    m.fromTo(TweenTarget::none(), 0.0, 1.0, 1.0, [&](double) {
        ++calls;
        throw std::runtime_error("no such child");
    });
    m.fromTo(TweenTarget::none(), 0.0, 1.0, 1.0, [&](double v) { other = v; });
    // The setter throws here, but the exception must not leave update(), and the tween created
    // after it must still advance.
    m.update(0.5);
    // A second step shows that the failed tween was removed: calls stays at 1 while other goes on
    // to 0.75.
    m.update(0.25);
    log::setEcho(true);
    EXPECT_EQ(calls, 1);
    EXPECT_NEAR(other, 0.75, 1e-9);
    EXPECT_TRUE(log::journalContains("ERROR:tween failed: no such child"));
}

TEST(TweenTest, TaskAwaitsATween) {
    TweenManager m;
    TaskScheduler s;
    Lifetime owner;
    double x = 0;
    std::vector<std::string> log;
    // The captures live in the lambda object and not in the coroutine frame, so body is a named
    // variable that stays alive while the task is suspended.
    auto body = [&]() -> Task {
        co_await waitForTween(
            m.fromTo(TweenTarget::none(), 0.0, 1.0, 0.5, [&](double v) { x = v; }));
        log.push_back("first " + std::to_string(x));
        Tween killed = m.fromTo(TweenTarget::none(), 0.0, 1.0, 5.0, [](double) {});
        killed.kill();
        // Waiting on a killed tween has to resume the task. Its 5 s would not pass within the 40
        // frames, so "killed" in the log cannot come from normal completion.
        co_await waitForTween(killed);
        log.push_back("killed");
    };
    s.start(owner.ref(), body());
    for (int frame = 1; frame <= 40; ++frame) { // frame order: tasks, then tweens
        // The scheduler takes the absolute time, while the tween manager on the next line takes
        // the step length.
        s.update(frame / 60.0);
        m.update(1.0 / 60.0);
    }
    // The value 1.000000 shows that the setter had received the end value before the waiting task
    // went on.
    EXPECT_EQ(log, (std::vector<std::string>{"first 1.000000", "killed"}));
}

} // namespace
} // namespace tavrin
