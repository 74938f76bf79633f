// Rasterised texts of one renderer. A text is laid out and drawn into one
// texture (segments, colours and inline icons together) and kept under its
// markup, face, weight, colour, pixel size, wrap width and alignment; only a
// change of one of those makes a new raster. Opacity is applied when the
// texture is drawn, so fades never re-rasterise. Entries unused for a few
// seconds of frames are dropped, and the cache holds at most its budget of
// bytes (least recently drawn out first, never a text of this frame).
#pragma once

#include "platform/sdl/TextLayout.h"
#include "platform/sdl/Surfaces.h"

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

struct SDL_Renderer;
struct SDL_Texture;

namespace tavrin::sdl {

struct TextRequest {
    std::string markup;
    TextStyle style;     // the colour's alpha is ignored (applied at draw time)
    float rasterScale = 1.f; // pixels per canvas unit
};

struct CachedText {
    SDL_Texture* texture = nullptr; // null for an empty text
    int width = 0;  // pixels
    int height = 0;
    Vec2 size;      // the block in canvas units (pixels / rasterScale)
};

// Draws a laid-out text into a new surface (the block's size, rounded up).
// nullptr for an empty layout.
SurfacePtr rasterizeText(const TextLayout& layout, const TextStyle& style);

class TextCache {
public:
    explicit TextCache(SDL_Renderer* renderer);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    CachedText get(const TextRequest& request);
    // Starts a frame and drops texts not used for `keepFrames` frames.
    void beginFrame();
    void clear();
    // Drops the texts not drawn since the frame `frame` began.
    void dropUnusedSince(std::uint64_t frame);
    std::uint64_t frame() const { return frame_; }
    std::size_t bytes() const { return bytes_; }
    void setBudget(std::size_t bytes) { budget_ = bytes; }

    std::size_t size() const { return entries_.size(); }
    // Rasterisations since creation.
    std::uint64_t rasterized() const { return rasterized_; }
    void setKeepFrames(std::uint64_t frames) { keepFrames_ = frames; }

    // The cache key of a request (exposed so tests can check what counts as
    // a change).
    static std::string keyOf(const TextRequest& request);

private:
    struct Entry {
        CachedText text;
        std::uint64_t lastFrame = 0;
        std::size_t bytes = 0;
        std::list<std::string>::iterator use;
    };
    void drop(std::unordered_map<std::string, Entry>::iterator it);
    SDL_Renderer* renderer_;
    TtfMetrics metrics_;
    std::unordered_map<std::string, Entry> entries_;
    std::uint64_t frame_ = 0;
    std::uint64_t rasterized_ = 0;
    std::uint64_t keepFrames_ = 300;
    std::list<std::string> order_; // most recently drawn first
    std::size_t bytes_ = 0;
    std::size_t budget_ = 16u << 20;
};

} // namespace tavrin::sdl
