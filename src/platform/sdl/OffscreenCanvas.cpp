// Software rendering onto a surface; see OffscreenCanvas.h.
#include "platform/sdl/OffscreenCanvas.h"

#include "platform/core/Log.h"

#include <SDL.h>

#include <cmath>

namespace tavrin::sdl {

// Builds a surface, an SDL software renderer on it and a ViewRenderer on that, each step needing
// the one before. Any failure leaves renderer_ null, which is what ok() reports and what makes
// drawing a no-op.
OffscreenCanvas::OffscreenCanvas(int width, int height) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) {
        log::error(std::string("offscreen surface: ") + SDL_GetError());
        return;
    }
    sdlRenderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!sdlRenderer_) {
        log::error(std::string("offscreen renderer: ") + SDL_GetError());
        return;
    }
    renderer_ = std::make_unique<ViewRenderer>(sdlRenderer_, true);
}

OffscreenCanvas::~OffscreenCanvas() {
    // Torn down in reverse order, since each object uses the one made before it.
    renderer_.reset();
    if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

void OffscreenCanvas::render(View& root) { render(std::vector<View*>{&root}); }

void OffscreenCanvas::render(const std::vector<View*>& roots) {
    if (!renderer_) return;
    renderer_->beginFrame();
    renderer_->draw(roots);
    // SDL may queue draw commands; flushing makes the surface hold the finished picture before
    // pixels are read or saved.
    SDL_RenderFlush(sdlRenderer_);
}

std::uint32_t OffscreenCanvas::pixel(int x, int y) const { return pixelAt(surface_, x, y); }

std::uint32_t OffscreenCanvas::pixelAtCanvas(Vec2 point) const {
    if (!renderer_) return 0;
    Vec2 p = renderer_->canvasToPixel(point);
    // Floor, not truncation: -0.3 must become -1, outside the surface, rather than pixel 0.
    return pixel(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
}

bool OffscreenCanvas::savePng(const std::filesystem::path& file) const {
    return writePng(surface_, file);
}

} // namespace tavrin::sdl
