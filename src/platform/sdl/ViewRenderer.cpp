// View-tree drawing with SDL; see ViewRenderer.h.
#include "platform/sdl/ViewRenderer.h"

#include "platform/sdl/ParticleEffect.h"
#include "platform/view/Label.h"
#include "platform/view/Picture.h"
#include "platform/view/View.h"

#include <SDL.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <unordered_set>

namespace tavrin::sdl {

namespace {

// Cache ids of textures that are not pictures (top bits keep them apart from
// picture ids, which count up from 1).
constexpr std::uint64_t kDotTexture = 0xD000000000000001ull;
// The low 32 bits are free for a colour, and the bits above differ between the two ranges, so a
// solid strip and a dot of the same colour never share an id.
constexpr std::uint64_t kSolidTextures = 0xC000000100000000ull; // | 0xAARRGGBB
constexpr std::uint64_t kDotTextures = 0xC000000200000000ull;   // | quantised colour
// Combined with the picture's id, this keeps nine-sliced textures apart from plain ones of the
// same size. Code that drops or keeps a picture's textures therefore has to name both ids.
constexpr std::uint64_t kSlicedBit = 0x4000000000000000ull;
// Rows of a translucent rectangle's texture (see drawPicture).
constexpr int kSolidStrip = 64;

// One table for the process, which setSliceBorder() changes. The transparent comparison lets a
// string_view be looked up without building a string.
std::map<std::string, SliceBorder, std::less<>>& slices() {
    // The game's panel and button pictures: rounded corners (and the panel's
    // title bar) keep their size whatever size the panel or button is.
    static std::map<std::string, SliceBorder, std::less<>> s{
        {"UI/panel", {48, 48, 144, 64}},
        {"UI/panelSmall", {48, 48, 56, 64}},
        {"UI/buttonPrimary", {40, 40, 36, 48}},
        {"UI/buttonPrimaryWide", {40, 40, 36, 48}},
        {"UI/buttonSecondary", {40, 40, 36, 48}},
        {"UI/buttonDisabled", {40, 40, 36, 48}},
        {"UI/row", {32, 32, 32, 32}},
        {"UI/rowPressed", {32, 32, 32, 32}},
        {"UI/inputField", {32, 32, 32, 32}},
        {"UI/tab", {32, 32, 32, 32}},
        {"UI/tabActive", {32, 32, 32, 32}},
        {"UI/topBar", {24, 24, 24, 24}},
    };
    return s;
}

// A rectangle that merely touches the clip's edge counts as outside: with a clip from x = 0 and
// 100 wide, one that starts at x = 100 shows nothing.
bool outside(const SDL_Rect& r, const PixelRect& clip) {
    return r.x >= clip.x + clip.w || r.y >= clip.y + clip.h || r.x + r.w <= clip.x || r.y + r.h <= clip.y;
}

// The y factor has to be negative because canvas y points up and pixel y down. Mirrored, turned or
// skewed views fail this test and are drawn as triangles.
bool axisAligned(const Affine2& m) {
    return std::fabs(m.b) < 1e-4f && std::fabs(m.c) < 1e-4f && m.a > 0.f && m.d < 0.f;
}

// The group's opacity multiplies only the alpha. Channels are clamped, then rounded to the nearest
// step, so 0.5 becomes 128.
SDL_Color vertexColor(const Color& c, float alpha) {
    auto b = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
    return SDL_Color{b(c.r), b(c.g), b(c.b), b(c.a * alpha)};
}

SDL_Vertex vertex(Vec2 p, SDL_Color c, float u, float v) {
    SDL_Vertex out;
    out.position = {p.x, p.y};
    out.color = c;
    out.tex_coord = {u, v};
    return out;
}

// A soft round dot: solid in the middle, fading to the edge; `argb` gives
// its colour and the alpha it is scaled by.
SurfacePtr makeDot(int side, std::uint32_t argb = 0xFFFFFFFFu) {
    // The side has to be positive, as makeSurface() gives null otherwise; drawParticles() passes
    // 64 or 1 to 512.
    SurfacePtr s = makeSurface(side, side);
    float c = side * 0.5f;
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < side; ++x) {
            // Measured from pixel centres, so the dot is symmetrical for odd and even sides;
            // distance 1 is the circle that touches the square's edges.
            float dx = (x + 0.5f - c) / c, dy = (y + 0.5f - c) / c;
            float d = std::sqrt(dx * dx + dy * dy);
            // Full alpha up to distance 0.4, then a smooth fall to 0 at distance 1. Halfway, at
            // 0.7, the ratio is 0.5, the smoothing keeps it at 0.5, and a white dot gets alpha
            // 128.
            float a = std::clamp((1.f - d) / 0.6f, 0.f, 1.f);
            a = a * a * (3.f - 2.f * a);
            a *= static_cast<float>(argb >> 24) / 255.f;
            row[x] = (static_cast<std::uint32_t>(a * 255.f + 0.5f) << 24) | (argb & 0x00FFFFFFu);
        }
    }
    return s;
}

// Copies the source region into the destination region, resampled.
void blitScaledRegion(const SDL_Surface* src, SDL_Rect from, SDL_Surface* dst, SDL_Rect to) {
    // Slices without a border or without a middle come here with a zero size and are left out.
    if (from.w <= 0 || from.h <= 0 || to.w <= 0 || to.h <= 0) return;
    SurfacePtr part = makeSurface(from.w, from.h);
    SDL_Surface* s = const_cast<SDL_Surface*>(src);
    // Without blending the alpha values are copied as they are, instead of being composited over
    // the transparent target.
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(s, &from, part.get(), nullptr);
    // Resampling the region on its own keeps the neighbouring slices from bleeding into its edges.
    SurfacePtr scaled = resample(part.get(), to.w, to.h);
    SDL_SetSurfaceBlendMode(scaled.get(), SDL_BLENDMODE_NONE);
    SDL_BlitSurface(scaled.get(), nullptr, dst, &to);
}

// The nine-slice picture composed at w x h pixels, corners scaled by
// `cornerScale` (pixels per sprite pixel, reduced when the corners would
// overlap).
SurfacePtr composeSliced(const SDL_Surface* src, SliceBorder b, int w, int h, float cornerScale) {
    SurfacePtr out = makeSurface(w, h);
    // Without source pixels the result is a fully transparent picture of the asked size.
    if (!out || !src) return out;
    float sx = cornerScale, sy = cornerScale;
    // Width and height are reduced independently. Borders of 48 + 48 at scale 1 in a width of 60
    // give sx = 60 / 96 = 0.625, so both corners become 30 pixels wide and the middle column
    // disappears.
    if ((b.left + b.right) * sx > w) sx = w / std::max(1.f, b.left + b.right);
    if ((b.top + b.bottom) * sy > h) sy = h / std::max(1.f, b.top + b.bottom);
    int sl = static_cast<int>(b.left), sr = static_cast<int>(b.right), st = static_cast<int>(b.top),
        sb = static_cast<int>(b.bottom);
    int dl = static_cast<int>(std::lround(b.left * sx)), dr = static_cast<int>(std::lround(b.right * sx));
    int dt = static_cast<int>(std::lround(b.top * sy)), db = static_cast<int>(std::lround(b.bottom * sy));
    // The four cuts of each axis bound three bands. Corners go from their source size to the
    // scaled one, and the bands between them stretch over what is left.
    int srcX[4] = {0, sl, src->w - sr, src->w};
    int srcY[4] = {0, st, src->h - sb, src->h};
    int dstX[4] = {0, dl, w - dr, w};
    int dstY[4] = {0, dt, h - db, h};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            blitScaledRegion(src, {srcX[i], srcY[j], srcX[i + 1] - srcX[i], srcY[j + 1] - srcY[j]}, out.get(),
                             {dstX[i], dstY[j], dstX[i + 1] - dstX[i], dstY[j + 1] - dstY[j]});
    return out;
}

// Points of the radial fill's fan in the rectangle's normalised square
// ([-1, 1] each way, y up): the centre first, then the boundary from the
// origin's direction through the swept angle.
std::vector<Vec2> radialFan(int origin, bool clockwise, float amount) {
    // Origins 0 to 3 start at the bottom, right, top and left; other values are clamped into that
    // range.
    static const float startAngles[4] = {-90.f, 0.f, 90.f, 180.f};
    float start = startAngles[std::clamp(origin, 0, 3)];
    float sweep = std::clamp(amount, 0.f, 1.f) * 360.f;
    float dir = clockwise ? -1.f : 1.f;
    auto onSquare = [](float degrees) {
        float r = degrees * 3.14159265f / 180.f;
        float c = std::cos(r), s = std::sin(r);
        // Dividing by the larger component pushes the circle's point out onto the square: 45
        // degrees gives (1, 1), and -90 degrees gives (0, -1).
        float t = 1.f / std::max(std::fabs(c), std::fabs(s));
        return Vec2{c * t, s * t};
    };
    // A quarter clockwise from the top gives the centre, (0, 1), the corner (1, 1) and the end (1,
    // 0), which is the upper right quarter of the rectangle.
    std::vector<Vec2> pts{{0.f, 0.f}, onSquare(start)};
    // The square's corners (at 45 + 90k degrees) passed on the way keep the
    // fan's edge on the rectangle. Every start direction lies 45 degrees
    // before a corner.
    for (float corner = 45.f; corner < sweep; corner += 90.f) pts.push_back(onSquare(start + dir * corner));
    // A sweep that ends exactly on a corner, such as 45 degrees, gets that corner from here only,
    // since the loop stops before it.
    pts.push_back(onSquare(start + dir * sweep));
    return pts;
}

} // namespace

// The border is not part of the texture's cache key, so a change shows only in sizes composed
// afterwards.
void setSliceBorder(std::string_view key, SliceBorder border) { slices()[std::string(key)] = border; }

// A key without an entry gives a default border, which drawPicture() tells apart with any().
SliceBorder sliceBorderOf(std::string_view key) {
    auto& s = slices();
    auto it = s.find(key);
    return it == s.end() ? SliceBorder{} : it->second;
}

ViewRenderer::ViewRenderer(SDL_Renderer* renderer, bool prescale)
    : renderer_(renderer), textures_(renderer, prescale), texts_(renderer) {
    installAlphaSampler();
    // The scale and the offsets must be known before the first coordinate is converted.
    updateOutput();
    // A picture's textures (plain and nine-sliced) go with the picture.
    releaseListener_ = assets::addReleaseListener([this](std::uint64_t id) {
        textures_.dropPicture(id);
        textures_.dropPicture(id | kSlicedBit);
    });
}

// The listener holds `this`, so it has to be gone before the caches are; a picture released later
// would otherwise call into a destroyed renderer.
ViewRenderer::~ViewRenderer() { assets::removeReleaseListener(releaseListener_); }

// Keeps only what was drawn in the current frame, so it belongs after the new scene's drawing and
// before the next beginFrame(). Right after beginFrame() it would find nothing drawn yet and empty
// the caches.
void ViewRenderer::releaseUndrawn() {
    textures_.dropUnusedSince(textures_.frame());
    texts_.dropUnusedSince(texts_.frame());
    releaseResampleScratch();
#ifdef __GLIBC__
    // What the left scene freed goes back to the system now, not at some
    // later heap shrink that may never come.
    malloc_trim(0);
#endif
}

std::optional<Color> ViewRenderer::uniformColor(const PictureAsset& picture) {
    // The limit is on the pixel count, not on the sides, so 128 x 32 passes just as 64 x 64 does.
    // It keeps the scan short.
    constexpr int kLargest = 64 * 64;
    if (picture.source() != PictureAsset::Source::File || picture.width() * picture.height() > kLargest ||
        picture.width() <= 0 || picture.height() <= 0)
        return std::nullopt;
    // A negative answer is remembered too, so a picture of several colours, or one that failed to
    // decode, is examined only once.
    if (auto it = uniform_.find(picture.id()); it != uniform_.end()) return it->second;
    std::optional<Color> answer;
    SharedSurface s = decodedPicture(picture);
    if (s && s->format->format == SDL_PIXELFORMAT_ARGB8888 && s->w * s->h <= kLargest) {
        const auto* row0 = static_cast<const std::uint32_t*>(s->pixels);
        const std::uint32_t first = row0[0];
        bool same = true;
        // Compares whole pixels, alpha included, and stops at the first that differs. Rows are
        // found through the pitch, which may be larger than the width.
        for (int y = 0; y < s->h && same; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                                     static_cast<std::ptrdiff_t>(y) * s->pitch);
            for (int x = 0; x < s->w && same; ++x) same = row[x] == first;
        }
        if (same)
            answer = Color::rgba8(static_cast<std::uint8_t>(first >> 16), static_cast<std::uint8_t>(first >> 8),
                                  static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(first >> 24));
    }
    uniform_.emplace(picture.id(), answer);
    return answer;
}

// Walks the trees of the coming scene without asking whether a view is visible, so the textures of
// pictures hidden at first are kept as well.
void ViewRenderer::releaseOtherPictures(const std::vector<View*>& roots) {
    std::unordered_set<std::uint64_t> keep;
    std::function<void(const View&)> walk = [&](const View& v) {
        if (const Picture* p = v.component<Picture>())
            for (const PictureAsset* a = p->sprite().get(); a; a = a->regionOf().get()) {
                // The loop climbs from a region to the picture it is cut from, so the larger
                // picture's textures are kept along with the region's.
                keep.insert(a->id());
                keep.insert(a->id() | kSlicedBit);
            }
        for (const auto& c : v.children()) walk(*c);
    };
    for (const View* root : roots) walk(*root);
    // Dots and solid strips are dropped here too, because their ids are never in the set; they are
    // made again when next drawn.
    textures_.dropPicturesExcept(keep);
}

// Has to run again whenever the output's size changes, since toPixels(), the clips and the clear
// rely on these values.
void ViewRenderer::updateOutput() {
    int w = 0, h = 0;
    // When the size cannot be read, one pixel per canvas unit is assumed, which keeps the scale
    // above zero for the divisions elsewhere.
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) {
        w = static_cast<int>(kCanvasWidth);
        h = static_cast<int>(kCanvasHeight);
    }
    // The smaller ratio makes the whole canvas fit; the space left over in the other direction is
    // split into two bars, one on either side.
    scale_ = std::min(static_cast<float>(w) / kCanvasWidth, static_cast<float>(h) / kCanvasHeight);
    vw_ = static_cast<int>(std::lround(kCanvasWidth * scale_));
    vh_ = static_cast<int>(std::lround(kCanvasHeight * scale_));
    vx_ = (w - vw_) / 2;
    vy_ = (h - vh_) / 2;
}

// Canvas y = 0 lands on the viewport's bottom edge, vy_ + height x scale, and the canvas's top on
// vy_, because the y factor is negative.
Affine2 ViewRenderer::toPixels() const {
    return {scale_, 0.f, 0.f, -scale_, static_cast<float>(vx_), static_cast<float>(vy_) + kCanvasHeight * scale_};
}

Vec2 ViewRenderer::pixelToCanvas(Vec2 p) const { return toPixels().inverse().apply(p); }
Vec2 ViewRenderer::canvasToPixel(Vec2 c) const { return toPixels().apply(c); }

void ViewRenderer::beginFrame(const Rect& area, const Color& background) {
    // The upper left corner in pixels is the canvas rectangle's highest y, so the two corners are
    // taken crosswise.
    Vec2 a = canvasToPixel({area.x, area.y + area.height});
    Vec2 b = canvasToPixel({area.x + area.width, area.y});
    // Rounded outwards with a pixel to spare for filtered edges.
    int x0 = std::max(vx_, static_cast<int>(std::floor(a.x)) - 1);
    int y0 = std::max(vy_, static_cast<int>(std::floor(a.y)) - 1);
    int x1 = std::min(vx_ + vw_, static_cast<int>(std::ceil(b.x)) + 1);
    int y1 = std::min(vy_ + vh_, static_cast<int>(std::ceil(b.y)) + 1);
    // An area that reaches all four edges of the canvas is drawn as a normal frame, which also
    // clears the bars and may skip the clear.
    if (x0 <= vx_ && y0 <= vy_ && x1 >= vx_ + vw_ && y1 >= vy_ + vh_) {
        beginFrame(background);
        return;
    }
    // Goes first, because it resets partial_ and the clip that the lines below set.
    beginFrame(background);
    partial_ = true;
    frame_ = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    if (frame_.w == 0 || frame_.h == 0) frame_ = {-2, -2, 1, 1};
    clipPixels_ = frame_;
    SDL_Rect r{frame_.x, frame_.y, frame_.w, frame_.h};
    SDL_RenderSetClipRect(renderer_, &r);
}

// Advances the frame count of both caches, on which their trimming depends, so it must run once
// per frame however many roots are drawn.
void ViewRenderer::beginFrame(const Color& background) {
    partial_ = false;
    textures_.beginFrame();
    texts_.beginFrame();
    SDL_RenderSetClipRect(renderer_, nullptr);
    // Makes the first applyClip() of the frame set its rectangle even if it equals the last
    // frame's.
    clipSet_ = false;
    clipPixels_ = {vx_, vy_, vw_, vh_};
    background_ = background;
    // The clear waits for the first thing drawn: when that covers the whole
    // output opaquely, the clear is skipped (a full-screen fill saved).
    clearPending_ = true;
}

// Tells whether drawing r makes the clear unnecessary. That needs a full frame, a canvas without
// bars and no narrower clip, since any pixel left out would still show old contents.
bool ViewRenderer::coversOutput(const SDL_Rect& r) const {
    if (partial_) return false;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    bool clipped = clipSet_ && !(clip_ == Rect{0.f, 0.f, kCanvasWidth, kCanvasHeight});
    return !clipped && vx_ == 0 && vy_ == 0 && vw_ == w && vh_ == h && r.x <= 0 && r.y <= 0 && r.x + r.w >= w &&
           r.y + r.h >= h;
}

// Each drawing path calls this before its first SDL draw call; a clear that came later would wipe
// out what was already drawn. Further calls in the same frame return at once.
void ViewRenderer::ensureCleared() {
    if (!clearPending_) return;
    clearPending_ = false;
    // Fills only the redrawn area, so the pixels around it stay as the last frame left them. The
    // clip is put back because applyClip() does not set it again while the wanted clip is
    // unchanged.
    if (partial_) {
        SDL_Rect saved;
        SDL_RenderGetClipRect(renderer_, &saved);
        SDL_Rect r{frame_.x, frame_.y, frame_.w, frame_.h};
        SDL_RenderSetClipRect(renderer_, &r);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, background_.r8(), background_.g8(), background_.b8(), 255);
        SDL_RenderFillRect(renderer_, &r);
        SDL_RenderSetClipRect(renderer_, &saved);
        return;
    }
    // The clip of the item about to be drawn is already set here. It is lifted so that the fill
    // reaches the whole canvas, then restored for that item.
    SDL_Rect* clip = nullptr;
    SDL_Rect saved;
    if (SDL_RenderIsClipEnabled(renderer_)) {
        SDL_RenderGetClipRect(renderer_, &saved);
        clip = &saved;
        SDL_RenderSetClipRect(renderer_, nullptr);
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    if (vx_ == 0 && vy_ == 0 && vw_ == w && vh_ == h) {
        SDL_SetRenderDrawColor(renderer_, background_.r8(), background_.g8(), background_.b8(), 255);
        SDL_RenderClear(renderer_);
    } else {
        // With bars, the whole output turns black first and the canvas is filled with the
        // background over it.
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_Rect canvas{vx_, vy_, vw_, vh_};
        SDL_SetRenderDrawColor(renderer_, background_.r8(), background_.g8(), background_.b8(), 255);
        SDL_RenderFillRect(renderer_, &canvas);
    }
    if (clip) SDL_RenderSetClipRect(renderer_, clip);
}

void ViewRenderer::copySplit(const CachedTexture& tex, const SDL_Rect& dst) {
    // The opaque body without blending, then the four edge bands blended
    // (the bands of a picture with a transparent frame are thin).
    ensureCleared();
    SDL_Rect body{tex.opaqueX, tex.opaqueY, tex.opaqueW, tex.opaqueH};
    // Top and bottom bands take the full width, the side bands only the body's rows, so no pixel
    // is blended twice. For a 100 x 80 texture with its body at (10, 10), 80 x 60, they are 100 x
    // 10 at y = 0 and y = 70, and 10 x 60 at x = 0 and x = 90.
    SDL_Rect parts[5] = {
        body,
        {0, 0, tex.width, tex.opaqueY},
        {0, tex.opaqueY + tex.opaqueH, tex.width, tex.height - tex.opaqueY - tex.opaqueH},
        {0, tex.opaqueY, tex.opaqueX, tex.opaqueH},
        {tex.opaqueX + tex.opaqueW, tex.opaqueY, tex.width - tex.opaqueX - tex.opaqueW, tex.opaqueH},
    };
    for (int i = 0; i < 5; ++i) {
        const SDL_Rect& src = parts[i];
        if (src.w <= 0 || src.h <= 0) continue;
        SDL_SetTextureBlendMode(tex.texture, i == 0 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        // The texture may be drawn scaled (a tween between cached sizes):
        // each part maps to its share of the destination.
        auto mapX = [&](int x) { return dst.x + (x * dst.w + tex.width / 2) / tex.width; };
        auto mapY = [&](int y) { return dst.y + (y * dst.h + tex.height / 2) / tex.height; };
        // Sizes are differences of mapped edges, so neighbouring parts meet without gap or
        // overlap. With a width of 100 drawn at 50, edge 10 maps to 5 and edge 90 to 45, which
        // makes the body 40 wide.
        SDL_Rect to{mapX(src.x), mapY(src.y), mapX(src.x + src.w) - mapX(src.x), mapY(src.y + src.h) - mapY(src.y)};
        if (to.w <= 0 || to.h <= 0) continue;
        SDL_RenderCopy(renderer_, tex.texture, &src, &to);
    }
    ++stats_.copies;
}

// The clip is set before each item, and items are painted in the order the walk gives them, later
// ones on top.
void ViewRenderer::draw(View& root) {
    forEachDrawn(root, [this](const DrawItem& item) {
        applyClip(item);
        drawItem(item);
        return true;
    });
    // A tree that drew nothing must still replace the last frame's pixels.
    ensureCleared();
    SDL_Rect frame{frame_.x, frame_.y, frame_.w, frame_.h};
    // Back to the frame's own clip, so that the last item's clip does not cut the next root.
    SDL_RenderSetClipRect(renderer_, partial_ ? &frame : nullptr);
    clipPixels_ = framePixels();
    clipSet_ = false;
}

// Roots are painted in list order, so a later one covers an earlier one; null entries are skipped.
void ViewRenderer::draw(const std::vector<View*>& roots) {
    for (View* r : roots)
        if (r) draw(*r);
}

void ViewRenderer::applyClip(const DrawItem& item) {
    Rect want = item.clipped ? item.clip : Rect{0.f, 0.f, kCanvasWidth, kCanvasHeight};
    // Neighbouring items mostly share a clip, so the SDL call is saved. The comparison is in
    // canvas units, which is why clip_ keeps the unrounded rectangle.
    if (clipSet_ && want == clip_) return;
    clip_ = want;
    clipSet_ = true;
    Vec2 a = canvasToPixel({want.x, want.y + want.height});
    Vec2 b = canvasToPixel({want.x + want.width, want.y});
    // Rounded to the nearest pixel, as drawn rectangles are, so a clip and a picture with the same
    // edge end on the same pixel.
    int x0 = std::max(vx_, static_cast<int>(std::lround(a.x)));
    int y0 = std::max(vy_, static_cast<int>(std::lround(a.y)));
    int x1 = std::min(vx_ + vw_, static_cast<int>(std::lround(b.x)));
    int y1 = std::min(vy_ + vh_, static_cast<int>(std::lround(b.y)));
    // An empty clip still has to clip everything: SDL treats a zero-size
    // rectangle as "no clipping", so a one-pixel rectangle outside is used.
    if (partial_) {
        x0 = std::max(x0, frame_.x);
        y0 = std::max(y0, frame_.y);
        x1 = std::min(x1, frame_.x + frame_.w);
        y1 = std::min(y1, frame_.y + frame_.h);
    }
    SDL_Rect r{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    if (r.w == 0 || r.h == 0) r = {-2, -2, 1, 1};
    // The same rectangle serves the early outside() tests, so it has to change together with SDL's
    // clip.
    clipPixels_ = {r.x, r.y, r.w, r.h};
    SDL_RenderSetClipRect(renderer_, &r);
}

void ViewRenderer::drawItem(const DrawItem& item) {
    // Alpha this low would round to 0 of 255 anyway.
    if (item.alpha <= 0.001f) return;
    // Takes the view's own coordinates to canvas units and then to pixels; the order of the
    // product matters.
    Affine2 m = toPixels() * item.world;
    // Enabled components of one view are drawn in their list order, and kinds not named here draw
    // nothing.
    for (const auto& c : item.view->components()) {
        if (!c->enabled()) continue;
        if (auto* p = dynamic_cast<const Picture*>(c.get())) drawPicture(*p, m, item.alpha);
        else if (auto* l = dynamic_cast<const Label*>(c.get())) drawLabel(*l, m, item.alpha);
        else if (auto* e = dynamic_cast<const ParticleEffect*>(c.get())) drawParticles(*e, m, item.alpha);
    }
}

namespace {

// A textured (or plain, with a null texture) part of a rectangle: `r` in the
// view's space, the texture coordinates u0..u1, v0..v1 (v down).
struct Part {
    float u0 = 0.f, v0 = 0.f, u1 = 1.f, v1 = 1.f;
};

} // namespace

// Settles the colour and the texture first, then takes one of three ways: a triangle fan for
// radial fills, plain copies or fills for upright rectangles, and a grid of triangles for turned
// ones.
void ViewRenderer::drawPicture(const Picture& picture, const Affine2& m, float groupAlpha) {
    Color color = picture.color();
    float alpha = std::clamp(color.a, 0.f, 1.f) * groupAlpha;
    if (alpha <= 0.001f) return;
    Rect r = picture.drawnRect();
    if (r.width <= 0.f || r.height <= 0.f) return;
    FillMethod fill = picture.fillMethod();
    float amount = picture.fillAmount();
    // An empty fill draws nothing, while a full one counts as no fill and so gets the cheaper
    // whole-picture path, even when it is radial.
    if (fill != FillMethod::None && amount <= 0.f) return;
    if (amount >= 1.f) fill = FillMethod::None;
    ++stats_.pictures;

    // The rectangle's sides in pixels. Their lengths give the drawn size even when the view is
    // turned.
    Vec2 ex = m.applyVector({r.width, 0.f});
    Vec2 ey = m.applyVector({0.f, r.height});
    if (axisAligned(m)) {
        // Rows of a long list outside its viewport cost nothing.
        Vec2 tl = m.apply({r.x, r.y + r.height});
        // Truncating may lose part of a pixel, so the bounds get one more on each side; ey.y is
        // negative here because pixel y points down.
        SDL_Rect bounds{static_cast<int>(tl.x) - 1, static_cast<int>(tl.y) - 1, static_cast<int>(ex.x) + 2,
                        static_cast<int>(-ey.y) + 2};
        if (outside(bounds, clipPixels_)) return;
    }
    int pw = std::max(1, static_cast<int>(std::lround(ex.length())));
    int ph = std::max(1, static_cast<int>(std::lround(ey.length())));

    CachedTexture tex;
    PictureRef sprite = picture.sprite();
    // A picture of one colour (the small white square under backdrops, bars
    // and tints) is drawn as a plain rectangle of that colour times the tint:
    // scaled to a whole screen it would be a texture of 8 MB.
    if (sprite && !sliceBorderOf(sprite->key()).any())
        if (std::optional<Color> one = uniformColor(*sprite)) {
            // A white picture at half alpha with the tint (1, 0, 0, 0.8) becomes plain (1, 0, 0,
            // 0.4). The alpha has to be worked out again, as it may now be too low to show.
            color = Color{color.r * one->r, color.g * one->g, color.b * one->b, color.a * one->a};
            alpha = std::clamp(color.a, 0.f, 1.f) * groupAlpha;
            if (alpha <= 0.001f) return;
            // Without a sprite the code below takes its untextured paths.
            sprite = nullptr;
        }
    if (sprite) {
        SliceBorder border = sliceBorderOf(sprite->key());
        if (border.any()) {
            // One sprite pixel counts as one unit of the view, so the corners grow with the view's
            // scale but not with its rectangle.
            float cornerScale = ex.length() / r.width;
            SharedSurface source = decodedPicture(*sprite);
            tex = textures_.getCustom(
                sprite->id() | kSlicedBit, pw, ph,
                [&] { return composeSliced(source.get(), border, pw, ph, cornerScale); }, &picture);
        } else {
            tex = textures_.get(*sprite, pw, ph, &picture);
        }
        if (!tex.texture) return;
        // Tint, alpha and blend mode stay with the shared texture after the draw, so each user
        // sets them before copying instead of relying on earlier values.
        SDL_SetTextureColorMod(tex.texture, color.r8(), color.g8(), color.b8());
        SDL_SetTextureAlphaMod(tex.texture, static_cast<Uint8>(alpha * 255.f + 0.5f));
        SDL_SetTextureBlendMode(tex.texture, tex.opaque && alpha >= 0.999f ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    }
    SDL_Color vc = vertexColor(color, groupAlpha);

    // Turns fractions of the rectangle (v down, as in textures) into the view's space (y up): v =
    // 0 is the top edge.
    auto local = [&](float u, float v) { return Vec2{r.x + u * r.width, r.y + (1.f - v) * r.height}; };

    if (fill == FillMethod::Radial360) {
        ensureCleared();
        auto fan = radialFan(picture.fillOrigin(), picture.fillClockwise(), amount);
        std::vector<SDL_Vertex> verts;
        verts.reserve(fan.size());
        for (Vec2 n : fan) {
            // Maps the fan's square to texture fractions and flips y: the corner (1, 1) becomes u
            // = 1, v = 0, the upper right of the picture.
            float u = (n.x + 1.f) * 0.5f, v = 1.f - (n.y + 1.f) * 0.5f;
            verts.push_back(vertex(m.apply(local(u, v)), sprite ? SDL_Color{255, 255, 255, vc.a} : vc, u, v));
        }
        std::vector<int> idx;
        // Triangles share the centre, point 0: a fan of four points gives (0, 1, 2) and (0, 2, 3).
        for (std::size_t i = 1; i + 1 < verts.size(); ++i) idx.insert(idx.end(), {0, static_cast<int>(i), static_cast<int>(i + 1)});
        if (!sprite) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        SDL_RenderGeometry(renderer_, sprite ? tex.texture : nullptr, verts.data(), static_cast<int>(verts.size()),
                           idx.data(), static_cast<int>(idx.size()));
        ++stats_.geometry;
        return;
    }

    Part part;
    int origin = picture.fillOrigin();
    // A straight fill crops the picture rather than squeezing it, as the same fractions cut source
    // and destination. At 0.25 the horizontal fill shows u from 0 to 0.25, or from 0.75 to 1 with
    // origin 1.
    if (fill == FillMethod::Horizontal) {
        if (origin == 1) part.u0 = 1.f - amount;
        else part.u1 = amount;
    } else if (fill == FillMethod::Vertical) {
        // Origin 1 fills down from the top, other origins up from the bottom: at 0.25 they show v
        // from 0.75 to 1.
        if (origin == 1) part.v1 = amount;
        else part.v0 = 1.f - amount;
    }

    if (axisAligned(m)) {
        Vec2 tl = m.apply(local(0.f, 0.f));
        // The corner is rounded apart from the size, so a moving picture keeps the width pw that
        // its pre-scaled texture was made for and stays a 1:1 copy.
        int x0 = static_cast<int>(std::lround(tl.x)), y0 = static_cast<int>(std::lround(tl.y));
        auto px = [&](float u) { return static_cast<int>(std::lround(u * static_cast<float>(pw))); };
        auto py = [&](float v) { return static_cast<int>(std::lround(v * static_cast<float>(ph))); };
        SDL_Rect dst{x0 + px(part.u0), y0 + py(part.v0), px(part.u1) - px(part.u0), py(part.v1) - py(part.v0)};
        if (dst.w <= 0 || dst.h <= 0 || outside(dst, clipPixels_)) return;
        if (!sprite && alpha >= 0.999f) {
            // An opaque rectangle over the whole output makes the clear
            // needless (the usual scene background).
            if (clearPending_ && coversOutput(dst)) clearPending_ = false;
            ensureCleared();
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(renderer_, vc.r, vc.g, vc.b, 255);
            SDL_RenderFillRect(renderer_, &dst);
        } else if (!sprite) {
            ensureCleared();
            // Translucent plain rectangles: the software renderer blends an
            // unmodulated texture copy several times faster than it fills a
            // blended rectangle, so the colour is baked into a texture. The
            // texture is a strip of the rectangle's width copied down it: a
            // panel's fading backdrop makes one per step of its alpha, and
            // whole-screen ones would hold 8 MB each.
            std::uint32_t argb = (static_cast<std::uint32_t>(vc.a) << 24) | (static_cast<std::uint32_t>(vc.r) << 16) |
                                 (static_cast<std::uint32_t>(vc.g) << 8) | vc.b;
            // A rectangle lower than the strip gets a texture of just its own height, so nothing
            // of it goes unused.
            const int strip = std::min(dst.h, kSolidStrip);
            CachedTexture solid = textures_.getCustom(
                kSolidTextures | argb, dst.w, strip,
                [&] {
                    SurfacePtr s = makeSurface(dst.w, strip);
                    if (s) SDL_FillRect(s.get(), nullptr, argb);
                    return s;
                },
                &picture);
            if (!solid.texture) return;
            // The colour is already in the pixels, so the modulation is reset to neutral.
            SDL_SetTextureColorMod(solid.texture, 255, 255, 255);
            SDL_SetTextureAlphaMod(solid.texture, 255);
            SDL_SetTextureBlendMode(solid.texture, SDL_BLENDMODE_BLEND);
            for (int y = 0; y < dst.h; y += strip) {
                // The last copy takes only the rows that remain: a height of 150 is drawn as 64,
                // 64 and 22.
                const int h = std::min(strip, dst.h - y);
                const SDL_Rect from{0, 0, dst.w, h};
                const SDL_Rect to{dst.x, dst.y + y, dst.w, h};
                SDL_RenderCopy(renderer_, solid.texture, &from, &to);
            }
        } else {
            // The source is measured in the texture's own pixels, since on a GPU, or while a size
            // is animated, the texture is not pw x ph.
            auto tx = [&](float u) { return static_cast<int>(std::lround(u * static_cast<float>(tex.width))); };
            auto ty = [&](float v) { return static_cast<int>(std::lround(v * static_cast<float>(tex.height))); };
            SDL_Rect src{tx(part.u0), ty(part.v0), tx(part.u1) - tx(part.u0), ty(part.v1) - ty(part.v0)};
            // A thin sliver of a fill can round to no texture pixels at all; a zero-size source is
            // not worth a call.
            if (src.w <= 0 || src.h <= 0) return;
            // Only a whole picture at full alpha can be split: a partial fill would cut the opaque
            // body, and fading makes the body translucent too.
            if (tex.opaqueW > 0 && alpha >= 0.999f && src.x == 0 && src.y == 0 && src.w == tex.width &&
                src.h == tex.height) {
                copySplit(tex, dst);
                return;
            }
            if (clearPending_ && tex.opaque && alpha >= 0.999f && coversOutput(dst)) clearPending_ = false;
            ensureCleared();
            SDL_RenderCopy(renderer_, tex.texture, &src, &dst);
        }
        ++stats_.copies;
        return;
    }

    ensureCleared();
    SDL_Color white{255, 255, 255, vc.a};
    SDL_Color c = sprite ? white : vc;
    if (sprite) {
        // Vertex colours carry the tint in geometry calls.
        c = SDL_Color{color.r8(), color.g8(), color.b8(), vc.a};
        SDL_SetTextureColorMod(tex.texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(tex.texture, 255);
        SDL_SetTextureBlendMode(tex.texture, SDL_BLENDMODE_BLEND);
    } else {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    }
    // The software renderer's triangle filler fails on large triangles (it
    // draws split, striped bands and can write outside its surface), so a
    // turned picture is drawn as a grid of tiles of at most kTile pixels.
    constexpr int kTile = 128;
    // 300 pixels need (300 + 127) / 128 = 3 tiles. Beyond 32 tiles, 4096 pixels, the count stays
    // and the tiles grow.
    const int cols = std::clamp((pw + kTile - 1) / kTile, 1, 32);
    const int rows = std::clamp((ph + kTile - 1) / kTile, 1, 32);
    std::vector<SDL_Vertex> verts;
    verts.reserve(static_cast<std::size_t>((cols + 1) * (rows + 1)));
    for (int j = 0; j <= rows; ++j) {
        // Runs within the filled part only, so a partly filled picture stays cropped when it is
        // turned.
        float v = part.v0 + (part.v1 - part.v0) * static_cast<float>(j) / static_cast<float>(rows);
        for (int i = 0; i <= cols; ++i) {
            float u = part.u0 + (part.u1 - part.u0) * static_cast<float>(i) / static_cast<float>(cols);
            verts.push_back(vertex(m.apply(local(u, v)), c, u, v));
        }
    }
    std::vector<int> idx;
    idx.reserve(static_cast<std::size_t>(cols * rows * 6));
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < cols; ++i) {
            // a and b are the tile's upper corners, d and e those below. With 3 columns a row has
            // 4 points, so the first tile is 0, 1, 4, 5 and its triangles are (0, 1, 5) and (0, 5,
            // 4). Neighbouring tiles share points, which leaves no seams.
            int a = j * (cols + 1) + i, b = a + 1, d = a + cols + 1, e = d + 1;
            idx.insert(idx.end(), {a, b, e, a, e, d});
        }
    }
    SDL_RenderGeometry(renderer_, sprite ? tex.texture : nullptr, verts.data(), static_cast<int>(verts.size()),
                       idx.data(), static_cast<int>(idx.size()));
    ++stats_.geometry;
}

void ViewRenderer::drawLabel(const Label& label, const Affine2& m, float groupAlpha) {
    float alpha = std::clamp(label.alpha(), 0.f, 1.f) * groupAlpha;
    if (alpha <= 0.001f || label.text().empty()) return;
    Rect r = label.view().rect();
    // The determinant's root is the mean scale of the transform; dividing by the screen's scale
    // leaves the view's own scale.
    float worldScale = std::sqrt(std::fabs(m.determinant())) / std::max(1e-6f, scale_);
    // Texts are rasterised at the screen's scale times the view's scale in
    // steps of 1/8, so a scale tween re-rasterises a few times, not every
    // frame; the rest is taken up when the texture is drawn.
    float quantised = std::max(0.125f, std::round(worldScale * 8.f) / 8.f);
    if (std::fabs(worldScale - 1.f) < 0.01f) quantised = 1.f;
    if (axisAligned(m)) {
        // Texts may overflow their rectangle, so only clearly hidden ones
        // (a rectangle's height beyond the clip) are skipped.
        Vec2 tl = m.apply({r.x, r.y + r.height});
        Vec2 br = m.apply({r.x + r.width, r.y});
        int w = static_cast<int>(br.x - tl.x), h = static_cast<int>(br.y - tl.y);
        // The rectangle is extended by its own width and height on every side.
        SDL_Rect bounds{static_cast<int>(tl.x) - w, static_cast<int>(tl.y) - h, 3 * w + 2, 3 * h + 2};
        if (outside(bounds, clipPixels_)) return;
    }
    TextRequest request;
    request.markup = label.text();
    request.style.family = labelFamily(label.bold());
    request.style.fontSize = label.effectiveFontSize();
    request.style.bold = label.bold();
    // Its alpha plays no part in the raster; the label's opacity is applied at the copy below, so
    // a fade reuses the same texture.
    request.style.color = label.color();
    request.style.horizontal = horizontalPart(label.alignment());
    request.style.wrapWidth = label.effectiveWrap() ? r.width : 0.f;
    request.rasterScale = scale_ * quantised;
    CachedText text = texts_.get(request);
    if (!text.texture) return;
    ++stats_.texts;
    ensureCleared();

    // The block's size in canvas units; the layout below thus does not depend on the raster step.
    float bw = text.size.x, bh = text.size.y;
    int h = horizontalPart(label.alignment()), v = verticalPart(label.alignment());
    // The spare width goes to the right, to both sides or to the left. It is negative for a text
    // wider than its rectangle, so a centred one overflows equally on both sides.
    float left = r.x + (r.width - bw) * (h == 0 ? 0.f : h == 1 ? 0.5f : 1.f);
    // The block's upper edge, with y up. In a rectangle from 0 to 100 a block 40 high has its top
    // at 100, 70 or 40 for top, middle and bottom alignment.
    float top = v == 0 ? r.y + r.height : v == 1 ? r.y + (r.height + bh) * 0.5f : r.y + bh;

    SDL_SetTextureAlphaMod(text.texture, static_cast<Uint8>(alpha * 255.f + 0.5f));
    SDL_SetTextureColorMod(text.texture, 255, 255, 255);
    if (axisAligned(m)) {
        Vec2 tl = m.apply({left, top});
        Vec2 br = m.apply({left + bw, top - bh});
        SDL_Rect dst{static_cast<int>(std::lround(tl.x)), static_cast<int>(std::lround(tl.y)), text.width, text.height};
        // Drawn 1:1 when the raster matches the size on screen (sharp);
        // scaled while a scale tween is between raster steps.
        float dw = br.x - tl.x, dh = br.y - tl.y;
        // The raster's size is rounded up to whole pixels, so small differences do not count as
        // scaling. A 200 unit text at scale 1.30 has a raster 250 wide but needs 260, and is
        // therefore stretched.
        if (std::fabs(dw - static_cast<float>(text.width)) > 1.5f || std::fabs(dh - static_cast<float>(text.height)) > 1.5f) {
            dst.w = static_cast<int>(std::lround(dw));
            dst.h = static_cast<int>(std::lround(dh));
        }
        SDL_RenderCopy(renderer_, text.texture, nullptr, &dst);
        ++stats_.copies;
        return;
    }
    SDL_Color c{255, 255, 255, 255};
    // The vertices carry the opacity in this path, so the texture's own alpha goes back to full.
    SDL_SetTextureAlphaMod(text.texture, 255);
    c.a = static_cast<Uint8>(alpha * 255.f + 0.5f);
    SDL_Vertex verts[4] = {
        vertex(m.apply({left, top}), c, 0.f, 0.f),
        vertex(m.apply({left + bw, top}), c, 1.f, 0.f),
        vertex(m.apply({left + bw, top - bh}), c, 1.f, 1.f),
        vertex(m.apply({left, top - bh}), c, 0.f, 1.f),
    };
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer_, text.texture, verts, 4, idx, 6);
    ++stats_.geometry;
}

void ViewRenderer::drawParticles(const ParticleEffect& effect, const Affine2& m, float groupAlpha) {
    const auto& particles = effect.particles();
    if (particles.empty()) return;
    // Done up front, because particles never stand in for the clear.
    ensureCleared();
    // Pixels per unit of the view, which turns particle sizes into pixels.
    float unit = std::sqrt(std::fabs(m.determinant()));
    if (textures_.prescales()) {
        // Software: each particle is a plain, unmodulated copy of a dot
        // pre-drawn at its pixel size and colour (triangles and modulated
        // copies are that renderer's slow paths). Colours are quantised (5
        // bits a channel, 4 for alpha) so the dots stay few.
        SDL_BlendMode mode = effect.settings().additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
        int drawn = 0;
        for (const auto& p : particles) {
            int px = static_cast<int>(std::lround(effect.sizeOf(p) * unit));
            if (px < 1) continue;
            // Bounds the memory that one pre-drawn particle can take.
            px = std::min(px, 512);
            SDL_Color vc = vertexColor(effect.colorOf(p), groupAlpha);
            if (vc.a == 0) continue;
            CachedTexture t;
            if (effect.sprite()) {
                // No owner is passed, since one effect draws many sizes in a frame and would look
                // as if it were resizing all the time.
                t = textures_.get(*effect.sprite(), px, px);
                if (!t.texture) continue;
                SDL_SetTextureColorMod(t.texture, vc.r, vc.g, vc.b);
                SDL_SetTextureAlphaMod(t.texture, vc.a);
            } else {
                auto q = [](Uint8 v, int bits) {
                    // Rounds to the nearest level and spreads it back over 0 to 255: with 5 bits,
                    // 200 becomes level 24 and then 24 x 255 / 31 = 197.
                    int levels = (1 << bits) - 1;
                    return static_cast<std::uint32_t>((v * levels + 127) / 255 * 255 / levels);
                };
                std::uint32_t argb = (q(vc.a, 4) << 24) | (q(vc.r, 5) << 16) | (q(vc.g, 5) << 8) | q(vc.b, 5);
                // With 4 bits an alpha of 8 or less comes to level 0, which would be an invisible
                // dot.
                if ((argb >> 24) == 0) continue;
                t = textures_.getCustom(kDotTextures | argb, px, px, [px, argb] { return makeDot(px, argb); });
                if (!t.texture) continue;
                SDL_SetTextureColorMod(t.texture, 255, 255, 255);
                SDL_SetTextureAlphaMod(t.texture, 255);
            }
            SDL_SetTextureBlendMode(t.texture, mode);
            Vec2 c = m.apply(p.position);
            // Particle positions are centres, so the square is moved back by half its side.
            SDL_Rect dst{static_cast<int>(std::lround(c.x)) - px / 2, static_cast<int>(std::lround(c.y)) - px / 2, px, px};
            SDL_RenderCopy(renderer_, t.texture, nullptr, &dst);
            ++drawn;
        }
        stats_.particles += drawn;
        stats_.copies += drawn;
        return;
    }
    CachedTexture tex;
    float maxSize = effect.settings().startSize > effect.settings().endSize ? effect.settings().startSize
                                                                             : effect.settings().endSize;
    // This size only picks the cached texture, based on the effect's larger end size; the quads
    // below scale it to each particle.
    int side = std::clamp(static_cast<int>(std::lround(maxSize * unit)), 4, 256);
    if (effect.sprite()) tex = textures_.get(*effect.sprite(), side, side);
    else tex = textures_.getCustom(kDotTexture, 64, 64, [] { return makeDot(64); });
    if (!tex.texture) return;
    SDL_SetTextureColorMod(tex.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex.texture, 255);
    SDL_SetTextureBlendMode(tex.texture, effect.settings().additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
    std::vector<SDL_Vertex> verts;
    std::vector<int> idx;
    verts.reserve(particles.size() * 4);
    idx.reserve(particles.size() * 6);
    // Only pictures are turned, as a round dot looks the same at any angle.
    bool spin = effect.sprite() != nullptr;
    for (const auto& p : particles) {
        float size = effect.sizeOf(p) * unit;
        if (size < 0.5f) continue;
        Color c = effect.colorOf(p);
        SDL_Color vc = vertexColor(c, groupAlpha);
        if (vc.a == 0) continue;
        Vec2 centre = m.apply(p.position);
        float half = size * 0.5f;
        Vec2 ax{half, 0.f}, ay{0.f, half};
        if (spin && p.rotation != 0.f) {
            float rad = p.rotation * 3.14159265f / 180.f;
            // Half axes in pixels, where y points down, hence the minus sign: at 90 degrees the
            // picture's right side points up, so positive angles turn anticlockwise on screen.
            ax = {std::cos(rad) * half, -std::sin(rad) * half};
            ay = {std::sin(rad) * half, std::cos(rad) * half};
        }
        // Taken from the vertices made so far, because skipped particles add none and the loop's
        // position would not match.
        int base = static_cast<int>(verts.size());
        verts.push_back(vertex(centre - ax - ay, vc, 0.f, 0.f));
        verts.push_back(vertex(centre + ax - ay, vc, 1.f, 0.f));
        verts.push_back(vertex(centre + ax + ay, vc, 1.f, 1.f));
        verts.push_back(vertex(centre - ax + ay, vc, 0.f, 1.f));
        idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    if (idx.empty()) return;
    stats_.particles += static_cast<int>(verts.size() / 4);
    // One call draws the whole effect, which is why the particles must share a single texture and
    // blend mode.
    SDL_RenderGeometry(renderer_, tex.texture, verts.data(), static_cast<int>(verts.size()), idx.data(),
                       static_cast<int>(idx.size()));
    ++stats_.geometry;
}

void ViewRenderer::finish() {
    ensureCleared();
    std::uint32_t pixel = 0;
    SDL_Rect one{vx_, vy_, 1, 1};
    // Reading a pixel back makes SDL carry out the queued drawing and wait for its result; the
    // value itself is not used.
    SDL_RenderReadPixels(renderer_, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
}

// Returns the canvas without the bars, as pixels in R, G, B, A byte order. It reads the current
// render target, so it has to run after drawing and before the frame is presented. When the read
// fails the result is an empty picture.
RgbaPicture ViewRenderer::capture() {
    ensureCleared();
    RgbaPicture out(vw_, vh_);
    SDL_Rect r{vx_, vy_, vw_, vh_};
    if (SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_RGBA32, out.pixels.data(), vw_ * 4) != 0)
        return RgbaPicture{};
    return out;
}

} // namespace tavrin::sdl
