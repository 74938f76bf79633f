// Window run mode, screenshot mode and backend service set-up; see Desktop.h.
#include "platform/sdl/Desktop.h"

#include "platform/core/Log.h"
#include "platform/layout/Engine.h"
#include "platform/sdl/OffscreenCanvas.h"
#include "platform/sdl/RendererMemo.h"
#include "platform/sdl/ScreenCapture.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlBrowser.h"
#include "platform/sdl/SdlTextMeasurer.h"
#include "platform/sdl/Surfaces.h"
#include "platform/view/Picture.h"

#include <SDL.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <iostream>
#include <thread>
#include <vector>

namespace tavrin::sdl {

namespace {

// Runs the engine either in a window until it is closed, or offscreen for one PNG. Both ways put
// services behind global interfaces (text measuring and screen capture, plus sound and browser for
// the window), so scene code never learns which one is active. The window loop hands the engine a
// draw callback and lets it decide when a frame needs drawing; the screenshot path advances a
// manual clock itself and draws once at the end. The capture objects hold plain references to a
// window or an engine, so each must be uninstalled before what it refers to goes away.
class WindowCapture : public ScreenCapture {
public:
    explicit WindowCapture(SdlWindow& w) : window_(w) {}
    RgbaPicture capture() override { return window_.renderer().capture(); }

private:
    SdlWindow& window_;
};

// Draws the engine's trees on a canvas-sized surface when asked.
class OffscreenCapture : public ScreenCapture {
public:
    explicit OffscreenCapture(Engine& engine) : engine_(engine) {}
    RgbaPicture capture() override {
        // The canvas is made on the first capture and kept, so runs that never share a picture
        // don't pay for a full-size surface.
        if (!canvas_) canvas_ = std::make_unique<OffscreenCanvas>();
        if (!canvas_->ok()) return {};
        canvas_->render(engine_.roots());
        return rgbaFromSurface(canvas_->surface());
    }

private:
    Engine& engine_;
    std::unique_ptr<OffscreenCanvas> canvas_;
};

// Seconds after the first shown frame before the renderer memo is checked.
constexpr double kProbeDelay = 2.0;

void installMeasurer() { setTextMeasurer(std::make_shared<SdlTextMeasurer>()); }

// The pictures of the active views in drawing order: those whose view is on
// the canvas (what the first frame draws), then the others (a menu's other
// pages, views waiting to slide in).
struct ScenePictures {
    std::vector<PictureRef> onCanvas, offCanvas;
};

ScenePictures picturesToShow(Engine& engine) {
    std::vector<PictureRef> onCanvas, offCanvas;
    const Rect canvas = engine.sceneRoot().worldBounds();
    std::function<void(const View&)> walk = [&](const View& v) {
        if (!v.activeSelf()) return;
        if (const Picture* p = v.component<Picture>(); p && p->sprite())
            (v.worldBounds().overlaps(canvas) ? onCanvas : offCanvas).push_back(p->sprite());
        for (const auto& c : v.children()) walk(*c);
    };
    for (View* root : engine.roots()) walk(*root);
    return {std::move(onCanvas), std::move(offCanvas)};
}

// Decodes pictures on a thread of its own; joined when it goes.
class Decoder {
public:
    explicit Decoder(std::vector<PictureRef> pictures)
        : thread_([pictures = std::move(pictures)] {
              for (const PictureRef& p : pictures) decodedPicture(*p);
          }) {}
    ~Decoder() { join(); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    void join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

} // namespace

std::optional<std::pair<int, int>> parseWindowSize(std::string_view text) {
    // For "1080x1920" the split is at index 4, giving "1080" and "1920". Only the first x splits,
    // so a second one ends up in the height text and fails the parse.
    auto x = text.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    int w = 0, h = 0;
    auto a = text.substr(0, x), b = text.substr(x + 1);
    auto ra = std::from_chars(a.data(), a.data() + a.size(), w);
    auto rb = std::from_chars(b.data(), b.data() + b.size(), h);
    // Both numbers must use up their whole text, since from_chars stops quietly at the first
    // character it can't read: "1080x1920px" would otherwise pass as 1920. Values too large for an
    // int are caught by the error code.
    if (a.empty() || b.empty() || ra.ec != std::errc() || ra.ptr != a.data() + a.size() || rb.ec != std::errc() ||
        rb.ptr != b.data() + b.size())
        return std::nullopt;
    // Negative numbers parse without error, so this range check is what turns them away.
    if (w < 1 || h < 1 || w > 16384 || h > 16384) return std::nullopt;
    return std::make_pair(w, h);
}

void installOffscreenCapture(Engine& engine) { ScreenCapture::install(std::make_shared<OffscreenCapture>(engine)); }

void installOffscreenServices(Engine& engine) {
    installMeasurer();
    installOffscreenCapture(engine);
}

void showMessageBox(const std::string& title, const std::string& text) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display, the same as one that is not set.
    if ((!display || !*display) && (!wayland || !*wayland))
        return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), text.c_str(), nullptr);
}

int runDesktop(Engine& engine, const WindowOptions& options) {
    // The first frame makes the scene's views (nothing is drawn without a
    // renderer); the pictures the first drawn frame shows are decoded on a
    // worker while the window opens, so that frame only scales and uploads
    // them. The scene's other pictures wait until that frame is shown: on a
    // busy or single core they would only delay it.
    engine.frame();
    ScenePictures pictures = picturesToShow(engine);
    std::optional<Decoder> decoder(std::in_place, std::move(pictures.onCanvas));
    SdlWindow window(options);
    decoder->join();
    if (!window.ok()) {
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((!display || !*display) && (!wayland || !*wayland))
            std::cerr << "tavrin: no display. Run it under a virtual display:\n"
                         "  xvfb-run -s '-screen 0 1080x1920x24' build/tavrin\n"
                         "or take a picture without one: build/tavrin --screenshot OUT.png --scene NAME\n";
        return 1;
    }
    installMeasurer();
    auto audio = std::make_shared<SdlAudio>();
    Audio::install(audio);
    Browser::install(std::make_shared<SdlBrowser>());
    auto capture = std::make_shared<WindowCapture>(window);
    ScreenCapture::install(capture);
    std::uint64_t drawnScene = 0, releasedScene = 0;
    bool drewPictures = false;
    engine.setRenderer([&window, &drawnScene, &releasedScene, &drewPictures](Engine& e) {
        // A new scene: the left one's textures go before its own are made.
        if (e.sceneLoads() != releasedScene) {
            releasedScene = e.sceneLoads();
            window.renderer().releaseOtherPictures(e.roots());
        }
        window.beginFrame(e.changedArea());
        window.renderer().resetStats();
        window.renderer().draw(e.roots());
        drewPictures = window.renderer().stats().copies + window.renderer().stats().geometry > 0;
        if (e.sceneLoads() != drawnScene && !window.renderer().partialFrame()) {
            drawnScene = e.sceneLoads();
            window.renderer().releaseUndrawn();
        }
    });
    engine.requestRedraw();
    // A software renderer chosen from the last start's memo is checked again
    // by a probe process a while after the first frame (a GPU driver
    // installed since is used from the next start on).
    const bool probeLater = window.rememberedSoftwareGl() && !options.reportFirstFrame;
    double probeAt = -1.0;
    int probe = 0;
    // A frame that changed nothing is not shown; when nothing moves the loop
    // sleeps until input or the next timed thing (at most a quarter second,
    // so anything that slips past the engine's accounting shows late rather
    // than never).
    while (window.pumpEvents(engine)) {
        engine.frame();
        if (engine.drewLastFrame()) {
            window.present();
            if (options.reportFirstFrame && drewPictures) {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::cout << "first-frame-ns "
                          << static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec << std::endl;
                engine.quit();
            }
            if (!pictures.offCanvas.empty()) {
                decoder.emplace(std::move(pictures.offCanvas));
                pictures.offCanvas.clear();
            }
            if (probeLater && probeAt < 0.0) probeAt = engine.time() + kProbeDelay;
        } else {
            window.pace();
        }
        if (probeAt >= 0.0 && probe == 0 && engine.time() >= probeAt) probe = startRendererProbe(options.rendererMemo);
        if (probe > 0 && reapProbe(probe)) probe = -1;
        double rest = engine.restFor();
        if (rest > 0.0) window.waitForEvent(std::min(rest, 0.25));
    }
    engine.setRenderer(nullptr);
    ScreenCapture::install(nullptr);
    Audio::install(nullptr);
    return 0;
}

int takeScreenshot(Engine& engine, ManualClock& clock, const ScreenshotOptions& o) {
    // This canvas takes the final picture. The capture service installed below makes its own, so a
    // script's captures don't draw into this one.
    OffscreenCanvas canvas;
    if (!canvas.ok()) return 1;
    installOffscreenServices(engine);
    if (!o.scene.empty()) {
        if (!engine.scenes().isRegistered(o.scene)) {
            log::error("screenshot: no scene named " + o.scene);
            return 1;
        }
        engine.scenes().load(o.scene);
    }
    // A first frame applies the scene load and starts its components.
    engine.frame();
    // An empty script function is skipped and doesn't count as a failure.
    if (o.script && !o.script()) {
        ScreenCapture::install(nullptr);
        log::error("screenshot: the script failed");
        return 1;
    }
    // The frame count rounds up to whole steps: 0.5 s gives 30 frames, 0.51 s gives 31, and 0 or a
    // negative time still gives 1. The 1e-9 keeps a quotient a hair above a whole number from
    // adding a frame.
    constexpr double kStep = 1.0 / 60.0;
    // At least one frame after the script, so what it changed is laid out.
    int frames = std::max(1, static_cast<int>(std::ceil(std::max(0.0, o.after) / kStep - 1e-9)));
    for (int i = 0; i < frames; ++i) {
        // The clock moves before the frame, so each frame sees exactly one step of elapsed time.
        clock.advance(kStep);
        engine.frame();
    }
    canvas.render(engine.roots());
    // The capture service draws this engine's trees: it must not outlive it.
    ScreenCapture::install(nullptr);
    if (!canvas.savePng(o.out)) return 1;
    log::line("screenshot: " + o.out.string());
    return 0;
}

} // namespace tavrin::sdl
