// Window, renderer choice, input translation and frame pacing; see SdlWindow.h.
#include "platform/sdl/SdlWindow.h"

#include "platform/core/Log.h"
#include "platform/layout/Engine.h"
#include "platform/sdl/RendererMemo.h"
#include "platform/view/Controls.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>

namespace tavrin::sdl {

namespace {

// Canvas units a wheel notch scrolls.
constexpr float kWheelStep = 60.f;

} // namespace

// Matches anywhere in the string and in either case, so "LLVMpipe (256 bits)" counts as software.
// An empty string, which is what a renderer without OpenGL gives, is false.
bool isSoftwareGl(std::string_view glRenderer) {
    std::string lower(glRenderer);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* name : {"llvmpipe", "softpipe", "swrast"})
        if (lower.find(name) != std::string::npos)
            return true;
    return false;
}

// Makes the window, then tries renderers in order: accelerated, unless the options or the memo
// rule it out, then software. A failure returns early and leaves the handles null; the other
// methods test for that, so an object without a window or renderer can still be called and
// destroyed.
SdlWindow::SdlWindow(const WindowOptions& o) {
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    // Touches come as finger events; the mouse events SDL would make from
    // them are ignored below, and mouse clicks make no touches.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    // Video has to be up before a window can be made or the driver name asked for. The holder is a
    // member, so it outlasts the destructor's body, where the SDL objects are destroyed.
    system_ = std::make_unique<SdlSystem>(SdlSystem::Parts{true, false});
    if (!system_->videoReady()) return;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::max(1, o.width),
                               std::max(1, o.height), flags);
    if (!window_) {
        log::error(std::string("window: ") + SDL_GetError());
        return;
    }
    SDL_SetWindowMinimumSize(window_, 180, 320);
    bool software = o.software;
    std::optional<RendererMemo> memo;
    const char* driver = SDL_GetCurrentVideoDriver();
    // The memo is read only when it could change the outcome: a forced software renderer or a wish
    // to keep software GL settles the choice without it.
    if (!software && !o.keepSoftwareGl && !o.rendererMemo.empty()) {
        memo = readRendererMemo(o.rendererMemo);
        if (memoSaysSoftwareGl(memo, driver ? driver : "")) {
            log::line("window: OpenGL was drawn by the processor at the last start (" + memo->glRenderer +
                      "), using the software renderer (--gl keeps OpenGL)");
            software = true;
            rememberedSoftwareGl_ = true;
        }
    }
    if (!software) {
        Uint32 rflags = SDL_RENDERER_ACCELERATED;
        if (o.vsync) rflags |= SDL_RENDERER_PRESENTVSYNC;
        sdlRenderer_ = SDL_CreateRenderer(window_, -1, rflags);
        if (!sdlRenderer_) log::line(std::string("window: no GPU renderer (") + SDL_GetError() + "), using software");
        // Read straight after creation, while this renderer's context is the current one.
        if (sdlRenderer_) glRenderer_ = glRendererOf(sdlRenderer_);
        // What was learnt is kept for the next start (only an OpenGL answer:
        // a failed renderer says nothing sure about the machine).
        if (sdlRenderer_ && !glRenderer_.empty() && !o.rendererMemo.empty() && driver &&
            (!memo || memo->videoDriver != driver || memo->glRenderer != glRenderer_))
            writeRendererMemo(o.rendererMemo, RendererMemo{driver, glRenderer_});
        if (sdlRenderer_ && isSoftwareGl(glRenderer_)) {
            if (o.keepSoftwareGl) {
                log::line("window: OpenGL is drawn by the processor (" + glRenderer_ + "); kept (--gl)");
            } else {
                log::line("window: OpenGL is drawn by the processor (" + glRenderer_ +
                          "), using the software renderer (--gl keeps OpenGL)");
                // A window can have only one renderer, so this one must go before the software
                // renderer is made below.
                SDL_DestroyRenderer(sdlRenderer_);
                sdlRenderer_ = nullptr;
            }
        }
    }
    if (!sdlRenderer_) {
        // The software renderer draws into the window's surface; that surface
        // is the system's own (shared memory on X11), not a texture of an
        // OpenGL renderer behind SDL's back, so showing a frame copies only
        // the pixels that changed.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!sdlRenderer_) {
        log::error(std::string("window: no renderer: ") + SDL_GetError());
        return;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(sdlRenderer_, &info) == 0) {
        rendererName_ = info.name ? info.name : "";
        // Asks the renderer that was really made rather than trusting the choice above, since this
        // flag decides how frames are kept and presented.
        software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0 || rendererName_ == "software";
    }
    renderer_ = std::make_unique<ViewRenderer>(sdlRenderer_, software_);
    log::line("window: " + std::to_string(o.width) + "x" + std::to_string(o.height) + " renderer " + rendererName_);
    // The first present() measures its wait from here.
    lastPresent_ = SDL_GetPerformanceCounter();
}

SdlWindow::~SdlWindow() {
    // The order matters: the view renderer works on the SDL renderer, and destroying the SDL
    // renderer also frees its textures, so both the view renderer and the target go before it. The
    // window goes last.
    renderer_.reset();
    if (target_) SDL_DestroyTexture(target_);
    if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
    if (window_) SDL_DestroyWindow(window_);
}

// Events come in window units while drawing is in pixels, and the two differ on high-density
// displays. With a window 400 wide and an output 800 wide the scale is 2, so x = 100 becomes pixel
// 200 before the view renderer maps it to the canvas. Without a view renderer the point comes back
// unchanged.
Vec2 SdlWindow::windowToCanvas(float x, float y) const {
    int ww = 1, wh = 1, pw = 1, ph = 1;
    if (window_) SDL_GetWindowSize(window_, &ww, &wh);
    if (sdlRenderer_) SDL_GetRendererOutputSize(sdlRenderer_, &pw, &ph);
    float sx = ww > 0 ? static_cast<float>(pw) / static_cast<float>(ww) : 1.f;
    float sy = wh > 0 ? static_cast<float>(ph) / static_cast<float>(wh) : 1.f;
    return renderer_ ? renderer_->pixelToCanvas({x * sx, y * sy}) : Vec2{x, y};
}

bool SdlWindow::pumpEvents(Engine& engine) {
    // Text events only while a field has focus (phones show their keyboard).
    bool wantText = TextInput::focusedField() != nullptr;
    // Compared with the last state so that SDL is told only of changes, not once per frame.
    if (wantText != textInput_) {
        textInput_ = wantText;
        if (wantText) SDL_StartTextInput();
        else SDL_StopTextInput();
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleEvent(e, engine);
    // The queue is emptied even after a quit event; the caller learns of it only here, as false.
    return !engine.quitRequested();
}

void SdlWindow::handleEvent(const SDL_Event& e, Engine& engine) {
    switch (e.type) {
    case SDL_QUIT:
        engine.quit();
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
            if (renderer_) renderer_->updateOutput();
            // The kept picture no longer fits the new size, so the next frame must be drawn whole.
            fullNext_ = true;
            engine.requestRedraw();
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_RESTORED ||
                   e.window.event == SDL_WINDOWEVENT_SHOWN) {
            // The window's contents may have been lost while it was covered or hidden, so a
            // partial frame would leave stale areas.
            fullNext_ = true;
            engine.requestRedraw();
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
            engine.pointerDown(windowToCanvas(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
            engine.pointerUp(windowToCanvas(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
        break;
    case SDL_MOUSEMOTION:
        // Movement is passed on only as a drag with the left button held; hovering is dropped.
        if (e.motion.which != SDL_TOUCH_MOUSEID && (e.motion.state & SDL_BUTTON_LMASK))
            engine.pointerMove(windowToCanvas(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
        break;
    case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
        int mx = 0, my = 0;
        // The wheel's scroll goes to whatever lies under the pointer, so its position is asked for
        // separately.
        SDL_GetMouseState(&mx, &my);
        float dx = e.wheel.preciseX, dy = e.wheel.preciseY;
        // A flipped wheel reports reversed signs; undoing that here gives the engine one
        // convention. One notch up is then 1 x 60 = 60 canvas units.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
            dx = -dx;
            dy = -dy;
        }
        engine.scroll(windowToCanvas(static_cast<float>(mx), static_cast<float>(my)), {dx * kWheelStep, dy * kWheelStep});
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        auto id = static_cast<std::int64_t>(e.tfinger.fingerId);
        // One finger at a time drives the pointer. The first to land is remembered, and events
        // from others are dropped until it lifts; -1 means none is down.
        if (e.type == SDL_FINGERDOWN && finger_ < 0) finger_ = id;
        if (id != finger_) break;
        int ww = 1, wh = 1;
        if (window_) SDL_GetWindowSize(window_, &ww, &wh);
        // Finger positions run from 0 to 1 across the window, so they are scaled to window units
        // first: 0.5 in a window 400 wide is 200.
        Vec2 p = windowToCanvas(e.tfinger.x * static_cast<float>(ww), e.tfinger.y * static_cast<float>(wh));
        if (e.type == SDL_FINGERDOWN) engine.pointerDown(p);
        else if (e.type == SDL_FINGERMOTION) engine.pointerMove(p);
        else {
            engine.pointerUp(p);
            // Cleared only after the release is delivered, so the next finger to land can take
            // over.
            finger_ = -1;
        }
        break;
    }
    case SDL_KEYDOWN:
        switch (e.key.keysym.sym) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            // Key repeat is ignored, so holding the key goes back one step and not through several
            // screens. Return and backspace do accept repeats.
            if (!e.key.repeat) engine.pressBack();
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            engine.pressReturn();
            break;
        case SDLK_BACKSPACE:
            engine.pressBackspace();
            break;
        default:
            break;
        }
        break;
    case SDL_TEXTINPUT:
        engine.typeText(e.text.text);
        break;
    default:
        break;
    }
}

// Decides whether only the given area is redrawn or the whole frame. A partial frame is possible
// only where the last picture survives: in the window surface for the software renderer, in the
// target texture for the others. A back buffer's contents are not kept after presenting.
void SdlWindow::beginFrame(const Rect& area) {
    if (!renderer_) return;
    bool keep = software_;
    if (!software_ && !targetFailed_) {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(sdlRenderer_, &w, &h);
        if (!target_ || w != targetW_ || h != targetH_) {
            // The old texture may be the current target, so it is detached before it is destroyed.
            SDL_SetRenderTarget(sdlRenderer_, nullptr);
            if (target_) SDL_DestroyTexture(target_);
            target_ = SDL_CreateTexture(sdlRenderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
            targetW_ = w;
            targetH_ = h;
            // A new texture has undefined contents and nothing to build on.
            fullNext_ = true;
            if (!target_) {
                // Whole frames every time, straight to the back buffer.
                targetFailed_ = true;
                log::line(std::string("window: no render target, drawing whole frames (") + SDL_GetError() + ")");
            }
        }
        if (target_) SDL_SetRenderTarget(sdlRenderer_, target_);
        keep = target_ != nullptr;
    }
    if (keep && !fullNext_) renderer_->beginFrame(area);
    else renderer_->beginFrame();
    // Cleared only once a frame has begun; the early return above leaves a pending request
    // standing.
    fullNext_ = false;
}

void SdlWindow::pace() {
    const Uint64 freq = SDL_GetPerformanceFrequency();
    const Uint64 frame = freq / 60;
    Uint64 spent = SDL_GetPerformanceCounter() - lastPresent_;
    if (spent < frame) {
        // Rounded down to whole milliseconds: with a frequency of 1,000,000 and 10,000 ticks
        // spent, 6,666 remain and the wait is 6 ms. Less than one millisecond is not waited at
        // all.
        Uint32 ms = static_cast<Uint32>((frame - spent) * 1000 / freq);
        if (ms > 0) SDL_Delay(ms);
    }
    lastPresent_ = SDL_GetPerformanceCounter();
}

void SdlWindow::waitForEvent(double seconds) {
    if (seconds <= 0.0) return;
    // The cap at one hour keeps the conversion to int in range, even for an infinite wait.
    int ms = seconds >= 3600.0 ? 3600 * 1000 : static_cast<int>(seconds * 1000.0);
    // With a null event SDL leaves what arrived in the queue, where pumpEvents() finds it. At
    // least 1 ms, since 0.0004 seconds would otherwise turn into a zero timeout.
    SDL_WaitEventTimeout(nullptr, std::max(1, ms));
    // The idle time is not charged to the next frame, whose pacing starts at the wake-up.
    lastPresent_ = SDL_GetPerformanceCounter();
}

void SdlWindow::present() {
    if (!sdlRenderer_) return;
    if (target_) {
        SDL_SetRenderTarget(sdlRenderer_, nullptr);
        // A clip left over from a partial frame would cut the copy down to that area.
        SDL_RenderSetClipRect(sdlRenderer_, nullptr);
        // The copy must replace the back buffer's pixels; blending would mix in whatever it held.
        SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
        SDL_RenderCopy(sdlRenderer_, target_, nullptr, nullptr);
    }
    if (software_ && renderer_) {
        // Only the part this frame drew goes to the screen.
        PixelRect p = renderer_->framePixels();
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(sdlRenderer_, &w, &h);
        SDL_Rect r{p.x, p.y, p.w, p.h};
        if (!renderer_->partialFrame()) r = {0, 0, w, h};
        // SDL queues drawing commands, so they have to reach the surface before its pixels are
        // sent to the screen.
        SDL_RenderFlush(sdlRenderer_);
        // An empty rectangle or a failed update falls back to an ordinary present of the whole
        // surface.
        if (r.w <= 0 || r.h <= 0 || SDL_UpdateWindowSurfaceRects(window_, &r, 1) != 0) SDL_RenderPresent(sdlRenderer_);
    } else {
        SDL_RenderPresent(sdlRenderer_);
    }
    // Drawing goes back to the kept texture, so work done between frames does not land in the back
    // buffer.
    if (target_) SDL_SetRenderTarget(sdlRenderer_, target_);
    // Vsync paces most displays; the wait caps the rest (and the software
    // renderer) at 60 frames a second.
    const Uint64 freq = SDL_GetPerformanceFrequency();
    const Uint64 frame = freq / 60;
    Uint64 now = SDL_GetPerformanceCounter();
    Uint64 spent = now - lastPresent_;
    if (spent < frame) {
        Uint32 ms = static_cast<Uint32>((frame - spent) * 1000 / freq);
        if (ms > 0) SDL_Delay(ms);
    }
    // Taken after the wait, so the next frame is measured from when this one really ended.
    lastPresent_ = SDL_GetPerformanceCounter();
}

} // namespace tavrin::sdl
