// The particle effect component: sparks, confetti and glows of the pack
// reveal. Particles are born at the view's pivot (or inside a circle around
// it) at an emission rate and in bursts, fly in a direction with a spread and
// a speed, fall with gravity, and change colour and size over their life.
// The simulation is plain C++ stepped by the frame loop's update, so headless
// runs and tests step it exactly as the window does; the SDL renderer draws
// the particles (a soft dot, or the effect's sprite, tinted). Positions are
// in the view's own space, so moving the view moves its particles.
//
// Layouts attach it as the controller "ParticleEffect" with its settings as
// fields (ParticleEffect.rate="40", ParticleEffect.startColor="#FFDB57", ...)
// and bind its operations play, stop, clear and emit(N).
#pragma once

#include "platform/core/Random.h"
#include "platform/view/Assets.h"
#include "platform/view/Color.h"
#include "platform/layout/Controller.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin {

class ParticleEffect : public Controller {
public:
    struct Particle {
        Vec2 position;
        Vec2 velocity;
        float age = 0.f;
        float lifetime = 1.f;
        float rotation = 0.f;     // degrees
        float spin = 0.f;         // degrees per second
        float sizeFactor = 1.f;   // per-particle variation of the size curve
        // Fraction of life lived, 0..1.
        float life() const { return lifetime > 0.f ? age / lifetime : 1.f; }
    };

    struct Settings {
        float emissionRate = 20.f;  // particles per second while emitting
        int burst = 0;              // particles emitted at once on play()
        float duration = 1.f;       // seconds of emission per cycle
        bool looping = true;        // emission starts again after duration
        bool playOnAwake = false;
        float lifetimeMin = 1.f, lifetimeMax = 1.f; // seconds
        float speedMin = 200.f, speedMax = 400.f;   // canvas units per second
        float direction = 90.f;     // degrees counter-clockwise from +x (90 = up)
        float spread = 360.f;       // full cone angle in degrees
        float emitRadius = 0.f;     // births spread over a disc of this radius
        Vec2 gravity{0.f, 0.f};     // canvas units per second squared
        float damping = 0.f;        // fraction of velocity lost per second
        float spinMin = 0.f, spinMax = 0.f; // degrees per second
        float sizeVariation = 0.f;  // 0..1: sizes vary by up to this fraction
        float startSize = 24.f, endSize = 0.f; // canvas units over life
        Gradient colorOverLife{{0.f, Color{1.f, 1.f, 1.f, 1.f}}, {1.f, Color{1.f, 1.f, 1.f, 0.f}}};
        int maxParticles = 400;
        bool additive = false;      // glows add light instead of covering
        std::uint64_t seed = 0;     // 0: a seed of the effect's own
    };

    ParticleEffect();
    explicit ParticleEffect(Settings settings);

    std::string typeName() const override { return "ParticleEffect"; }
    std::string describe() const override;
    void declare(ControllerDecl& decl) override;

    Settings& settings() { return settings_; }
    const Settings& settings() const { return settings_; }
    void setSettings(Settings s);

    // Picture of each particle; null draws a soft round dot.
    const PictureRef& sprite() const { return sprite_; }
    void setSprite(PictureRef sprite) { sprite_ = std::move(sprite); }

    // Starts emitting (the burst first) from the beginning of a cycle.
    void play();
    // Stops emitting; live particles finish their lives unless cleared.
    void stop(bool clear = false);
    // Emitting now.
    bool isPlaying() const { return playing_; }
    // Emitting or with particles still alive.
    bool isAlive() const { return playing_ || !particles_.empty(); }
    // Emits n particles at once (not counted against the rate).
    void emit(int n);
    void clear() { particles_.clear(); }

    const std::vector<Particle>& particles() const { return particles_; }
    // A particle's colour and size now (the curves at its life).
    Color colorOf(const Particle& p) const;
    float sizeOf(const Particle& p) const;

    // Advances by dt seconds; long steps are cut into steps of at most 1/30 s
    // so one large headless step matches many small ones closely.
    void step(double dt);

    void awake() override;
    void update(double dt) override { step(dt); }
    DrawSummary drawSummary() const override;
    void onDisable() override;

private:
    void stepOnce(float dt);
    void spawn();

    Settings settings_;
    PictureRef sprite_;
    // Layout values that need converting in awake().
    std::vector<std::string> colors_; // colour stops, evenly spaced
    float gravityX_ = 0.f, gravityY_ = 0.f;
    int seedValue_ = 0;
    Random random_;
    std::vector<Particle> particles_;
    bool playing_ = false;
    float cycleTime_ = 0.f;
    float emitDebt_ = 0.f;
    std::uint64_t steps_ = 0; // changes with every step that moved particles
};

// Registers the controllers of this library ("ParticleEffect",
// "AudioSource") for layouts; the app calls it with its own registrations.
void registerMediaControllers();

} // namespace tavrin
