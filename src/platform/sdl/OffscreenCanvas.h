// A canvas with no window: a software renderer drawing into a surface. It
// needs no display and no video subsystem, so screenshots and render tests
// run anywhere. The default size is the full canvas, 1080 x 1920.
#pragma once

#include "platform/sdl/SdlSystem.h"
#include "platform/sdl/ViewRenderer.h"

#include <filesystem>
#include <memory>
#include <string>

struct SDL_Surface;

namespace tavrin::sdl {

class OffscreenCanvas {
public:
    explicit OffscreenCanvas(int width = 1080, int height = 1920);
    ~OffscreenCanvas();
    OffscreenCanvas(const OffscreenCanvas&) = delete;
    OffscreenCanvas& operator=(const OffscreenCanvas&) = delete;

    // False when the surface or its renderer could not be made (logged).
    bool ok() const { return renderer_ != nullptr; }
    ViewRenderer& renderer() { return *renderer_; }

    // Clears and draws the trees (later roots on top).
    void render(View& root);
    void render(const std::vector<View*>& roots);

    // Pixel of the surface as 0xAARRGGBB (x right, y down).
    std::uint32_t pixel(int x, int y) const;
    // The colour at a canvas point (y up).
    std::uint32_t pixelAtCanvas(Vec2 point) const;
    SDL_Surface* surface() const { return surface_; }

    // Writes the surface as PNG; false with the reason logged on failure.
    bool savePng(const std::filesystem::path& file) const;

private:
    SdlSystem system_;
    SDL_Surface* surface_ = nullptr;
    struct SDL_Renderer* sdlRenderer_ = nullptr;
    std::unique_ptr<ViewRenderer> renderer_;
};

} // namespace tavrin::sdl
