// The headless driver: plays the game like a person, for tests and the
// scenario runner. It runs an Engine on a manual clock at 60 frames a
// second with the headless services (recorded alerts, in-memory game
// services, file preferences in the data folder), taps views through the
// same hit testing as a mouse (a covered, hidden or disabled view cannot be
// tapped), drags, types, presses back and advances time. Every alert, scene
// load, sound and log line lands in the journal; alerts are closed (OK) as
// soon as they are recorded.
//
// Paths are relative to the scene root: child names joined by "/", "#N" for
// the child at index N, double quotes around names with spaces. A step that
// cannot be done throws DriverError with the reason and a dump of the tree.
#pragma once

#include "platform/core/Clock.h"
#include "platform/core/Journal.h"
#include "platform/layout/Engine.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrin {

class DriverError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DriverOptions {
    // The data folder; empty keeps the current one (paths::data()).
    std::filesystem::path dataDir;
    std::optional<std::uint64_t> seed;
    std::optional<Date> today;
    // Registers every scene of <packaged>/scenes.
    bool registerPackagedScenes = true;
    // Installs the headless services (off when a test installs its own).
    bool installServices = true;
};

class Driver {
public:
    static constexpr double kFrame = 1.0 / 60.0;

    explicit Driver(DriverOptions options = {});
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    Engine& engine() { return *engine_; }
    ManualClock& clock() { return clock_; }
    View& root() { return engine_->sceneRoot(); }

    // Loads a scene, runs the frame that builds it and the one that starts
    // its components. Throws for a name
    // that is not registered or a layout that fails to load.
    void scene(const std::string& name);
    void tap(const std::string& path);
    // Press on the view's centre, move by (dx, dy) over 10 frames, release.
    void drag(const std::string& path, float dx, float dy);
    // The same from a point of the canvas (a gap between two rows, say).
    void dragAt(Vec2 from, float dx, float dy);
    // Taps the field (it must be tappable), replaces its text by typing,
    // and ends the edit as a tap elsewhere does (the field's submit action
    // does not run; the player goes on to tap a button).
    void type(const std::string& path, const std::string& text);
    // The return key: ends the edit of the focused field and runs its
    // submit action.
    void pressReturn();
    void back();
    // Runs frames of 1/60 s until `seconds` have passed (at least one frame).
    void advance(double seconds);
    // Runs frames until the condition holds (checked before each frame);
    // false when `limitSeconds` pass first.
    bool advanceUntil(const std::function<bool()>& condition, double limitSeconds);
    void frame();
    void setToday(const Date& date);

    // The view at a path; throws DriverError with the tree when missing.
    View& view(const std::string& path);
    bool exists(const std::string& path);
    // Text without markup: the view's label, or its input's text, or the
    // first label below it. Throws when there is none.
    std::string text(const std::string& path);
    // Active in the hierarchy, not faded out by an opacity group, not scaled
    // to nothing, at least partly inside the masks above it (a list's
    // viewport) and on the canvas.
    bool visible(const std::string& path);
    // The tree below a path ("" for the whole scene).
    std::string tree(const std::string& path = "");

    // The journal since the driver started.
    const std::vector<journal::Entry>& journalEntries() const { return journal::entries(); }
    std::vector<std::string> alerts() const { return journal::texts("alert"); }
    // Called for each journal entry as it is recorded.
    void onJournal(std::function<void(const journal::Entry&)> fn) { onJournal_ = std::move(fn); }

private:
    View* resolve(const std::string& path);
    [[noreturn]] void fail(const std::string& what, const std::string& path);
    Vec2 tapPoint(View& v);
    void checkTappable(const std::string& action, const std::string& path, View& v);
    void closeAlerts();

    ManualClock clock_;
    std::unique_ptr<Engine> engine_;
    int logListener_ = 0;
    int journalListener_ = 0;
    int pollHook_ = 0;
    std::function<void(const journal::Entry&)> onJournal_;
};

} // namespace tavrin
