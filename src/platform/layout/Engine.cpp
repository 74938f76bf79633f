// The frame loop.
#include "platform/layout/Engine.h"

#include "platform/anim/TweenManager.h"
#include "platform/task/TaskScheduler.h"
#include "platform/view/Controls.h"
#include "platform/view/Layouts.h"

#include <algorithm>
#include <stdexcept>

namespace tavrin {

namespace {
// Runs the game one frame at a time. Input calls only append to a queue; frame() samples the
// clock, replays that queue, runs component updates, hooks, tasks and tweens, lays out the trees
// and compares the resulting draw records with those last drawn to decide whether to call the
// renderer. Destroyed views are freed near the end, so view handles taken earlier in the frame can
// be tested for null. What the frame did is kept in busy_ and restable_, which restFor() and the
// next frame's time step depend on.
Engine* currentEngine = nullptr;
}

std::unique_ptr<View> makeCanvasRoot(std::string name) {
    auto root = View::create(std::move(name));
    root->setPivot({0.f, 0.f});
    root->setSizeDelta({Engine::kCanvasWidth, Engine::kCanvasHeight});
    return root;
}

Engine::Engine(Clock& clock)
    : clock_(clock), persistent_(makeCanvasRoot("Persistent")), overlay_(makeCanvasRoot("Overlay")) {
    // Built after persistent_, because the manager is given a reference to that root.
    scenes_ = std::make_unique<SceneManager>(*persistent_);
    lastTime_ = clock_.now();
    time_ = lastTime_;
    currentEngine = this;
    // A new engine starts a new run: nothing of an earlier one goes on, and
    // the scheduler's time starts at this clock's.
    tasks().killAll();
    tweens().killAll();
    tasks().update(time_);
}

// The event system lets go of the roots before they are destroyed, and the scenes go before the
// persistent root their manager was built on. The last check matters when a newer engine has been
// constructed meanwhile: current() must keep returning that one.
Engine::~Engine() {
    EventSystem::global().setRoots({});
    EventSystem::global().cancel();
    scenes_.reset();
    View::destroyRoot(std::move(persistent_));
    View::destroyRoot(std::move(overlay_));
    View::flushDestroyed();
    if (currentEngine == this) currentEngine = nullptr;
}

Engine& Engine::current() {
    if (!currentEngine) throw std::logic_error("no engine is running");
    return *currentEngine;
}

Engine* Engine::currentOrNull() { return currentEngine; }

std::vector<View*> Engine::roots() const {
    std::vector<View*> r{&scenes_->root(), persistent_.get(), overlay_.get()};
    r.insert(r.end(), extraRoots_.begin(), extraRoots_.end());
    return r;
}

void Engine::pointerDown(Vec2 p) { input_.push_back({InputEvent::Kind::Down, p, {}, {}}); }
void Engine::pointerMove(Vec2 p) { input_.push_back({InputEvent::Kind::Move, p, {}, {}}); }
void Engine::pointerUp(Vec2 p) { input_.push_back({InputEvent::Kind::Up, p, {}, {}}); }
void Engine::scroll(Vec2 p, Vec2 d) { input_.push_back({InputEvent::Kind::Scroll, p, d, {}}); }
void Engine::pressBack() { input_.push_back({InputEvent::Kind::Back, {}, {}, {}}); }
void Engine::typeText(std::string text) { input_.push_back({InputEvent::Kind::Text, {}, {}, std::move(text)}); }
void Engine::pressReturn() { input_.push_back({InputEvent::Kind::Return, {}, {}, {}}); }
void Engine::pressBackspace() { input_.push_back({InputEvent::Kind::Backspace, {}, {}, {}}); }

void Engine::addRoot(View* root) {
    // Null and repeated roots are ignored; a root listed twice would be updated and drawn twice a
    // frame.
    if (root && std::find(extraRoots_.begin(), extraRoots_.end(), root) == extraRoots_.end()) extraRoots_.push_back(root);
}

void Engine::removeRoot(View* root) { extraRoots_.erase(std::remove(extraRoots_.begin(), extraRoots_.end(), root), extraRoots_.end()); }

int Engine::addFrameHook(std::function<void(double now)> hook) {
    // Ids only grow, and the map is ordered by id, which is what makes hooks run in the order they
    // were added.
    int id = nextHook_++;
    hooks_[id] = std::move(hook);
    return id;
}

void Engine::removeFrameHook(int id) { hooks_.erase(id); }

int Engine::addWakeSource(std::function<double(double now)> source) {
    int id = nextWake_++;
    wakeSources_[id] = std::move(source);
    return id;
}

void Engine::removeWakeSource(int id) { wakeSources_.erase(id); }

// Takes the nearest deadline of the tasks and the wake sources. With a task due in 2.0 s and
// sources answering 0.5 and infinity the result is 0.5; a negative answer counts as 0, and at 0
// the remaining sources are not asked.
double Engine::restFor() const {
    if (busy_ || redraw_ || !input_.empty() || tweens().activeCount() > 0) return 0.0;
    double rest = tasks().restFor();
    double now = clock_.now();
    for (const auto& [id, source] : wakeSources_) {
        if (rest <= 0.0) break;
        rest = std::min(rest, std::max(0.0, source(now)));
    }
    return rest;
}

void Engine::handleInput(const InputEvent& e) {
    EventSystem& ev = EventSystem::global();
    switch (e.kind) {
    case InputEvent::Kind::Down: {
        // A press outside the focused field ends its edit.
        TextInput* focused = TextInput::focusedField();
        ev.pointerDown(e.position);
        // The press itself may have moved or ended the focus, so the edit is ended here only if
        // the same field still has it. A hit on the field's view or a descendant keeps the edit; a
        // hit on nothing ends it.
        if (focused && TextInput::focusedField() == focused) {
            HitResult hit = hitTest(roots(), e.position);
            if (!hit.view || (hit.view != &focused->view() && !focused->view().isAncestorOf(*hit.view)))
                focused->endEdit();
        }
        break;
    }
    case InputEvent::Kind::Move: ev.pointerMove(e.position); break;
    case InputEvent::Kind::Up: ev.pointerUp(e.position); break;
    case InputEvent::Kind::Scroll: ev.scroll(e.position, e.delta); break;
    case InputEvent::Kind::Back:
        if (!backInterceptor_ || !backInterceptor_()) backPressed_ = true;
        break;
    case InputEvent::Kind::Text:
        if (TextInput* f = TextInput::focusedField()) f->typeText(e.text);
        break;
    case InputEvent::Kind::Return:
        if (TextInput* f = TextInput::focusedField()) f->submit();
        break;
    case InputEvent::Kind::Backspace:
        if (TextInput* f = TextInput::focusedField()) f->backspace();
        break;
    }
}

void Engine::runUpdates() {
    // Collected first: updates may add and destroy views. Components added
    // during this pass start next frame.
    std::vector<std::pair<ViewHandle, Component*>> list;
    for (View* root : roots())
        root->forEach([&](View& v) {
            for (const auto& c : v.components()) list.emplace_back(ViewHandle(&v), c.get());
        });
    for (auto& [handle, c] : list) {
        View* v = handle.get();
        // Checked per component, since an earlier one in this pass may have destroyed, disabled or
        // hidden this one.
        if (!v || !c->enabled() || !v->activeInHierarchy()) continue;
        c->runAwake();
        c->runStart();
        if (!handle) continue; // start() destroyed it
        c->update(dt_);
    }
}

void Engine::frame() {
    double now = clock_.now();
    // A clock that steps back gives 0, not a negative step. After a possible rest the step is
    // capped: 5 s asleep gives a dt_ of 1/60, while time_ still moves by the full 5 s.
    dt_ = frames_ == 0 ? 0.0 : std::max(0.0, now - lastTime_);
    // After a rest nothing was moving: the time slept is no step of any
    // animation (a tween started by the waking tap starts from its beginning).
    if (restable_ && frames_ > 0) dt_ = std::min(dt_, 1.0 / 60.0);
    const std::uint64_t resumesBefore = tasks().resumes();
    const bool hadInput = !input_.empty();
    lastTime_ = now;
    time_ = now;
    ++frames_;
    backPressed_ = false;

    EventSystem::global().setRoots(roots());
    // The queue is emptied before dispatch, so input queued by a handler waits for the next frame,
    // and restFor() returns 0 because of it.
    auto input = std::move(input_);
    input_.clear();
    for (const auto& e : input) handleInput(e);

    runUpdates();
    {
        // Iterates over a copy because hooks may add or remove hooks. One added now first runs
        // next frame; one removed by an earlier hook is skipped by the count() check.
        auto hooks = hooks_;
        for (auto& [id, hook] : hooks)
            if (hooks_.count(id)) hook(now);
    }
    tasks().update(now);
    tweens().update(dt_);
    for (View* root : roots()) layoutTree(*root);
    const Rect canvas{0.f, 0.f, kCanvasWidth, kCanvasHeight};
    collectDrawRecords(roots(), records_);
    std::optional<Rect> changed = redraw_ ? std::optional<Rect>(canvas) : tavrin::changedArea(drawn_, records_, canvas);
    drew_ = false;
    if (changed) {
        changed_ = *changed;
        // After the swap drawn_ describes this frame, even when the change lies off the canvas and
        // the renderer is not called. The old vector is reused for the next collection.
        std::swap(drawn_, records_);
        if (renderer_ && changed_.width > 0.f && changed_.height > 0.f) {
            renderer_(*this);
            drew_ = true;
        }
        redraw_ = false;
    }
    tasks().endOfFrame();
    bool sceneChanged = scenes_->applyPending();
    if (sceneChanged) {
        // The list handed over at the frame start still names the root of the scene just left.
        EventSystem::global().setRoots(roots());
        ++sceneLoads_;
    }
    View::flushDestroyed();
    // Must be set before the next line, as restFor() reads busy_.
    busy_ = hadInput || sceneChanged || changed.has_value() || tasks().resumes() != resumesBefore;
    restable_ = restFor() > 0.0;
}

} // namespace tavrin
