// The frame loop. One Engine drives the game: it owns the roots of the view
// tree (the scene, the persistent objects, the overlay on top), queues input
// from the backend and runs each frame in a fixed order:
//   input -> tap and drag dispatch -> per-frame updates (components' start
//   and update) -> frame hooks (services that poll: web requests, the room
//   client) -> tasks -> tweens -> layout -> render -> end-of-frame tasks ->
//   scene change -> freeing destroyed views.
// A frame that would look like the last one is not drawn, and the backend
// may rest (wait for input) for restFor() seconds between frames: nothing
// moves then, so nothing needs computing or drawing.
// Time comes only from the injected clock, sampled once at the frame start.
// Pointer positions are canvas units (1080 x 1920, y up); backends convert.
#pragma once

#include "platform/core/Clock.h"
#include "platform/layout/SceneManager.h"
#include "platform/view/Draw.h"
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
    // Scenes loaded so far (a renderer releases the left scene's pictures
    // after the first frame of a new one).
    std::uint64_t sceneLoads() const { return sceneLoads_; }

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
    // Something drawn above every scene (an alert) may take the back key
    // first: when the interceptor returns true the press was used up there
    // and no screen sees it.
    void setBackInterceptor(std::function<bool()> interceptor) { backInterceptor_ = std::move(interceptor); }

    // Called every frame after the per-frame updates, in the order added,
    // with the frame time.
    int addFrameHook(std::function<void(double now)> hook);
    void removeFrameHook(int id);
    // Draws the frame (the backend's renderer); none headless by default.
    // It is called only for frames that differ from the last one drawn;
    // changedArea() tells which part of the canvas differs.
    void setRenderer(std::function<void(Engine&)> renderer) { renderer_ = std::move(renderer); }

    // ---- resting -----------------------------------------------------------
    // Something the engine cannot see (a window uncovered or resized, a new
    // renderer) needs the whole canvas drawn at the next frame.
    void requestRedraw() { redraw_ = true; }
    // True when the last frame called the renderer.
    bool drewLastFrame() const { return drew_; }
    // The canvas area (units, y up) in which the last frame differs from the
    // frame before it: the whole canvas after a redraw request or when views
    // came or went; an empty rectangle when only things off the canvas changed.
    const Rect& changedArea() const { return changed_; }
    // A source of work the engine cannot see (web transfers, a room
    // connection, a showing advert): returns the seconds from `now` until it
    // needs a frame (0: every frame; infinity: only when something else
    // wakes the engine).
    int addWakeSource(std::function<double(double now)> source);
    void removeWakeSource(int id);
    // Seconds from the end of the last frame until the next one is needed:
    // 0 while input waits, a tween plays, a task waits for a frame or a
    // condition, the last frame changed what is drawn or a wake source is
    // busy; else the time to the nearest timed task or wake source;
    // infinity when only input can change anything. A backend waits that
    // long for input before running the next frame.
    double restFor() const;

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
    std::function<bool()> backInterceptor_;
    std::map<int, std::function<void(double)>> hooks_;
    std::vector<View*> extraRoots_;
    int nextHook_ = 1;
    std::function<void(Engine&)> renderer_;
    bool quit_ = false;
    // Resting: what was drawn, and whether the last frame did anything.
    std::vector<DrawRecord> drawn_, records_;
    Rect changed_;
    bool redraw_ = true;
    bool drew_ = false;
    std::uint64_t sceneLoads_ = 0;
    bool restable_ = false; // the backend may have slept since the last frame
    bool busy_ = true; // the last frame handled input, resumed a task, changed the screen or loaded a scene
    std::map<int, std::function<double(double)>> wakeSources_;
    int nextWake_ = 1;
};

// A fresh root the size of the canvas, origin at the bottom-left.
std::unique_ptr<View> makeCanvasRoot(std::string name);

} // namespace tavrin
