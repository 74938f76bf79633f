// Draws view trees with an SDL renderer (a window's, or a software renderer
// on a surface for screenshots). The canvas is 1080 x 1920 units with y up;
// it is scaled uniformly into the output and centred, with black bars where
// the output's shape differs (letterboxing). Pictures, texts and particles
// are drawn at the output's real pixel size, so they stay sharp on high-DPI
// screens and at any window size: pictures through the texture cache (drawn
// size), texts through the text cache (pixel size).
//
// What is drawn: pictures (tint, opacity, horizontal / vertical / radial
// fills, rotation and scale, nine-slice borders), rich-text labels, particle
// effects; opacity groups multiply alpha; masks clip children (scroll
// lists). Axis-aligned pictures are plain copies of pre-scaled textures, and
// opaque ones are copied without blending.
#pragma once

#include "platform/sdl/TextCache.h"
#include "platform/sdl/TextureCache.h"
#include "platform/services/SharePicture.h"
#include "platform/view/Draw.h"

#include <optional>
#include <unordered_map>
#include <vector>

struct SDL_Renderer;
struct SDL_Rect;

namespace tavrin {
class View;
class Picture;
class Label;
class ParticleEffect;
} // namespace tavrin

namespace tavrin::sdl {

inline constexpr float kCanvasWidth = 1080.f;
inline constexpr float kCanvasHeight = 1920.f;

// Nine-slice borders in the sprite's pixels: the corners keep their size,
// the edges stretch along one axis and the centre along both.
struct SliceBorder {
    float left = 0.f, right = 0.f, top = 0.f, bottom = 0.f;
    bool any() const { return left > 0.f || right > 0.f || top > 0.f || bottom > 0.f; }
};

// The border a picture is drawn with: the nine-slice registry's entry for
// the picture's key, or none. Keys are registered by whoever knows the
// artwork (the button and panel pictures).
void setSliceBorder(std::string_view pictureKey, SliceBorder border);
SliceBorder sliceBorderOf(std::string_view pictureKey);

// A rectangle in output pixels (x right, y down).
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
};

struct RenderStats {
    int pictures = 0;
    int texts = 0;
    int particles = 0;
    int copies = 0;     // plain texture copies
    int geometry = 0;   // geometry calls (rotated, radial, particles)
};

class ViewRenderer {
public:
    // `prescale`: pre-scale pictures to their drawn size (the software
    // renderer); a GPU renderer scales itself.
    ViewRenderer(SDL_Renderer* renderer, bool prescale);
    ~ViewRenderer();
    ViewRenderer(const ViewRenderer&) = delete;
    ViewRenderer& operator=(const ViewRenderer&) = delete;

    SDL_Renderer* sdl() const { return renderer_; }

    // Re-reads the output's pixel size and places the canvas in it.
    void updateOutput();
    // Pixels per canvas unit.
    float scale() const { return scale_; }
    // The canvas's rectangle in output pixels.
    int viewportX() const { return vx_; }
    int viewportY() const { return vy_; }
    int viewportWidth() const { return vw_; }
    int viewportHeight() const { return vh_; }
    // Output pixels (x right, y down) to canvas units (y up), and back.
    Vec2 pixelToCanvas(Vec2 pixel) const;
    Vec2 canvasToPixel(Vec2 canvas) const;

    // Clears the output (bars black, canvas in the background colour) and
    // starts a frame for the caches.
    void beginFrame(const Color& background = Color::rgba8(0x05, 0x0D, 0x1E));
    // Starts a frame that redraws only `canvasArea` (canvas units, y up) over
    // what the output still holds from the last frame: everything drawn is
    // clipped to that area, which is cleared first. An area covering the
    // canvas is a full frame.
    void beginFrame(const Rect& canvasArea, const Color& background = Color::rgba8(0x05, 0x0D, 0x1E));
    // The output pixels the current frame may change.
    bool partialFrame() const { return partial_; }
    PixelRect framePixels() const { return partial_ ? frame_ : PixelRect{vx_, vy_, vw_, vh_}; }
    // Draws every active view of the trees, later roots on top.
    void draw(View& root);
    void draw(const std::vector<View*>& roots);

    // The canvas area of what has been drawn so far, as RGBA pixels (read
    // before the frame is presented).
    RgbaPicture capture();
    // Waits until what was drawn so far is done (a GPU renderer queues its
    // work; reading back one pixel waits for it). For benchmarks.
    void finish();

    // Drops the textures and texts the current frame did not draw. Called
    // after a whole frame of a newly loaded scene, it releases what only the
    // left scene drew.
    void releaseUndrawn();
    // Called before the first frame of a newly loaded scene: drops the
    // textures of every picture no view of `roots` shows (the left scene's,
    // plain colours and dots, which are cheap to make again), so its
    // textures are gone before the new scene's are made.
    void releaseOtherPictures(const std::vector<View*>& roots);

    const RenderStats& stats() const { return stats_; }
    void resetStats() { stats_ = {}; }
    TextureCache& textures() { return textures_; }
    TextCache& texts() { return texts_; }

private:
    void drawItem(const DrawItem& item);
    void drawPicture(const Picture& picture, const Affine2& m, float alpha);
    void drawLabel(const Label& label, const Affine2& m, float alpha);
    void drawParticles(const ParticleEffect& effect, const Affine2& m, float alpha);
    void applyClip(const DrawItem& item);
    Affine2 toPixels() const;
    bool coversOutput(const SDL_Rect& r) const;
    void ensureCleared();
    void copySplit(const CachedTexture& tex, const SDL_Rect& dst);
    // The colour of a small picture whose pixels are all one colour; nullopt
    // for any other (remembered per picture).
    std::optional<Color> uniformColor(const PictureAsset& picture);

    SDL_Renderer* renderer_;
    TextureCache textures_;
    TextCache texts_;
    RenderStats stats_;
    std::unordered_map<std::uint64_t, std::optional<Color>> uniform_;
    float scale_ = 1.f;
    int vx_ = 0, vy_ = 0, vw_ = 1080, vh_ = 1920;
    bool clipSet_ = false;
    Rect clip_;
    PixelRect clipPixels_;
    Color background_;
    bool clearPending_ = false;
    int releaseListener_ = 0;
    bool partial_ = false; // this frame redraws only frame_
    PixelRect frame_;
};

} // namespace tavrin::sdl
