// Textures of one renderer, keyed by picture and drawn size. On the software
// renderer a picture is pre-scaled to the exact pixel size it is drawn at,
// so drawing it is a plain copy (scaled blended copies are that renderer's
// slow path); a GPU renderer keeps the picture at its own size and lets the
// hardware scale it, pre-scaling only when it is drawn at under half its
// size (where bilinear sampling would shimmer). Textures unused for a while
// are dropped once the cache is over its memory budget (least recently drawn
// first), and a picture's textures go with the picture.
#pragma once

#include "platform/sdl/Surfaces.h"

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;

namespace tavrin::sdl {

struct TextureKey {
    std::uint64_t picture = 0;
    int width = 0;
    int height = 0;
    bool operator==(const TextureKey&) const = default;
};

struct TextureKeyHash {
    std::size_t operator()(const TextureKey& k) const {
        return std::hash<std::uint64_t>()(k.picture * 1000003u ^ (static_cast<std::uint64_t>(k.width) << 32) ^
                                          static_cast<std::uint64_t>(k.height));
    }
};

struct CachedTexture {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    bool opaque = false;
    // The largest fully opaque rectangle inside a picture with transparent
    // parts (texture pixels; empty when not worth using): a card's body is
    // copied without blending and only its edges are blended.
    int opaqueX = 0, opaqueY = 0, opaqueW = 0, opaqueH = 0;
};

// The largest axis-aligned rectangle of fully opaque pixels (x, y, w, h).
std::array<int, 4> largestOpaqueRect(const SDL_Surface* surface);

class TextureCache {
public:
    TextureCache(SDL_Renderer* renderer, bool prescale);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The key a picture drawn at w x h pixels is cached under (see the file
    // comment for the rule); sizes are at least 1.
    TextureKey keyFor(const PictureAsset& picture, int drawnWidth, int drawnHeight) const;
    // The texture for drawing the picture at w x h pixels; a null texture
    // when the picture cannot be decoded. `owner` (the drawing component)
    // lets the cache see a size that changes every frame; the texture may
    // then be of another size (the caller scales it).
    CachedTexture get(const PictureAsset& picture, int drawnWidth, int drawnHeight, const void* owner = nullptr);
    // A texture made from a surface the caller keeps no hold on, cached
    // under an id of the caller's own range (icons, particle dots).
    CachedTexture getCustom(std::uint64_t id, int w, int h, const std::function<SurfacePtr()>& make,
                            const void* owner = nullptr);

    // Marks the start of a frame: textures used in the last frames are kept
    // when trimming.
    void beginFrame();
    // Drops least recently used textures until under the budget (never the
    // ones used in the current frame).
    void trim();
    void clear();
    // Drops every texture of the picture (all sizes), in use or not.
    void dropPicture(std::uint64_t id);
    // Drops the textures of every id not in `keep` (a scene that was left,
    // before the next one draws: the two scenes' textures are never held at
    // once).
    void dropPicturesExcept(const std::unordered_set<std::uint64_t>& keep);
    // Drops the textures not drawn since the frame `frame` began (those of a
    // scene that was left), whatever the budget.
    void dropUnusedSince(std::uint64_t frame);
    std::uint64_t frame() const { return frame_; }

    std::size_t size() const { return entries_.size(); }
    std::size_t bytes() const { return bytes_; }
    std::size_t budget() const { return budget_; }
    void setBudget(std::size_t bytes) { budget_ = bytes; }
    // Textures made since the cache was created (each one a decode/scale).
    std::uint64_t created() const { return created_; }
    bool prescales() const { return prescale_; }

private:
    struct Entry {
        CachedTexture tex;
        std::size_t bytes = 0;
        std::uint64_t lastFrame = 0;
        std::list<TextureKey>::iterator use;
    };
    CachedTexture insert(const TextureKey& key, SurfacePtr surface, bool opaque);
    CachedTexture touch(Entry& e, const TextureKey& key);
    // True when the owner drew at another size in the previous frame.
    bool resizing(const void* owner, int w, int h);
    // The cached texture of the id closest in size to w x h, if any.
    CachedTexture* nearest(std::uint64_t id, int w, int h);
    void forget(const TextureKey& key);

    struct OwnerSize {
        int w = 0, h = 0;
        std::uint64_t frame = 0;
    };
    std::unordered_map<const void*, OwnerSize> owners_;
    std::unordered_map<std::uint64_t, std::vector<TextureKey>> byId_;

    SDL_Renderer* renderer_;
    bool prescale_;
    std::unordered_map<TextureKey, Entry, TextureKeyHash> entries_;
    std::list<TextureKey> order_; // most recent first
    std::size_t bytes_ = 0;
    std::size_t budget_ = 64u << 20;
    std::uint64_t frame_ = 0;
    std::uint64_t created_ = 0;
};

} // namespace tavrin::sdl
