// The desktop entry points main() calls: the window run mode and the
// offscreen screenshot mode. Both install the backend's services first (real
// font measuring, sound, the system browser, screen capture); the caller has
// set up the engine (scenes registered, the first scene requested).
#pragma once

#include "platform/core/Clock.h"
#include "platform/sdl/SdlWindow.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tavrin {
class Engine;
}

namespace tavrin::sdl {

// "WxH" with both sides from 1 to 16384; nullopt for anything else.
std::optional<std::pair<int, int>> parseWindowSize(std::string_view text);

// Opens the window and runs frames until it is closed. Returns 0 after a
// normal close, 1 when no window could be opened (on a machine without a
// display the message says how to run under xvfb-run).
int runDesktop(Engine& engine, const WindowOptions& options);

// A message box of the system (over no window), for a refusal before any
// window opens; does nothing where no display is available.
void showMessageBox(const std::string& title, const std::string& text);

struct ScreenshotOptions {
    std::filesystem::path out;
    std::string scene;        // loaded first
    double after = 0.0;       // simulated seconds to run before the shot
    // Runs after the scene is loaded and before the time passes (a scenario
    // script); false stops with an error.
    std::function<bool()> script;
};

// Renders offscreen with the software renderer on a surface, with no display
// and no window. The engine must run on `clock` (frames of 1/60 s are
// stepped). Returns 0 when the PNG was written, 1 on any failure (logged).
// While it runs, the screen capture service draws the engine's frame (a
// script that shares a screenshot gets real pixels).
int takeScreenshot(Engine& engine, ManualClock& clock, const ScreenshotOptions& options);

// The services of the SDL backend that need no window: the real-font text
// measurer, and offscreen screen capture of the engine's trees. Headless
// runs that want real text sizes and captures call this.
void installOffscreenServices(Engine& engine);
// Only the offscreen screen capture (headless runs that keep the
// deterministic text measurer but share real screenshots).
void installOffscreenCapture(Engine& engine);

} // namespace tavrin::sdl
