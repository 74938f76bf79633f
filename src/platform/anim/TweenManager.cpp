// The tween engine: tweeners and sequences as nodes on an integer timeline
// (microseconds), and a manager that steps all of them from event to event.
#include "platform/anim/TweenManager.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <string>

#include "platform/core/Log.h"

namespace tavrin {

namespace detail {

namespace {

constexpr std::int64_t kInf = std::numeric_limits<std::int64_t>::max() / 4;

std::int64_t add(std::int64_t a, std::int64_t b) {
    if (a >= kInf || b >= kInf)
        return kInf;
    return std::min(a + b, kInf);
}

std::int64_t mul(std::int64_t d, std::int64_t n) {
    if (d <= 0 || n <= 0)
        return 0;
    if (d >= kInf || d > kInf / n)
        return kInf;
    return d * n;
}

std::int64_t ticks(double seconds) {
    if (!(seconds > 0.0))
        return 0;
    if (seconds > 1e12)
        return kInf;
    return std::llround(seconds * 1e6);
}

// Runs a callback copied out first: the callback may replace itself or kill
// its own tween.
void call(const std::function<void()>& callback) {
    if (callback) {
        auto copy = callback;
        copy();
    }
}

} // namespace

class TweenNode {
public:
    virtual ~TweenNode() = default;

    TweenId id = 0;
    TweenTarget target;
    std::int64_t delay = 0;
    int loops = 1;
    LoopType loopType = LoopType::Restart;
    Ease ease = Ease::Linear;
    std::function<void()> onStart, onUpdate, onStepComplete, onComplete;

    // Playback state; `elapsed` counts from the node's start, delay included.
    std::int64_t elapsed = 0;
    std::int64_t loop = 0;
    bool started = false;
    bool completed = false;
    bool killed = false;
    bool captured = false; // start values are taken once, on the first start

    bool dead() const { return killed || (target.bound && target.life.expired()); }

    virtual std::int64_t loopDuration() const = 0;

    std::int64_t totalDuration() const {
        const std::int64_t d = loopDuration();
        if (d <= 0)
            return delay;
        if (loops < 0)
            return kInf;
        return add(delay, mul(d, loops));
    }

    // The earliest event at or after elapsed time e that has not been
    // processed yet; e itself only when an event at e is still pending.
    std::int64_t nextEvent(std::int64_t e) const {
        if (completed || dead())
            return kInf;
        if (!started)
            return std::max(e, delay);
        const std::int64_t d = loopDuration();
        if (d <= 0)
            return kInf;
        const std::int64_t loopStart = add(delay, mul(d, loop));
        const std::int64_t own = d >= kInf ? kInf : add(loopStart, d);
        std::int64_t inner = innerNextEvent(loop, e - loopStart);
        if (inner < kInf)
            inner = add(loopStart, inner);
        return std::min(own, inner);
    }

    // Plays forward to elapsed time e, firing the events on the way. The
    // manager never steps across an event, but loops are walked one by one
    // so the node stays correct for any step.
    void advanceTo(std::int64_t e) {
        if (completed || dead())
            return;
        elapsed = std::max(elapsed, e);
        if (e < delay)
            return;
        if (!started) {
            started = true;
            if (!captured) {
                captured = true;
                capture();
            }
            call(onStart);
            if (dead())
                return;
        }
        const std::int64_t d = loopDuration();
        if (d <= 0) {
            play(0, 0, false);
            if (dead())
                return;
            call(onUpdate);
            if (dead())
                return;
            call(onStepComplete);
            if (dead())
                return;
            completed = true;
            call(onComplete);
            return;
        }
        std::int64_t t = e - delay;
        if (loops >= 0)
            t = std::min(t, mul(d, loops));
        for (;;) {
            const std::int64_t loopStart = mul(d, loop);
            const std::int64_t loopEnd = add(loopStart, d);
            if (t < loopEnd) {
                play(loop, t - loopStart, false);
                if (dead())
                    return;
                call(onUpdate);
                return;
            }
            play(loop, d, false);
            if (dead())
                return;
            call(onUpdate);
            if (dead())
                return;
            call(onStepComplete);
            if (dead())
                return;
            if (loops >= 0 && loop + 1 >= loops) {
                completed = true;
                call(onComplete);
                return;
            }
            ++loop;
            beginLoop(loop);
            if (t == loopEnd) {
                // The next loop starts at this very instant.
                play(loop, 0, false);
                return;
            }
        }
    }

    // Shows the state at elapsed time e without firing anything (children of
    // a sequence that plays backwards).
    void seekSilent(std::int64_t e) {
        if (!captured || dead())
            return;
        const std::int64_t d = loopDuration();
        if (e <= delay || d <= 0) {
            play(0, e <= delay ? 0 : d, true);
            return;
        }
        std::int64_t t = e - delay;
        if (loops >= 0)
            t = std::min(t, mul(d, loops));
        std::int64_t k = d >= kInf ? 0 : t / d;
        std::int64_t pos = t - mul(d, k);
        if (pos == 0 && k > 0) {
            --k;
            pos = d;
        }
        play(k, pos, true);
    }

    // Back to the state before the first start (a restarting parent loop);
    // captured start values are kept so every loop runs between the same
    // values.
    virtual void reset() {
        elapsed = 0;
        loop = 0;
        started = false;
        completed = false;
    }

    // True when this node, or a nested one still to play, animates `key`.
    // Drops every closure: the node is done for good.
    virtual void release() {
        onStart = nullptr;
        onUpdate = nullptr;
        onStepComplete = nullptr;
        onComplete = nullptr;
    }

    virtual bool targets(const void* key) const {
        return target.bound && target.key == key && !completed && !dead();
    }
    // Marks every node bound to `key` (this one and nested ones) killed.
    virtual void killTargetDeep(const void* key) {
        if (target.bound && target.key == key)
            killed = true;
    }
    virtual TweenNode* find(TweenId wanted) { return id == wanted ? this : nullptr; }

protected:
    bool forwardLoop(std::int64_t k) const { return !(loopType == LoopType::Yoyo && k % 2 == 1); }

    virtual void capture() {}
    // Shows position pos (0..loopDuration) of loop k; `silent` fires nothing.
    virtual void play(std::int64_t k, std::int64_t pos, bool silent) = 0;
    virtual void beginLoop(std::int64_t) {}
    // Next event inside loop k after position pos, as a position in the loop.
    virtual std::int64_t innerNextEvent(std::int64_t, std::int64_t) const { return kInf; }
};

class TweenerNode final : public TweenNode {
    std::int64_t shownLoop_ = -1;
    std::int64_t shownPos_ = -1;

public:
    std::int64_t duration = 0;
    std::function<void()> captureFn;
    std::function<void(double)> apply;

    std::int64_t loopDuration() const override { return duration; }

    void release() override {
        TweenNode::release();
        captureFn = nullptr;
        apply = nullptr;
    }

    void reset() override {
        TweenNode::reset();
        shownLoop_ = -1;
    }

protected:
    void capture() override {
        if (captureFn)
            captureFn();
    }
    void play(std::int64_t k, std::int64_t pos, bool) override {
        // The manager shows a tween's value at an event's instant before the
        // event runs; the setter is not called twice for the same point.
        if (k == shownLoop_ && pos == shownPos_)
            return;
        // A yoyo loop starts where the last one ended: same value.
        const bool turning =
            loopType == LoopType::Yoyo && pos == 0 && k == shownLoop_ + 1 && shownPos_ == duration;
        shownLoop_ = k;
        shownPos_ = pos;
        if (turning)
            return;
        double local =
            duration > 0 ? static_cast<double>(pos) / static_cast<double>(duration) : 1.0;
        if (!forwardLoop(k))
            local = 1.0 - local;
        if (apply)
            apply(applyEase(ease, local));
    }
};

class SequenceNode final : public TweenNode {
public:
    struct Item {
        std::int64_t at = 0;
        std::shared_ptr<TweenNode> child; // or a callback
        std::function<void()> callback;
        bool fired = false;
    };
    std::vector<Item> items;
    std::int64_t end = 0;    // where append() places the next item
    std::int64_t lastAt = 0; // where join() places the next item

    std::int64_t loopDuration() const override {
        std::int64_t d = end;
        for (const auto& item : items)
            d = std::max(d, item.child ? add(item.at, item.child->totalDuration()) : item.at);
        return d;
    }

    void reset() override {
        TweenNode::reset();
        resetItems();
    }

    void release() override {
        TweenNode::release();
        auto all = std::move(items);
        items.clear();
        for (auto& item : all)
            if (item.child)
                item.child->release();
    }

    bool targets(const void* key) const override {
        if (TweenNode::targets(key))
            return true;
        for (const auto& item : items)
            if (item.child && item.child->targets(key))
                return true;
        return false;
    }
    void killTargetDeep(const void* key) override {
        TweenNode::killTargetDeep(key);
        for (const auto& item : items)
            if (item.child)
                item.child->killTargetDeep(key);
    }
    TweenNode* find(TweenId wanted) override {
        if (id == wanted)
            return this;
        for (const auto& item : items)
            if (item.child)
                if (auto* n = item.child->find(wanted))
                    return n;
        return nullptr;
    }

protected:
    void resetItems() {
        for (auto& item : items) {
            item.fired = false;
            if (item.child)
                item.child->reset();
        }
    }

    void play(std::int64_t k, std::int64_t pos, bool silent) override {
        if (silent || !forwardLoop(k)) {
            for (std::size_t i = 0; i < items.size(); ++i) {
                auto child = items[i].child;
                if (child)
                    child->seekSilent(
                        std::clamp<std::int64_t>(pos - items[i].at, 0, child->totalDuration()));
            }
            return;
        }
        // Items may be added by the callbacks below, so walk by index.
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::int64_t at = items[i].at;
            if (at > pos)
                continue;
            if (auto child = items[i].child) {
                if (!child->completed)
                    child->advanceTo(std::min(pos - at, child->totalDuration()));
            } else if (!items[i].fired) {
                items[i].fired = true;
                call(items[i].callback);
            }
            if (dead())
                return;
        }
    }

    void beginLoop(std::int64_t k) override {
        if (forwardLoop(k))
            resetItems();
    }

    std::int64_t innerNextEvent(std::int64_t k, std::int64_t pos) const override {
        if (!forwardLoop(k))
            return kInf;
        std::int64_t next = kInf;
        for (const auto& item : items) {
            if (item.child) {
                if (item.child->completed || item.child->dead())
                    continue;
                next = std::min(next, add(item.at, item.child->nextEvent(pos - item.at)));
            } else if (!item.fired) {
                next = std::min(next, std::max(item.at, pos));
            }
        }
        return next;
    }
};

} // namespace detail

using detail::SequenceNode;
using detail::TweenerNode;

// ---- Tween handle -------------------------------------------------------

TweenId Tween::id() const {
    return node_ ? node_->id : 0;
}
bool Tween::isActive() const {
    return node_ && !node_->completed && !node_->dead();
}
bool Tween::isComplete() const {
    return node_ && node_->completed;
}
double Tween::duration() const {
    return node_ ? static_cast<double>(node_->loopDuration()) / 1e6 : 0.0;
}

Tween& Tween::setDelay(double seconds) {
    if (node_)
        node_->delay = detail::ticks(seconds);
    return *this;
}
Tween& Tween::setEase(Ease ease) {
    if (node_)
        node_->ease = ease;
    return *this;
}
Tween& Tween::setLoops(int count, LoopType type) {
    if (node_) {
        node_->loops = count == 0 ? 1 : count;
        node_->loopType = type;
    }
    return *this;
}
Tween& Tween::setTarget(TweenTarget target) {
    if (node_)
        node_->target = std::move(target);
    return *this;
}
Tween& Tween::onStart(std::function<void()> callback) {
    if (node_)
        node_->onStart = std::move(callback);
    return *this;
}
Tween& Tween::onUpdate(std::function<void()> callback) {
    if (node_)
        node_->onUpdate = std::move(callback);
    return *this;
}
Tween& Tween::onStepComplete(std::function<void()> callback) {
    if (node_)
        node_->onStepComplete = std::move(callback);
    return *this;
}
Tween& Tween::onComplete(std::function<void()> callback) {
    if (node_)
        node_->onComplete = std::move(callback);
    return *this;
}
void Tween::kill() {
    if (node_)
        node_->killed = true;
}

// ---- Sequence -----------------------------------------------------------

void Sequence::place(std::int64_t at, const Tween& tween) {
    if (!node_ || !tween.node_ || tween.node_ == node_)
        return;
    auto* seq = static_cast<SequenceNode*>(node_.get());
    if (manager_)
        manager_->adopt(tween.node_);
    tween.node_->reset();
    seq->items.push_back({at, tween.node_, nullptr, false});
    seq->lastAt = at;
    seq->end = std::max(seq->end, detail::add(at, tween.node_->totalDuration()));
}

Sequence& Sequence::append(const Tween& tween) {
    if (node_)
        place(static_cast<SequenceNode*>(node_.get())->end, tween);
    return *this;
}
Sequence& Sequence::join(const Tween& tween) {
    if (node_)
        place(static_cast<SequenceNode*>(node_.get())->lastAt, tween);
    return *this;
}
Sequence& Sequence::insert(double atSeconds, const Tween& tween) {
    place(detail::ticks(atSeconds), tween);
    return *this;
}
Sequence& Sequence::appendInterval(double seconds) {
    if (node_) {
        auto* seq = static_cast<SequenceNode*>(node_.get());
        seq->end = detail::add(seq->end, detail::ticks(seconds));
    }
    return *this;
}
Sequence& Sequence::appendCallback(std::function<void()> callback) {
    if (node_)
        insertCallback(static_cast<double>(static_cast<SequenceNode*>(node_.get())->end) / 1e6,
                       std::move(callback));
    return *this;
}
Sequence& Sequence::insertCallback(double atSeconds, std::function<void()> callback) {
    if (node_) {
        auto* seq = static_cast<SequenceNode*>(node_.get());
        const std::int64_t at = detail::ticks(atSeconds);
        seq->items.push_back({at, nullptr, std::move(callback), false});
        seq->lastAt = at;
        seq->end = std::max(seq->end, at);
    }
    return *this;
}

// ---- Manager ------------------------------------------------------------

TweenManager::TweenManager() = default;
TweenManager::~TweenManager() = default;

Tween TweenManager::registerNode(std::shared_ptr<detail::TweenNode> node) {
    node->id = nextId_++;
    entries_.push_back({node, now_, false});
    return Tween(std::move(node), this);
}

Tween TweenManager::makeTweener(TweenTarget target, double duration, std::function<void()> capture,
                                std::function<void(double)> apply) {
    auto node = std::make_shared<TweenerNode>();
    node->target = std::move(target);
    node->duration = detail::ticks(duration);
    node->captureFn = std::move(capture);
    node->apply = std::move(apply);
    return registerNode(std::move(node));
}

Sequence TweenManager::sequence(TweenTarget target) {
    auto node = std::make_shared<SequenceNode>();
    node->target = std::move(target);
    Tween t = registerNode(std::move(node));
    return Sequence(t.node_, this);
}

void TweenManager::adopt(const std::shared_ptr<detail::TweenNode>& node) {
    for (auto& e : entries_)
        if (e.node == node)
            e.removed = e.adopted = true;
}

void TweenManager::kill(TweenId id) {
    if (id == 0)
        return;
    for (auto& e : entries_) {
        if (e.removed)
            continue;
        if (auto* n = e.node->find(id)) {
            n->killed = true;
            return;
        }
    }
}

void TweenManager::killTarget(const void* target) {
    for (auto& e : entries_)
        if (!e.removed)
            e.node->killTargetDeep(target);
}

void TweenManager::killAll() {
    for (auto& e : entries_)
        if (!e.removed)
            e.node->killed = true;
}

std::size_t TweenManager::activeCount() const {
    std::size_t n = 0;
    for (const auto& e : entries_)
        if (!e.removed && !e.node->completed && !e.node->dead())
            ++n;
    return n;
}

bool TweenManager::isTweening(const void* target) const {
    for (const auto& e : entries_)
        if (!e.removed && !e.node->completed && !e.node->dead() && e.node->targets(target))
            return true;
    return false;
}

void TweenManager::setCapacity(std::size_t tweenCount, std::size_t sequenceCount) {
    entries_.reserve(tweenCount + sequenceCount);
}

std::int64_t TweenManager::nextEventTime() {
    std::int64_t next = detail::kInf;
    for (auto& e : entries_) {
        if (e.removed)
            continue;
        e.next = detail::add(e.start, e.node->nextEvent(now_ - e.start));
        next = std::min(next, e.next);
    }
    return next;
}

void TweenManager::stepTo(std::int64_t now) {
    now_ = now;
    auto guarded = [](detail::TweenNode& node, auto&& action) {
        try {
            action();
        } catch (const std::exception& ex) {
            // A setter or callback that throws (a view error) ends its tween
            // only; the frame goes on.
            log::error(std::string("tween failed: ") + ex.what());
            node.killed = true;
        }
    };
    // First every tween is brought to this instant: those without an event
    // here by playing to it, those with one by showing their values at it
    // without firing anything. So whichever callback runs below, it sees
    // the same state of every other tween whatever the frame pattern.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        entries_[i].pending = false;
        if (entries_[i].removed)
            continue;
        auto node = entries_[i].node;
        if (node->dead()) {
            entries_[i].removed = true;
            continue;
        }
        const std::int64_t e = now - entries_[i].start;
        // The event times were just computed for the step; a tween created
        // since has none yet.
        const std::int64_t next = entries_[i].next >= 0
                                      ? entries_[i].next
                                      : detail::add(entries_[i].start, node->nextEvent(e));
        entries_[i].next = -1;
        if (next > now) {
            if (e != node->elapsed)
                guarded(*node, [&] { node->advanceTo(e); });
        } else {
            entries_[i].pending = true;
            guarded(*node, [&] { node->seekSilent(e); });
        }
        if (node->completed || node->dead())
            entries_[i].removed = true;
    }
    // Then the events of this instant, in creation order. Tweens created by
    // callbacks are appended and handled in this same pass; an event that a
    // callback adds to an earlier tween is found by update()'s next round.
    const std::size_t known = entries_.size();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].removed || (i < known && !entries_[i].pending))
            continue;
        auto node = entries_[i].node;
        if (node->dead()) {
            entries_[i].removed = true;
            continue;
        }
        const std::int64_t e = now - entries_[i].start;
        if (node->nextEvent(e) > e)
            continue;
        guarded(*node, [&] { node->advanceTo(e); });
        if (node->completed || node->dead())
            entries_[i].removed = true;
    }
}

void TweenManager::compact() {
    std::vector<std::shared_ptr<detail::TweenNode>> done;
    std::erase_if(entries_, [&](const Entry& e) {
        if (!(e.removed || e.node->completed || e.node->dead()))
            return false;
        if (!e.adopted)
            done.push_back(e.node);
        return true;
    });
    // Released after the list is settled: a closure's destructor may make
    // new tweens.
    for (auto& node : done)
        node->release();
}

void TweenManager::update(double dt) {
    if (updating_)
        return; // a callback calling update() would tear the timeline
    updating_ = true;
    if (dt > 0.0 && std::isfinite(dt))
        clockSeconds_ += dt;
    // The target is derived from the summed clock, so rounding never drifts.
    const std::int64_t target = std::max(now_, detail::ticks(clockSeconds_));
    bool reachedTarget = false;
    for (int steps = 0;; ++steps) {
        if (steps > 100000) {
            log::error("tweens: too many events at one instant; the rest waits for the next frame");
            break;
        }
        std::int64_t next = std::max(nextEventTime(), now_);
        if (next > target) {
            if (reachedTarget)
                break;
            next = target;
        }
        stepTo(next);
        if (next == target)
            reachedTarget = true;
    }
    compact();
    updating_ = false;
}

TweenManager& tweens() {
    static TweenManager manager;
    return manager;
}

} // namespace tavrin
