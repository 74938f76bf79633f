// The particle simulation, stepped as the headless frame loop steps it.
#include "platform/layout/LayoutLoader.h"
#include "platform/sdl/Audio.h"
#include "platform/sdl/ParticleEffect.h"
#include "platform/view/View.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Baseline where nothing happens by itself: no steady emission, no speed and a fixed seed, so each
// test switches on just what it checks. The 10 second lifetime outlasts the simulated time of
// these tests, so particles expire only where a test shortens it.
ParticleEffect::Settings still() {
    ParticleEffect::Settings s;
    s.emissionRate = 0.f;
    s.lifetimeMin = s.lifetimeMax = 10.f;
    s.speedMin = s.speedMax = 0.f;
    s.seed = 42;
    return s;
}

// Takes whole steps of dt and never a shorter last one. The 1e-9 slack absorbs rounding in the
// running sum: 1.0 s at 1/60 must give 60 steps, and a sum landing just under 1.0 would otherwise
// add a 61st.
void stepFor(ParticleEffect& fx, double seconds, double dt) {
    for (double t = 0; t < seconds - 1e-9; t += dt) fx.step(dt);
}

} // namespace

// Playing and having live particles are separate states: the rate case ends with 20 alive but not
// playing, the short-lived one with none alive but still playing.
TEST(ParticleEffect, EmissionBurstsLifetimeAndCap) {
    struct Case {
        const char* name;
        ParticleEffect::Settings settings;
        double seconds;
        std::size_t alive;
        bool playing;
    };
    auto s = still();
    auto burst = s;
    burst.burst = 12;
    auto rate = s;
    // 20 per second for a 1 second duration makes 20 particles, and still 20 after 2 seconds. The
    // looping copy goes on to 40.
    rate.emissionRate = 20.f;
    rate.duration = 1.f;
    rate.looping = false;
    auto looping = rate;
    looping.looping = true;
    auto shortLived = burst;
    shortLived.lifetimeMin = shortLived.lifetimeMax = 0.5f;
    auto capped = rate;
    // Uncapped, this would reach 1000 in its one second, so the expected 50 can come only from
    // maxParticles.
    capped.emissionRate = 1000.f;
    capped.maxParticles = 50;
    const Case cases[] = {
        {"burst", burst, 0.1, 12, true},
        {"rate for its duration", rate, 1.0, 20, false},
        {"rate stops after duration", rate, 2.0, 20, false},
        {"looping keeps emitting", looping, 2.0, 40, true},
        {"lifetime ends particles", shortLived, 0.6, 0, true},
        {"cap", capped, 1.0, 50, false},
    };
    for (const auto& c : cases) {
        ParticleEffect fx(c.settings);
        fx.play();
        stepFor(fx, c.seconds, 1.0 / 60.0);
        EXPECT_EQ(fx.particles().size(), c.alive) << c.name;
        EXPECT_EQ(fx.isPlaying(), c.playing) << c.name;
    }
}

// With lifetimes of 0.8 to 1.2 s, particles are born and die inside the single 2 second step. It
// must therefore place births, deaths and motion at their own times within the step, as the 60
// small steps do.
TEST(ParticleEffect, OneLongStepMatchesManySmallOnes) {
    auto s = still();
    s.emissionRate = 30.f;
    s.duration = 3.f;
    s.looping = false;
    s.lifetimeMin = 0.8f;
    s.lifetimeMax = 1.2f;
    s.speedMin = 100.f;
    s.speedMax = 300.f;
    s.gravity = {0.f, -500.f};
    ParticleEffect a(s), b(s);
    a.play();
    b.play();
    a.step(2.0);
    stepFor(b, 2.0, 1.0 / 30.0);
    // The loop below pairs particles by index, so the counts must agree before it runs.
    ASSERT_EQ(a.particles().size(), b.particles().size());
    for (std::size_t i = 0; i < a.particles().size(); ++i) {
        EXPECT_NEAR(a.particles()[i].position.x, b.particles()[i].position.x, 0.5);
        EXPECT_NEAR(a.particles()[i].position.y, b.particles()[i].position.y, 0.5);
    }
}

TEST(ParticleEffect, MotionCurvesAndSeeds) {
    auto s = still();
    s.burst = 1;
    s.speedMin = s.speedMax = 100.f;
    s.direction = 90.f;
    s.spread = 0.f;
    s.lifetimeMin = s.lifetimeMax = 2.f;
    s.startSize = 40.f;
    s.endSize = 0.f;
    s.colorOverLife = Gradient{{0.f, Color{1, 0, 0, 1}}, {1.f, Color{0, 0, 1, 0}}};
    ParticleEffect fx(s);
    fx.play();
    // Half of the 2 second life: 100 units straight up at speed 100, size midway from 40 to 0, and
    // red and alpha both midway from 1 to 0.
    fx.step(1.0);
    ASSERT_EQ(fx.particles().size(), 1u);
    const auto& p = fx.particles()[0];
    EXPECT_NEAR(p.position.x, 0.f, 1e-3);
    EXPECT_NEAR(p.position.y, 100.f, 1e-2);
    EXPECT_NEAR(fx.sizeOf(p), 20.f, 1e-3);
    Color c = fx.colorOf(p);
    EXPECT_NEAR(c.r, 0.5f, 1e-3);
    EXPECT_NEAR(c.a, 0.5f, 1e-3);

    // The same seed replays the same particles; play() restarts the seed.
    auto spread = still();
    spread.burst = 5;
    spread.speedMin = 10.f;
    spread.speedMax = 500.f;
    ParticleEffect x(spread), y(spread);
    x.play();
    y.play();
    x.step(0.5);
    y.step(0.5);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(x.particles()[i].position, y.particles()[i].position);
    // A copy, so the check after the restart does not read from the particle list being restarted.
    Vec2 first = x.particles()[0].velocity;
    x.stop(true);
    x.play();
    EXPECT_EQ(x.particles()[0].velocity, first);
}

TEST(ParticleEffect, HostedByAViewItStopsWhenHidden) {
    auto root = View::create("root");
    auto s = still();
    s.burst = 8;
    s.playOnAwake = true;
    auto& fx = root->addComponent<ParticleEffect>(s);
    // There is no frame loop here, so the test calls awake() itself. The burst of 8 is out at
    // once, without a step.
    fx.awake();
    EXPECT_EQ(fx.particles().size(), 8u);
    fx.stop();
    EXPECT_TRUE(fx.isAlive()); // live particles finish their lives
    EXPECT_FALSE(fx.isPlaying());
    // Started again so that hiding the view is tested on a playing effect. Unlike stop(), hiding
    // leaves nothing alive.
    fx.play();
    root->setActive(false);
    EXPECT_FALSE(fx.isAlive());
}

TEST(ParticleEffect, LayoutsSetItUp) {
    registerMediaControllers();
    auto root = View::create("root");
    layout::loadSceneText(R"(<scene>
      <view path="Sparks" controller="ParticleEffect" ParticleEffect.rate="40" ParticleEffect.burst="6"
            ParticleEffect.lifetimeMin="0.5" ParticleEffect.lifetimeMax="0.5" ParticleEffect.gravityY="-900"
            ParticleEffect.colors="#FFDB57,#C99A2E00" ParticleEffect.additive="true" ParticleEffect.playOnAwake="true"/>
      <view path="Sound" controller="AudioSource" AudioSource.sound="Sounds/cheer" AudioSource.volume="0.5"/>
    </scene>)",
                  "inline", *root);
    auto& fx = root->get("Sparks").require<ParticleEffect>();
    EXPECT_FLOAT_EQ(fx.settings().emissionRate, 40.f);
    EXPECT_EQ(fx.settings().gravity, (Vec2{0.f, -900.f}));
    EXPECT_TRUE(fx.settings().additive);
    EXPECT_EQ(fx.settings().colorOverLife.evaluate(0.f), (Color::rgba8(0xFF, 0xDB, 0x57)));
    // The colour list spans the life from first to last, and the last one's trailing 00 is its
    // alpha.
    EXPECT_EQ(fx.settings().colorOverLife.evaluate(1.f).a, 0.f);
    EXPECT_TRUE(fx.isPlaying());
    EXPECT_EQ(fx.particles().size(), 6u);
    // Bindings reach its operations.
    EXPECT_TRUE(fx.invoke("emit", BindArg::number(4)));
    // 6 from the burst plus 4 emitted by the call. The rate of 40 adds nothing, since no step has
    // run.
    EXPECT_EQ(fx.particles().size(), 10u);
    auto& sound = root->get("Sound").require<AudioSource>();
    EXPECT_EQ(sound.sound, "Sounds/cheer");
    EXPECT_FLOAT_EQ(sound.volume, 0.5f);

    // Neither colour name can be read, and the load must throw instead of falling back to a
    // default.
    auto bad = View::create("root");
    EXPECT_THROW(layout::loadSceneText(R"(<scene><view path="X" controller="ParticleEffect" ParticleEffect.colors="gold,nope"/></scene>)",
                               "inline", *bad),
                 std::exception);
}
