// Tweens: values animated over time on the frame clock.
//
// A tween moves a value from A to B over a duration with an easing curve and
// hands each new value to a setter. Tweens have a delay, loops (a count or
// endless; restart or yoyo), and start, update, loop and completion
// callbacks. A Sequence places tweens and callbacks on a timeline (append,
// join, insert at a time, intervals) and is itself a tween, so it can loop,
// be delayed and be nested.
//
// Targets. A tween may be bound to a target: an identity (the view) and a
// LifetimeRef of it. The moment the target is gone the tween is dropped
// without touching it and without calling any of its callbacks; killTarget()
// stops every tween of a target on request.
//
// Time. update(dt) is called once a frame. Internally time is counted in
// whole microseconds and the manager steps from event to event (a start, a
// loop end, a completion, a sequence callback), so one large step gives the
// same end state and the same order of start/loop/complete/sequence
// callbacks as many small ones, across all tweens of the manager. Events at
// the same instant fire in the order the tweens were created (inside a
// sequence: in the order its items were added). At each event instant every
// tween is first brought to that instant, so a callback sees the values all
// tweens have at that moment (and a tween it starts captures them). Update
// callbacks fire after every value change; how many times depends on the
// frame pattern, but the last one of a tween always sees its final value.
// A sequence running backwards (odd yoyo loops) shows its children's values
// without firing their callbacks or its own inserted callbacks.
//
// Tweens started inside a callback during update() start at the instant of
// the event that ran the callback and use the rest of that step: a chain of
// tweens started from completion callbacks keeps its exact timing whatever
// the frame rate. Tweens started outside update() (a tap, a task) start at
// the manager's current time, so the next update() counts in full.
//
// Handles (Tween, Sequence) are cheap shared references; configure a tween
// right after creating it (setDelay, setEase, setLoops, callbacks) and add a
// tween to a sequence before the next update(). Once a tween has finished
// or was killed the manager lets go of its setter and callbacks (so a
// callback may hold the tween's own handle without keeping it alive); a
// finished tween cannot be played again. Main thread only.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/anim/Easing.h"
#include "platform/core/Lifetime.h"

namespace tavrin {

class TweenManager;
using TweenId = std::uint64_t;

enum class LoopType {
    Restart, // every loop runs from the start value
    Yoyo,    // odd loops run backwards
};

// Who a tween animates: an identity for killTarget() and the target's
// lifetime. An unbound target (the default) never expires.
struct TweenTarget {
    const void* key = nullptr;
    LifetimeRef life;
    bool bound = false;

    static TweenTarget none() { return {}; }
    static TweenTarget of(const void* key, LifetimeRef life) {
        return {key, std::move(life), true};
    }
};

namespace detail {
class TweenNode;

template <class T> T lerpValue(const T& from, const T& to, double k) {
    if constexpr (std::is_arithmetic_v<T>) {
        return static_cast<T>(from + (to - from) * k);
    } else {
        return lerp(from, to, k); // found by argument-dependent lookup
    }
}
} // namespace detail

// A handle to a tween. A default-constructed handle refers to nothing and
// ignores every call.
class Tween {
public:
    Tween() = default;

    TweenId id() const;
    bool valid() const { return node_ != nullptr; }
    // Neither complete, killed, nor dropped with its target.
    bool isActive() const;
    bool isComplete() const;
    // One loop in seconds (a sequence: its timeline).
    double duration() const;

    Tween& setDelay(double seconds);
    Tween& setEase(Ease ease);
    // count < 0: endless. A zero-length tween cannot loop and runs once.
    Tween& setLoops(int count, LoopType type = LoopType::Restart);
    Tween& setTarget(TweenTarget target);
    Tween& onStart(std::function<void()> callback);
    // After every value change, with the value already set.
    Tween& onUpdate(std::function<void()> callback);
    // At the end of every loop (the last one included), before onComplete.
    Tween& onStepComplete(std::function<void()> callback);
    Tween& onComplete(std::function<void()> callback);
    // Stops the tween where it is; no callback fires.
    void kill();

protected:
    friend class TweenManager;
    friend class Sequence;
    Tween(std::shared_ptr<detail::TweenNode> node, TweenManager* manager)
        : node_(std::move(node)), manager_(manager) {}

    std::shared_ptr<detail::TweenNode> node_;
    TweenManager* manager_ = nullptr;
};

// A timeline of tweens and callbacks. Adding a tween takes it out of the
// manager's list: from then on it plays as part of the sequence. Later
// changes to a child's delay or duration do not move items already placed.
class Sequence : public Tween {
public:
    Sequence() = default;

    // At the end of the timeline so far.
    Sequence& append(const Tween& tween);
    // At the start time of the item added last, in parallel with it.
    Sequence& join(const Tween& tween);
    // At a time from the start of the sequence.
    Sequence& insert(double atSeconds, const Tween& tween);
    Sequence& appendInterval(double seconds);
    Sequence& appendCallback(std::function<void()> callback);
    Sequence& insertCallback(double atSeconds, std::function<void()> callback);

private:
    friend class TweenManager;
    Sequence(std::shared_ptr<detail::TweenNode> node, TweenManager* manager)
        : Tween(std::move(node), manager) {}
    void place(std::int64_t at, const Tween& tween);
};

class TweenManager {
public:
    TweenManager();
    ~TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    // Advances every tween by dt seconds (negative or NaN counts as 0).
    void update(double dt);
    void kill(TweenId id);
    // Kills every tween (also inside sequences) bound to the target.
    void killTarget(const void* target);
    void killAll();
    // Top-level tweens and sequences still playing or waiting for their delay.
    std::size_t activeCount() const;
    bool isTweening(const void* target) const;
    // There is no upper limit; this only reserves room for screens that
    // know they will run many tweens at once.
    void setCapacity(std::size_t tweens, std::size_t sequences);

    // A value from `from` to `end`.
    template <class T, class Setter>
    Tween fromTo(TweenTarget target, T from, T end, double duration, Setter setter) {
        return makeTweener(std::move(target), duration, nullptr,
                           [from, end, setter = std::move(setter)](double k) mutable {
                               setter(detail::lerpValue(from, end, k));
                           });
    }

    // From the value the getter gives when the tween starts (after its
    // delay, on its first loop) to `end`.
    template <class T, class Getter, class Setter>
    Tween to(TweenTarget target, Getter getter, Setter setter, T end, double duration) {
        auto start = std::make_shared<T>(end);
        return makeTweener(
            std::move(target), duration,
            [start, getter = std::move(getter)]() mutable { *start = getter(); },
            [start, end, setter = std::move(setter)](double k) mutable {
                setter(detail::lerpValue(*start, end, k));
            });
    }

    // Eased progress from 0 to 1 handed to `apply`; the building block of
    // the typed forms. `capture` (may be empty) runs when the tween first
    // starts.
    Tween makeTweener(TweenTarget target, double duration, std::function<void()> capture,
                      std::function<void(double)> apply);

    // An empty sequence, started like any tween.
    Sequence sequence(TweenTarget target = {});

private:
    friend class Sequence;
    struct Entry {
        std::shared_ptr<detail::TweenNode> node;
        std::int64_t start = 0;
        bool removed = false;
        bool adopted = false;   // moved into a sequence, which now plays it
        bool pending = false;   // has an event at the instant being stepped to
        std::int64_t next = -1; // its next event as last computed; -1: not yet
    };

    Tween registerNode(std::shared_ptr<detail::TweenNode> node);
    void adopt(const std::shared_ptr<detail::TweenNode>& node);
    void stepTo(std::int64_t now);
    std::int64_t nextEventTime();
    void compact();

    std::vector<Entry> entries_;
    double clockSeconds_ = 0.0;
    std::int64_t now_ = 0; // microseconds
    TweenId nextId_ = 1;
    bool updating_ = false;
};

// The process-wide manager the frame loop updates.
TweenManager& tweens();

} // namespace tavrin
