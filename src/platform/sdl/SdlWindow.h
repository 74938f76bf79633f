// The desktop window: portrait, 540 x 960 by default, resizable (the canvas
// is letterboxed into whatever shape it gets), optionally fullscreen, high-DPI
// aware (drawing happens at the real pixel size). The renderer is the GPU one
// where the machine has it, with vsync, else (or with `software`) the
// software one. Input from SDL is turned into the engine's input in canvas
// units: mouse and touch give pointer presses, moves and releases; the wheel
// scrolls; Escape and the Android back key are the back key; text typed
// goes to the focused field.
#pragma once

#include "platform/sdl/SdlSystem.h"
#include "platform/sdl/ViewRenderer.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct SDL_Window;
union SDL_Event;

namespace tavrin {
class Engine;
}

namespace tavrin::sdl {

struct WindowOptions {
    int width = 540;
    int height = 960;
    bool fullscreen = false;
    bool software = false;
    // An OpenGL drawn by the processor (llvmpipe, softpipe, swrast: VMs,
    // remote desktops, machines without a GPU driver) costs far more than the
    // game's own software renderer, which is then used instead; this keeps
    // OpenGL all the same.
    bool keepSoftwareGl = false;
    // The file of what the last start learnt about OpenGL (RendererMemo.h);
    // empty: OpenGL is tried at every start.
    std::filesystem::path rendererMemo;
    // For the start benchmark: after the first present that drew a picture,
    // print "first-frame-ns N" (CLOCK_MONOTONIC) on standard output and quit.
    bool reportFirstFrame = false;
    bool vsync = true;
    std::string title = "Tavrin";
};

// True for an OpenGL renderer string of a driver that draws on the
// processor (llvmpipe, softpipe, swrast; any case).
bool isSoftwareGl(std::string_view glRenderer);

class SdlWindow {
public:
    explicit SdlWindow(const WindowOptions& options);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // False when no window or renderer could be made (the reason logged).
    bool ok() const { return renderer_ != nullptr; }
    ViewRenderer& renderer() { return *renderer_; }
    SDL_Window* window() const { return window_; }
    // "software", "opengl", ... as SDL names it.
    const std::string& rendererName() const { return rendererName_; }
    // The OpenGL driver's renderer string ("llvmpipe (LLVM 15.0.6, 256
    // bits)"); empty when the window never had an OpenGL renderer.
    const std::string& glRenderer() const { return glRenderer_; }
    bool softwareRenderer() const { return software_; }
    // True when the software renderer was chosen from the memo alone, with
    // no OpenGL made: the memo is then worth checking again.
    bool rememberedSoftwareGl() const { return rememberedSoftwareGl_; }

    // Hands every pending SDL event to the engine; false once the window
    // was closed (the engine is told to quit too).
    bool pumpEvents(Engine& engine);
    // Translates one event (exposed for tests with synthetic events).
    void handleEvent(const SDL_Event& event, Engine& engine);
    // Window coordinates (SDL's points) to canvas units.
    Vec2 windowToCanvas(float x, float y) const;

    // Starts drawing a frame: the whole canvas, or only `canvasArea` over the
    // last frame's pixels (kept in the window surface by the software
    // renderer, in a target texture by a GPU one, whose back buffer is lost
    // at every present).
    void beginFrame(const Rect& canvasArea);
    // Shows the frame, then waits so frames come at most 60 a second.
    void present();
    // Waits so frames come at most 60 a second, showing nothing (a frame that
    // drew nothing).
    void pace();
    // Waits up to `seconds` for an event (input, the window's), leaving it
    // queued; returns at once when one is pending.
    void waitForEvent(double seconds);

private:
    std::unique_ptr<SdlSystem> system_;
    SDL_Window* window_ = nullptr;
    struct SDL_Renderer* sdlRenderer_ = nullptr;
    std::unique_ptr<ViewRenderer> renderer_;
    std::string rendererName_;
    std::string glRenderer_;
    bool software_ = false;
    bool rememberedSoftwareGl_ = false;
    bool textInput_ = false;
    std::int64_t finger_ = -1; // the touch that acts as the pointer
    std::uint64_t lastPresent_ = 0;
    struct SDL_Texture* target_ = nullptr; // a GPU renderer draws here, kept across presents
    int targetW_ = 0, targetH_ = 0;
    bool targetFailed_ = false;
    bool fullNext_ = true; // the next frame is drawn whole (new output)
};

} // namespace tavrin::sdl
