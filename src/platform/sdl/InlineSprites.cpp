// Inline icon sheet and its drawn stand-ins; see InlineSprites.h.
#include "platform/sdl/InlineSprites.h"

#include "platform/core/Log.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace tavrin::sdl {

namespace {

// Supplies square icons by index, at their own size or scaled. A request goes through the size
// cache, then the cell cache, then the packaged sheet, and last the two painters, which compute
// each pixel from its signed distance to the shape's edges. Results are kept in one process-wide
// Sheet, failures included, so a missing icon costs one attempt until the reset. Painted icons are
// kCell pixels on a side, while sheet cells take their side from the sheet's height.
constexpr int kCell = 96;

// Channels run from 0 to 1 and are clamped first, so callers may overshoot while mixing. Adding
// 0.5 rounds to the nearest step: 0.5 becomes 128.
std::uint32_t argb(float a, float r, float g, float b) {
    auto c = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

// Turns a distance in pixels (negative inside) into an edge one pixel wide: -0.5 gives 1, 0 gives
// 0.5 and 0.5 gives 0. Without it the shapes would have jagged borders.
float coverage(float signedDistance) { return std::clamp(0.5f - signedDistance, 0.f, 1.f); }

// A gold coin: a disc with a deep-gold rim, a lighter face with a soft
// highlight towards the top left, and an inner ring.
SurfacePtr drawCoin() {
    SurfacePtr s = makeSurface(kCell, kCell);
    float c = kCell * 0.5f, R = kCell * 0.46f;
    for (int y = 0; y < kCell; ++y) {
        // The pitch is in bytes and may exceed the width times 4, so the row offset is applied
        // before the cast to pixels.
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < kCell; ++x) {
            // Distances are measured from the pixel's centre, hence the half, which keeps the disc
            // symmetric.
            float dx = x + 0.5f - c, dy = y + 0.5f - c;
            float d = std::sqrt(dx * dx + dy * dy);
            float a = coverage(d - R);
            if (a <= 0.f) continue;
            // Rim #C99A2E, face #FFDB57 brightening to #FFE88A near the top left.
            float rim = coverage(d - R * 0.80f); // 1 inside the face
            // The highlight is centred 0.35 R left of and above the middle (y grows downwards) and
            // fades linearly to nothing at distance R from there.
            float light = std::clamp(1.f - std::sqrt((dx + R * 0.35f) * (dx + R * 0.35f) + (dy + R * 0.35f) * (dy + R * 0.35f)) / R, 0.f, 1.f);
            float r = 0xC9 / 255.f + (1.f - 0xC9 / 255.f) * rim;
            // The highlight is multiplied by the face coverage, so the rim keeps its flat colour.
            float g = 0x9A / 255.f + (0xDB / 255.f - 0x9A / 255.f) * rim + light * 0.1f * rim;
            float b = 0x2E / 255.f + (0x57 / 255.f - 0x2E / 255.f) * rim + light * 0.35f * rim;
            // An engraved ring on the face.
            float ring = coverage(std::fabs(d - R * 0.58f) - R * 0.05f);
            // With R about 44 pixels, the ring is a band some 4 pixels wide at radius 26.
            // Subtracting darkens it, and argb clamps the result.
            r -= ring * 0.18f;
            g -= ring * 0.22f;
            b -= ring * 0.12f;
            row[x] = argb(a, r, g, b);
        }
    }
    return s;
}

// A video icon: a white rounded rectangle with a dark play triangle.
SurfacePtr drawVideo() {
    SurfacePtr s = makeSurface(kCell, kCell);
    float x0 = kCell * 0.06f, x1 = kCell * 0.94f, y0 = kCell * 0.18f, y1 = kCell * 0.82f, rad = kCell * 0.12f;
    // Triangle pointing right, centred.
    float tx0 = kCell * 0.40f, tx1 = kCell * 0.66f, ty0 = kCell * 0.34f, tym = kCell * 0.5f;
    for (int y = 0; y < kCell; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < kCell; ++x) {
            float px = x + 0.5f, py = y + 0.5f;
            // How far the pixel lies beyond the rectangle shrunk by the corner radius, per axis.
            // In the middle both are 0 and d is -rad; near a corner the two combine into a rounded
            // edge.
            float qx = std::max({x0 + rad - px, px - (x1 - rad), 0.f});
            float qy = std::max({y0 + rad - py, py - (y1 - rad), 0.f});
            float d = std::sqrt(qx * qx + qy * qy) - rad;
            float a = coverage(d);
            if (a <= 0.f) continue;
            // Inside the triangle: distance to its three edges.
            float e1 = tx0 - px;
            float slope = (tym - ty0) / (tx1 - tx0);
            // Height below the lower slanted edge, and e3 the same above the upper one. Dividing
            // by norm makes these true distances, so all three edges soften equally.
            float e2 = (py - tym) - slope * (tx1 - px);
            float e3 = (tym - py) - slope * (tx1 - px);
            float norm = std::sqrt(1.f + slope * slope);
            // A point is inside only if it is inside all three edges, so the largest distance
            // decides. At the right tip e2 and e3 are 0 and e1 is about -25, giving 0, or half
            // coverage.
            float td = std::max({e1, e2 / norm, e3 / norm});
            float t = coverage(td);
            // White body, navy #0E2447 triangle.
            row[x] = argb(a, 1.f - t * (1.f - 0x0E / 255.f), 1.f - t * (1.f - 0x24 / 255.f), 1.f - t * (1.f - 0x47 / 255.f));
        }
    }
    return s;
}

// The loaded flag is separate from the picture so that a sheet that was looked for and not found
// is not looked for again.
struct Sheet {
    bool loaded = false;
    PictureRef picture;
    std::map<int, SharedSurface> cells;
    std::map<std::pair<int, int>, SharedSurface> sized;
};

Sheet& sheet() {
    static Sheet s;
    return s;
}

} // namespace

SharedSurface inlineSprite(int index) {
    Sheet& sh = sheet();
    if (auto it = sh.cells.find(index); it != sh.cells.end()) return it->second;
    if (!sh.loaded) {
        sh.loaded = true;
        sh.picture = assets::picture(kInlineSpriteSheet);
        if (!sh.picture) log::line("inline sprites: no " + std::string(kInlineSpriteSheet) + ", drawn icons used");
    }
    SharedSurface cell;
    if (sh.picture && index >= 0) {
        SharedSurface full = decodedPicture(*sh.picture);
        int side = full ? full->h : 0;
        // The cell must fit whole. A 192 x 64 sheet has side 64 and serves indexes 0 to 2; index 3
        // would need a width of 256 and falls through to the painters.
        if (full && side > 0 && (index + 1) * side <= full->w) {
            SurfacePtr out = makeSurface(side, side);
            SDL_Rect src{index * side, 0, side, side};
            // Copies the pixels with their alpha as they are; blending would mix them with the
            // empty destination.
            SDL_SetSurfaceBlendMode(full.get(), SDL_BLENDMODE_NONE);
            SDL_BlitSurface(full.get(), &src, out.get(), nullptr);
            cell = SharedSurface(out.release(), SurfaceDeleter{});
        }
    }
    if (!cell) {
        SurfacePtr drawn = index == 0 ? drawCoin() : index == 1 ? drawVideo() : nullptr;
        if (drawn) cell = SharedSurface(drawn.release(), SurfaceDeleter{});
    }
    // A null result is stored as well, so an unknown index is not tried again for every text.
    sh.cells[index] = cell;
    return cell;
}

SharedSurface inlineSpriteAt(int index, int side) {
    Sheet& sh = sheet();
    auto key = std::make_pair(index, side);
    if (auto it = sh.sized.find(key); it != sh.sized.end()) return it->second;
    SharedSurface icon = inlineSprite(index);
    SharedSurface out;
    if (icon && side > 0) {
        SurfacePtr scaled = resample(icon.get(), side, side);
        if (scaled) out = SharedSurface(scaled.release(), SurfaceDeleter{});
    }
    // Keeps texts scaled through many sizes from growing the cache without end. Everything goes at
    // once, and later calls rebuild what they need.
    if (sh.sized.size() > 256) sh.sized.clear();
    sh.sized.emplace(key, out);
    return out;
}

// Clears the loaded flag along with both caches, so the next request looks for the sheet again.
void resetInlineSprites() { sheet() = Sheet{}; }

} // namespace tavrin::sdl
