// The frame loop. One Engine drives the game: it owns the roots of the view
// tree (the scene, the persistent objects, the overlay on top), queues input
// from the backend and runs each frame in a fixed order:
//   input -> tap and drag dispatch -> per-frame updates (components' start
//   and update) -> frame hooks (services that poll: web requests, the room
//   client) -> tasks -> tweens -> layout -> render -> end-of-frame tasks ->
//   scene change -> freeing destroyed views.
// Time comes only from the injected clock, sampled once at the frame start.
// Pointer positions are canvas units (1080 x 1920, y up); backends convert.
#pragma once

#include "platform/core/Clock.h"
#include "platform/layout/SceneManager.h"
#include "platform/view/EventSystem.h"
#include "platform/view/View.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavrin {

class Engine {
public:
    static constexpr float kCanvasWidth = 1080.f;
    static constexpr float kCanvasHeight = 1920.f;

    // The engine becomes current() until it is destroyed.
    explicit Engine(Clock& clock);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The running engine; throws std::logic_error when there is none.
    static Engine& current();
    static Engine* currentOrNull();

    Clock& clock() const { return clock_; }
    // Frame time (seconds of the clock at this frame's start) and the step
    // since the previous frame (0 for the first one).
    double time() const { return time_; }
    double deltaTime() const { return dt_; }
    std::uint64_t frameCount() const { return frames_; }

    SceneManager& scenes() { return *scenes_; }
    View& sceneRoot() { return scenes_->root(); }
    View& persistentRoot() { return *persistent_; }
    View& overlayRoot() { return *overlay_; }
    // Bottom first: scene, persistent, overlay, then added roots.
    std::vector<View*> roots() const;
    // Another root drawn and tapped above the others (service overlays);
    // its owner keeps it alive until removeRoot().
    void addRoot(View* root);
    void removeRoot(View* root);
    EventSystem& events() { return EventSystem::global(); }

    // ---- input, queued until the next frame --------------------------------
    void pointerDown(Vec2 canvasPosition);
    void pointerMove(Vec2 canvasPosition);
    void pointerUp(Vec2 canvasPosition);
    void scroll(Vec2 canvasPosition, Vec2 delta);
    // The system back key (Escape on the desktop).
    void pressBack();
    // Text typed into the focused field; return and backspace keys.
    void typeText(std::string text);
    void pressReturn();
    void pressBackspace();
    // True during the frame that handles a back key press: button
    // controllers poll it in update().
    bool backPressed() const { return backPressed_; }

    // Called every frame after the per-frame updates, in the order added,
    // with the frame time.
    int addFrameHook(std::function<void(double now)> hook);
    void removeFrameHook(int id);
    // Draws the frame (the backend's renderer); none headless by default.
    void setRenderer(std::function<void(Engine&)> renderer) { renderer_ = std::move(renderer); }

    // Runs one frame.
    void frame();
    // Asks the desktop loop to end (the window closed).
    void quit() { quit_ = true; }
    bool quitRequested() const { return quit_; }

private:
    struct InputEvent {
        enum class Kind { Down, Move, Up, Scroll, Back, Text, Return, Backspace } kind;
        Vec2 position;
        Vec2 delta;
        std::string text;
    };
    void handleInput(const InputEvent& e);
    void runUpdates();

    Clock& clock_;
    double time_ = 0.0;
    double dt_ = 0.0;
    double lastTime_ = 0.0;
    std::uint64_t frames_ = 0;
    std::unique_ptr<View> sceneRoot_;
    std::unique_ptr<View> persistent_;
    std::unique_ptr<View> overlay_;
    std::unique_ptr<SceneManager> scenes_;
    std::vector<InputEvent> input_;
    bool backPressed_ = false;
    std::map<int, std::function<void(double)>> hooks_;
    std::vector<View*> extraRoots_;
    int nextHook_ = 1;
    std::function<void(Engine&)> renderer_;
    bool quit_ = false;
};

// A fresh root the size of the canvas, origin at the bottom-left.
std::unique_ptr<View> makeCanvasRoot(std::string name);

} // namespace tavrin
