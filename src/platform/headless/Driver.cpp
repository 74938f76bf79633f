// The headless driver.
#include "platform/headless/Driver.h"

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Random.h"
#include "platform/services/Alerts.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/services/ServiceSetup.h"
#include "platform/services/Texts.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"

#include <cmath>
#include <cstdio>

namespace tavrin {

namespace {

// Plays the game from code: each player action becomes pointer, key or text input to the engine,
// followed by frames that let the game react. frame() moves time by one fixed step, runs the
// engine and then dismisses alerts, and the other actions are built on it. Views are found by path
// under the current root, and a step that cannot be carried out throws an error, mostly with a
// dump of the view tree. Log lines are copied into the journal, and journal entries are passed on
// to a hook.
std::string fmt(Vec2 p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.0f, %.0f)", static_cast<double>(p.x), static_cast<double>(p.y));
    return buf;
}

} // namespace

Driver::Driver(DriverOptions options) {
    // The folder, seed and date are set before the engine and services are made, so that these
    // cannot start from the defaults.
    if (!options.dataDir.empty()) paths::setData(options.dataDir);
    if (options.seed) Random::global().seed(*options.seed);
    if (options.today) calendar::setToday(*options.today);
    // Both journals belong to the whole process, so entries from an earlier driver are dropped.
    journal::clear();
    log::clearJournal();
    engine_ = std::make_unique<Engine>(clock_);
    if (options.installServices) {
        installHeadlessServices([](const std::string& line) {
            // The prefix would repeat the entry's kind: "alert: No coins" is recorded as "alert"
            // with the text "No coins".
            constexpr std::string_view prefix = "alert: ";
            std::string_view text(line);
            if (text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
            journal::record("alert", text);
        });
        pollHook_ = engine_->addFrameHook([](double now) { pollServices(now); });
        layout::setTextResolver([](std::string_view key) { return Texts::global().get(key); });
    }
    if (options.registerPackagedScenes) engine_->scenes().registerFolder(paths::packaged() / "scenes");
    // Added after the set-up above, so log lines written during it do not become journal entries.
    logListener_ = log::addListener([](const std::string& line) { journal::record("log", line); });
    journalListener_ = journal::addListener([this](const journal::Entry& e) {
        if (onJournal_) onJournal_(e);
    });
}

Driver::~Driver() {
    // The listeners go before the engine, so nothing logged while it is torn down reaches this
    // object through them.
    log::removeListener(logListener_);
    journal::removeListener(journalListener_);
    engine_.reset();
}

void Driver::frame() {
    clock_.advance(kFrame);
    engine_->frame();
    closeAlerts();
}

void Driver::closeAlerts() {
    // The player reads each alert and presses OK; an alert raised by the
    // close callback is read in turn (bounded, in case of a loop).
    auto* alerts = dynamic_cast<AlertQueue*>(&Alerts::global());
    // With an alert service of another type the cast gives null and the loop does nothing.
    for (int i = 0; alerts && alerts->showing() && i < 100; ++i) alerts->closeCurrent();
}

void Driver::scene(const std::string& name) {
    if (!engine_->scenes().isRegistered(name)) fail("scene " + name + ": not a registered scene", "");
    engine_->scenes().load(name);
    frame(); // loads at its end
    frame(); // the scene's components start and run their first update
    if (!engine_->scenes().lastError().empty()) throw DriverError("scene " + name + ": " + engine_->scenes().lastError());
}

void Driver::advance(double seconds) {
    // Not-a-number would pass both comparisons, so isfinite comes first.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 24 * 3600)
        throw DriverError("advance: a time from 0 to a day, not " + std::to_string(seconds));
    // Rounds up to whole frames, and even 0 runs one. The 1e-9 absorbs division error:
    // 3.0000000001 frames run as 3, not 4.
    int frames = std::max(1, static_cast<int>(std::ceil(seconds / kFrame - 1e-9)));
    for (int i = 0; i < frames; ++i) frame();
}

bool Driver::advanceUntil(const std::function<bool()>& condition, double limitSeconds) {
    if (!std::isfinite(limitSeconds) || limitSeconds < 0 || limitSeconds > 24 * 3600)
        throw DriverError("advanceUntil: a limit from 0 to a day, not " + std::to_string(limitSeconds));
    int frames = static_cast<int>(std::ceil(limitSeconds / kFrame - 1e-9));
    // There is one more check than there are frames, so the condition is tested before the first
    // and after the last. A limit of 0 tests once and runs no frame.
    for (int i = 0; i <= frames; ++i) {
        if (condition()) return true;
        if (i < frames) frame();
    }
    return false;
}

void Driver::setToday(const Date& date) { calendar::setToday(date); }

View* Driver::resolve(const std::string& path) { return root().find(path); }

// Does not return, so callers can use a pointer straight after their null check.
void Driver::fail(const std::string& what, const std::string& path) {
    std::string dump = root().dumpTree();
    (void)path;
    throw DriverError(what + "\nscene '" + engine_->scenes().currentName() + "':\n" + dump);
}

View& Driver::view(const std::string& path) {
    View* v = resolve(path);
    if (!v) {
        // Name the first missing step.
        std::string where;
        // find only gives null, while get throws an error whose text goes into the message.
        try {
            root().get(path);
        } catch (const ViewError& e) {
            where = e.what();
        }
        fail(path + ": no such view (" + where + ")", path);
    }
    return *v;
}

bool Driver::exists(const std::string& path) { return resolve(path) != nullptr; }

Vec2 Driver::tapPoint(View& v) { return v.localToWorld(v.rect().center()); }

// Refuses a tap that would not reach the view's handler. The specific checks come first so that
// the message names the plain cause; the hit test at the end catches the rest, such as another
// view lying on top.
void Driver::checkTappable(const std::string& action, const std::string& path, View& v) {
    if (!v.activeInHierarchy()) fail(action + " " + path + ": the view is hidden (inactive)", path);
    if (groupAlpha(v) <= 0.001f) fail(action + " " + path + ": the view is hidden (faded out)", path);
    Component* handler = findHandler(&v, PointerKind::Click);
    if (!handler) fail(action + " " + path + ": nothing there reacts to a tap", path);
    // A handler of a type not listed here counts as enabled.
    bool enabled = true;
    if (auto* b = dynamic_cast<Button*>(handler)) enabled = b->interactableInHierarchy();
    else if (auto* t = dynamic_cast<Toggle*>(handler)) enabled = t->interactableInHierarchy();
    else if (auto* in = dynamic_cast<TextInput*>(handler)) enabled = in->interactableInHierarchy();
    if (!enabled) fail(action + " " + path + ": the view is disabled", path);
    Vec2 p = tapPoint(v);
    // The far edges are outside: x equal to the canvas width is already off the screen.
    if (p.x < 0 || p.y < 0 || p.x >= Engine::kCanvasWidth || p.y >= Engine::kCanvasHeight)
        fail(action + " " + path + ": the view's centre " + fmt(p) + " is off the screen", path);
    // Starts at the parent, so the view's own mask is not tested. The point is taken into each
    // mask's own space, where its rectangle is defined.
    for (View* m = v.parent(); m; m = m->parent())
        if (auto* mask = m->component<Mask>(); mask && mask->enabled() && !m->rect().contains(m->worldToLocal(p)))
            fail(action + " " + path + ": the view's centre " + fmt(p) + " is scrolled out of " +
                     (root().isAncestorOf(*m) ? m->pathFrom(root()) : m->fullPath()),
                 path);
    HitResult hit = hitTest(engine_->roots(), p);
    // Handlers are compared, not views, so hitting a different view is accepted if it leads to the
    // same handler.
    if (findHandler(hit.view, PointerKind::Click) != handler) {
        std::string by = !hit.view ? std::string("nothing (not a tap surface, or masked)")
                         : root().isAncestorOf(*hit.view) ? hit.view->pathFrom(root())
                                                          : hit.view->fullPath();
        fail(action + " " + path + ": the tap at " + fmt(p) + " reaches " + by, path);
    }
}

void Driver::tap(const std::string& path) {
    View& v = view(path);
    checkTappable("tap", path, v);
    // Worked out once, so press and release are at the same spot even if the view moves in the
    // frame between them.
    Vec2 p = tapPoint(v);
    engine_->pointerDown(p);
    frame();
    engine_->pointerUp(p);
    frame();
}

void Driver::drag(const std::string& path, float dx, float dy) {
    View& v = view(path);
    // The tap checks are not used here, since a view can be dragged without reacting to a click.
    if (!v.activeInHierarchy()) fail("drag " + path + ": the view is hidden (inactive)", path);
    dragAt(tapPoint(v), dx, dy);
}

void Driver::dragAt(Vec2 start, float dx, float dy) {
    engine_->pointerDown(start);
    frame();
    constexpr int steps = 10;
    // Ten equal moves, one per frame: with dx = 200 the pointer goes to 20, 40 and so on up to
    // 200. With the press and the release, a drag takes 12 frames.
    for (int i = 1; i <= steps; ++i) {
        float k = static_cast<float>(i) / steps;
        engine_->pointerMove(start + Vec2{dx, dy} * k);
        frame();
    }
    engine_->pointerUp(start + Vec2{dx, dy});
    frame();
}

void Driver::type(const std::string& path, const std::string& text) {
    View& v = view(path);
    auto* field = v.component<TextInput>();
    if (!field) fail("type " + path + ": the view has no text input", path);
    // The tap brings its own checks, so a hidden, covered or disabled field fails here.
    tap(path);
    if (!field->focused()) fail("type " + path + ": the field did not take the focus", path);
    // Emptied first, so the typed text replaces what was there.
    field->setText("");
    engine_->typeText(text);
    frame();
    // The edit may have ended during the typing or the frame, so it is ended only if the focus is
    // still there.
    if (field->focused()) field->endEdit();
    frame();
}

void Driver::pressReturn() {
    engine_->pressReturn();
    frame();
}

void Driver::back() {
    engine_->pressBack();
    frame();
}

std::string Driver::text(const std::string& path) {
    View& v = view(path);
    if (auto* l = v.component<Label>()) return l->plainText();
    if (auto* in = v.component<TextInput>()) return in->text();
    // Reached only if the view itself has neither a label nor an input. The test inside the loop
    // keeps the first label met, as the visit goes on after a match.
    Label* found = nullptr;
    v.forEach([&](View& d) {
        if (!found) found = d.component<Label>();
    });
    if (!found) fail(path + ": no text on or below the view", path);
    return found->plainText();
}

// Less strict than a tap: it is enough that part of the view's bounds lies on the screen and
// within the bounds of each enabled mask above it. A view covered by another still counts as
// visible.
bool Driver::visible(const std::string& path) {
    View* v = resolve(path);
    if (!v || !v->activeInHierarchy() || groupAlpha(*v) <= 0.001f) return false;
    Rect b = v->worldBounds();
    if (b.width <= 0.f || b.height <= 0.f) return false;
    // Scrolled out of a list's viewport counts as not visible.
    for (View* p = v->parent(); p; p = p->parent())
        if (auto* m = p->component<Mask>(); m && m->enabled() && !b.overlaps(p->worldBounds())) return false;
    return b.overlaps(Rect(0, 0, Engine::kCanvasWidth, Engine::kCanvasHeight));
}

std::string Driver::tree(const std::string& path) { return path.empty() ? root().dumpTree() : view(path).dumpTree(); }

} // namespace tavrin
