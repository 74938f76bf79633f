// Text rasterisation through SDL_ttf and the per-renderer text cache.
#include "platform/sdl/TextCache.h"

#include "platform/sdl/InlineSprites.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>
#include <cstring>

namespace tavrin::sdl {

// Draws laid-out text into a surface and keeps the uploaded textures per request. get() builds a
// key, returns the stored texture on a hit, and otherwise lays out, rasterises, uploads and
// stores. beginFrame() advances the counter that get() stamps on entries, and both the age sweep
// and the budget go by these stamps. The map, the recency list and the byte count change together,
// and the cache owns the textures it returns.
SurfacePtr rasterizeText(const TextLayout& layout, const TextStyle& style) {
    int w = static_cast<int>(std::ceil(layout.size.x));
    int h = static_cast<int>(std::ceil(layout.size.y));
    SurfacePtr block = makeSurface(w, h);
    if (!block) return nullptr;
    for (const auto& line : layout.lines) {
        for (const auto& piece : line.pieces) {
            int x = static_cast<int>(std::lround(piece.x));
            int y = static_cast<int>(std::lround(piece.top));
            if (piece.kind == TextPiece::Kind::Sprite) {
                int side = std::max(1, static_cast<int>(std::lround(piece.size)));
                SharedSurface icon = inlineSpriteAt(piece.sprite, side);
                compositeOver(block.get(), icon.get(), x, y, piece.color.a);
                continue;
            }
            // Blank or empty pieces have nothing to draw, so the font lookup is skipped.
            if (piece.text.find_first_not_of(' ') == std::string::npos) continue;
            TTF_Font* f = font(style.family, piece.bold, std::max(1, static_cast<int>(std::lround(piece.size))));
            if (!f) continue;
            // Glyphs are drawn at full alpha; the piece's own is applied once, when compositing.
            SDL_Color c{piece.color.r8(), piece.color.g8(), piece.color.b8(), 255};
            SurfacePtr glyphs(TTF_RenderUTF8_Blended(f, piece.text.c_str(), c));
            if (!glyphs) continue;
            if (glyphs->format->format != SDL_PIXELFORMAT_ARGB8888)
                glyphs.reset(SDL_ConvertSurfaceFormat(glyphs.get(), SDL_PIXELFORMAT_ARGB8888, 0));
            // The glyph surface's top is the font's ascent above the baseline.
            int top = static_cast<int>(std::lround(line.baseline)) - TTF_FontAscent(f);
            // Placed from the line's baseline, so mixed sizes line up: with the baseline at 40,
            // ascents of 30 and 18 start at 10 and 22.
            compositeOver(block.get(), glyphs.get(), x, top, piece.color.a);
        }
    }
    return block;
}

TextCache::TextCache(SDL_Renderer* renderer) : renderer_(renderer) {}

// Must run while the renderer still exists, since destroying a renderer frees its textures.
TextCache::~TextCache() { clear(); }

std::string TextCache::keyOf(const TextRequest& r) {
    // Sizes are compared to hundredths: tweened sizes that round the same
    // draw the same.
    auto hundredths = [](float v) { return std::to_string(static_cast<long>(std::lround(v * 100.f))); };
    std::string key;
    key.reserve(r.markup.size() + 48);
    key += std::to_string(static_cast<int>(r.style.family));
    key += r.style.bold ? 'b' : 'r';
    key += r.style.color.hex().substr(0, 7);
    key += '|' + hundredths(r.style.fontSize * r.rasterScale);
    key += '|' + hundredths(r.rasterScale);
    key += '|' + hundredths(r.style.wrapWidth);
    key += '|' + std::to_string(r.style.horizontal);
    key += '|';
    // Markup goes last because it is free text and may contain the separator itself.
    key += r.markup;
    return key;
}

CachedText TextCache::get(const TextRequest& request) {
    std::string key = keyOf(request);
    if (auto it = entries_.find(key); it != entries_.end()) {
        it->second.lastFrame = frame_;
        order_.splice(order_.begin(), order_, it->second.use);
        return it->second.text;
    }
    TextStyle style = request.style;
    // The key leaves opacity out, so a fade drawn into the raster would show up for every later
    // opacity.
    style.color.a = 1.f;
    TextLayout layout = layoutText(request.markup, style, metrics_, request.rasterScale);
    CachedText text;
    ++rasterized_;
    // An empty text yields no surface but is still stored, at zero bytes, so it is not laid out
    // again each frame.
    if (SurfacePtr surface = rasterizeText(layout, style)) {
        text.texture = SDL_CreateTextureFromSurface(renderer_, surface.get());
        if (text.texture) SDL_SetTextureBlendMode(text.texture, SDL_BLENDMODE_BLEND);
        text.width = surface->w;
        text.height = surface->h;
    }
    // Guards the division; 300 pixels at scale 1.5 are 200 canvas units.
    float s = request.rasterScale > 0.f ? request.rasterScale : 1.f;
    text.size = {layout.size.x / s, layout.size.y / s};
    Entry e{text, frame_, static_cast<std::size_t>(text.width) * static_cast<std::size_t>(text.height) * 4u, {}};
    order_.push_front(key);
    e.use = order_.begin();
    bytes_ += e.bytes;
    entries_[key] = e;
    // The list runs from newest to oldest stamp, so the first entry of this frame ends the search.
    // The new entry is therefore spared, and the budget may be exceeded until a later frame.
    while (bytes_ > budget_ && !order_.empty()) {
        auto victim = entries_.find(order_.back());
        if (victim->second.lastFrame >= frame_) break; // drawn in this frame
        drop(victim);
    }
    return text;
}

// Reads what it needs from the entry before erasing it; `it` is invalid afterwards.
void TextCache::drop(std::unordered_map<std::string, Entry>::iterator it) {
    if (it->second.text.texture) SDL_DestroyTexture(it->second.text.texture);
    bytes_ -= it->second.bytes;
    order_.erase(it->second.use);
    entries_.erase(it);
}

void TextCache::dropUnusedSince(std::uint64_t frame) {
    while (!order_.empty()) {
        auto it = entries_.find(order_.back());
        if (it->second.lastFrame >= frame) break;
        drop(it);
    }
}

void TextCache::beginFrame() {
    ++frame_;
    // Sweeps on every 60th frame only. With 300 frames to keep, an entry last used in frame 59
    // goes at 360, one from frame 60 at 420.
    if (frame_ % 60 != 0) return;
    for (auto it = entries_.begin(); it != entries_.end();) {
        // Added to the stamp, as subtracting from the unsigned counter would wrap in the early
        // frames.
        if (it->second.lastFrame + keepFrames_ < frame_) {
            // Steps on first, because drop() invalidates the erased iterator.
            auto doomed = it++;
            drop(doomed);
        } else {
            ++it;
        }
    }
}

// The frame and raster counters run on.
void TextCache::clear() {
    for (auto& [k, e] : entries_)
        if (e.text.texture) SDL_DestroyTexture(e.text.texture);
    entries_.clear();
    order_.clear();
    bytes_ = 0;
}

} // namespace tavrin::sdl
