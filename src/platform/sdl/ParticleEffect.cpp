// Particle simulation; see ParticleEffect.h.
#include "platform/sdl/ParticleEffect.h"

#include "platform/view/Draw.h"

#include "platform/sdl/Audio.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

namespace tavrin {

namespace {

// Simulates short-lived particles for a view: play() starts an emission cycle, step() advances it,
// and spawn() fills in each new particle from the settings. Layout values arrive through declare()
// and are turned into settings by awake(), which must run before they take full effect. Randomness
// comes from one generator per effect, so a fixed seed replays the same pattern, while effects
// without one draw differing seeds from a shared counter. The counter steps_ marks each change,
// letting drawSummary() report it without looking at the particles.
std::uint64_t nextSeed() {
    static std::atomic<std::uint64_t> counter{0x9E3779B9u};
    return counter.fetch_add(0x632BE59Bu);
}

float lerpf(float a, float b, float t) { return a + (b - a) * t; }

} // namespace

ParticleEffect::ParticleEffect() : ParticleEffect(Settings{}) {}

ParticleEffect::ParticleEffect(Settings settings) : settings_(std::move(settings)) {
    // The generated seed is not written back to the settings. They keep 0, so play() doesn't
    // reseed and each replay looks different.
    random_.seed(settings_.seed ? settings_.seed : nextSeed());
}

void ParticleEffect::setSettings(Settings s) {
    // Compared before the settings are replaced. Only a new nonzero seed restarts the sequence, so
    // changing a rate or a colour in mid-play doesn't repeat earlier particles.
    bool reseed = s.seed != 0 && s.seed != settings_.seed;
    settings_ = std::move(s);
    if (reseed) random_.seed(settings_.seed);
}

std::string ParticleEffect::describe() const {
    return std::string(playing_ ? "playing" : "stopped") + " particles=" + std::to_string(particles_.size());
}

// Most fields go straight to the settings. Gravity, colours and seed have their own members
// because awake() has to convert them.
void ParticleEffect::declare(ControllerDecl& s) {
    Settings& t = settings_;
    s.field("rate", t.emissionRate);
    s.field("burst", t.burst);
    s.field("duration", t.duration);
    s.field("loop", t.looping);
    s.field("playOnAwake", t.playOnAwake);
    s.field("lifetimeMin", t.lifetimeMin);
    s.field("lifetimeMax", t.lifetimeMax);
    s.field("speedMin", t.speedMin);
    s.field("speedMax", t.speedMax);
    s.field("direction", t.direction);
    s.field("spread", t.spread);
    s.field("radius", t.emitRadius);
    s.field("gravityX", gravityX_);
    s.field("gravityY", gravityY_);
    s.field("damping", t.damping);
    s.field("spinMin", t.spinMin);
    s.field("spinMax", t.spinMax);
    s.field("sizeVariation", t.sizeVariation);
    s.field("startSize", t.startSize);
    s.field("endSize", t.endSize);
    s.field("colors", colors_);
    s.field("maxParticles", t.maxParticles);
    s.field("additive", t.additive);
    s.field("seed", seedValue_);
    s.field("sprite", sprite_);
    s.operation("play", [this] { play(); });
    s.operation("stop", [this] { stop(); });
    s.operation("clear", [this] { clear(); });
    s.operation("emit", [this](const BindArg& a) { emit(a.asInt()); });
}

void ParticleEffect::awake() {
    // Layout values: gravity as two numbers, colour stops as a list.
    if (gravityX_ != 0.f || gravityY_ != 0.f) settings_.gravity = {gravityX_, gravityY_};
    // Zero or a negative number means no seed was given, and the one in the settings stays.
    if (seedValue_ > 0) {
        settings_.seed = static_cast<std::uint64_t>(seedValue_);
        random_.seed(settings_.seed);
    }
    if (!colors_.empty()) {
        Gradient g;
        for (std::size_t i = 0; i < colors_.size(); ++i) {
            auto c = parseHtmlColor(colors_[i]);
            if (!c) throw std::runtime_error("ParticleEffect.colors: '" + colors_[i] + "' is not a colour (on " +
                                             view().fullPath() + ")");
            // Stops are spread evenly over the life: three colours sit at 0, 0.5 and 1. A single
            // colour goes to 0, which also avoids dividing by zero.
            g.addStop(colors_.size() == 1 ? 0.f : static_cast<float>(i) / static_cast<float>(colors_.size() - 1), *c);
        }
        settings_.colorOverLife = g;
    }
    // Comes last so that the opening burst already uses the gravity, seed and colours set above.
    if (settings_.playOnAwake) play();
}

void ParticleEffect::onDisable() {
    // An inactive effect stops as a hidden one would; it starts again only
    // when told.
    playing_ = false;
    particles_.clear();
}

// Restarts the cycle but keeps particles still alive from an earlier play. Reseeding comes before
// the burst, so a seeded burst looks the same each time.
void ParticleEffect::play() {
    playing_ = true;
    cycleTime_ = 0.f;
    emitDebt_ = 0.f;
    if (settings_.seed) random_.seed(settings_.seed);
    emit(settings_.burst);
}

// Without clearing, living particles go on moving and ageing out in stepOnce(); only new births
// stop.
void ParticleEffect::stop(bool clearParticles) {
    playing_ = false;
    if (clearParticles) particles_.clear();
}

void ParticleEffect::emit(int n) {
    // Counted here as well as in step(), so a burst fired between steps still changes the draw
    // summary.
    ++steps_;
    for (int i = 0; i < n; ++i) spawn();
}

void ParticleEffect::spawn() {
    // At the limit the birth is dropped, not postponed, and no random numbers are used for it.
    if (static_cast<int>(particles_.size()) >= settings_.maxParticles) return;
    const Settings& s = settings_;
    auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(random_.unit()); };
    Particle p;
    if (s.emitRadius > 0.f) {
        float a = uniform(0.f, 6.2831853f);
        // The square root spreads births evenly over the disc; a plain random radius would crowd
        // them at the centre. A draw of 0.25 lands at half the radius.
        float r = s.emitRadius * std::sqrt(static_cast<float>(random_.unit()));
        p.position = {std::cos(a) * r, std::sin(a) * r};
    }
    // The spread is the full width in degrees, centred on the direction: direction 90 with spread
    // 30 gives 75 to 105.
    float angle = (s.direction + uniform(-0.5f, 0.5f) * s.spread) * 3.14159265f / 180.f;
    float speed = uniform(s.speedMin, s.speedMax);
    p.velocity = {std::cos(angle) * speed, std::sin(angle) * speed};
    p.lifetime = std::max(0.01f, uniform(s.lifetimeMin, s.lifetimeMax));
    p.rotation = uniform(0.f, 360.f);
    p.spin = uniform(s.spinMin, s.spinMax);
    // Variation only shrinks: 0.3 gives factors from 0.7 to 1.
    p.sizeFactor = 1.f - std::clamp(s.sizeVariation, 0.f, 1.f) * static_cast<float>(random_.unit());
    particles_.push_back(p);
}

Color ParticleEffect::colorOf(const Particle& p) const { return settings_.colorOverLife.evaluate(p.life()); }

float ParticleEffect::sizeOf(const Particle& p) const {
    // Sizes run from start to end over the life, then take the particle's own factor: 40 to 10 at
    // half life with factor 0.8 is 25 * 0.8 = 20. A negative end size is held at 0.
    return std::max(0.f, lerpf(settings_.startSize, settings_.endSize, std::clamp(p.life(), 0.f, 1.f)) * p.sizeFactor);
}

Component::DrawSummary ParticleEffect::drawSummary() const {
    if (particles_.empty()) return {};
    std::uint64_t h = drawHashMix(0x9A27u, steps_);
    h = drawHashMix(h, std::uint64_t{particles_.size()});
    h = drawHashMix(h, sprite_ ? sprite_->id() : 0u);
    // The lowest bit is set so that the hash of an effect with particles can't be 0.
    return {h | 1u, -1.f};
}

void ParticleEffect::step(double dt) {
    if (dt <= 0.0) return;
    if (!particles_.empty() || playing_) ++steps_;
    // A long frame is cut into pieces of at most 1/30 s, so a slow frame moves particles much as
    // several quick ones would. 0.05 s runs as 0.033 and then 0.017.
    constexpr double kMaxStep = 1.0 / 30.0;
    while (dt > 0.0) {
        double h = std::min(dt, kMaxStep);
        stepOnce(static_cast<float>(h));
        dt -= h;
    }
}

void ParticleEffect::stepOnce(float dt) {
    // Age and move what lives, then add this step's births.
    const Settings& s = settings_;
    // Heavy damping stops a particle and can't reverse it: damping 40 over 1/30 s would give -0.33
    // and is held at 0.
    float keep = std::max(0.f, 1.f - s.damping * dt);
    for (auto& p : particles_) {
        p.age += dt;
        // Velocity changes before position, so this step's gravity and damping already count in
        // the move.
        p.velocity += s.gravity * dt;
        p.velocity *= keep;
        p.position += p.velocity * dt;
        p.rotation += p.spin * dt;
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [](const Particle& p) { return p.age >= p.lifetime; }),
                     particles_.end());
    if (!playing_) return;
    float emitting = dt;
    // A small tolerance: frame steps summed in floats fall just short of
    // the duration.
    if (cycleTime_ + dt >= s.duration - 1e-4f) {
        // A cycle that ends within this step emits only for what is left: with duration 1 and 0.99
        // elapsed, that is 0.01 s. A looping one emits for the whole step and carries the excess
        // into the next cycle.
        emitting = std::max(0.f, s.duration - cycleTime_);
        if (s.looping) {
            cycleTime_ = cycleTime_ + dt - s.duration;
            emitting = dt;
        } else {
            cycleTime_ = s.duration;
            playing_ = false;
        }
    } else {
        cycleTime_ += dt;
    }
    // Fractions of a particle carry over. At rate 50 and 1/60 s steps the debt reaches 0.83, with
    // no birth, then 1.67, giving one birth and leaving 0.67. Truncating without the carry would
    // emit nothing at all.
    emitDebt_ += s.emissionRate * emitting;
    int births = static_cast<int>(emitDebt_);
    emitDebt_ -= static_cast<float>(births);
    emit(births);
}

// The strings are the names layouts use to attach these controllers, so renaming one breaks the
// layouts that mention it.
void registerMediaControllers() {
    controllers().add<ParticleEffect>("ParticleEffect");
    controllers().add<AudioSource>("AudioSource");
}

} // namespace tavrin
