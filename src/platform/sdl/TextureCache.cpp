// Per-renderer texture cache; see TextureCache.h.
#include "platform/sdl/TextureCache.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tavrin::sdl {

// Null or empty surfaces, and pictures without a fully opaque pixel, give {0, 0, 0, 0}. The pixels
// are read as 32-bit values with alpha in the top byte, so the surface must be ARGB8888. Of
// several rectangles of equal area the first one found stays.
std::array<int, 4> largestOpaqueRect(const SDL_Surface* s) {
    std::array<int, 4> best{0, 0, 0, 0};
    if (!s || s->w <= 0 || s->h <= 0) return best;
    // Row by row, the run of opaque pixels above each column; the largest
    // rectangle under that histogram, by the usual stack walk.
    std::vector<int> heights(static_cast<std::size_t>(s->w) + 1, 0);
    // Holds column indexes whose heights rise strictly from bottom to top.
    std::vector<int> stack;
    long bestArea = 0;
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) heights[x] = (row[x] >> 24) == 0xFF ? heights[x] + 1 : 0;
        stack.clear();
        // The extra round at x == w has height 0, which pops the columns still waiting, so
        // rectangles that reach the right edge are measured too.
        for (int x = 0; x <= s->w; ++x) {
            int h = x < s->w ? heights[x] : 0;
            while (!stack.empty() && heights[stack.back()] >= h) {
                int top = heights[stack.back()];
                stack.pop_back();
                // What is now on top of the stack is the nearest lower column on the left, so the
                // rectangle starts just after it. With heights 2, 3, 1, the third column pops the
                // 3 (area 3 x 1) and then the 2, which spans columns 0 and 1 (area 2 x 2 = 4) and
                // wins.
                int left = stack.empty() ? 0 : stack.back() + 1;
                long area = static_cast<long>(top) * (x - left);
                if (area > bestArea) {
                    bestArea = area;
                    best = {left, y - top + 1, x - left, top};
                }
            }
            if (x < s->w) stack.push_back(x);
        }
    }
    return best;
}

TextureCache::TextureCache(SDL_Renderer* renderer, bool prescale) : renderer_(renderer), prescale_(prescale) {}

// Destroys SDL textures, so the cache has to go before its SDL renderer does.
TextureCache::~TextureCache() { clear(); }

// Half the size in either direction is enough for an exact-size key. On a GPU a 400 x 300 picture
// drawn at 200 x 250 is keyed 200 x 250, but at 201 x 151 it is keyed 400 x 300 and shared by
// every larger size.
TextureKey TextureCache::keyFor(const PictureAsset& picture, int w, int h) const {
    w = std::max(1, w);
    h = std::max(1, h);
    int nw = std::max(1, picture.width()), nh = std::max(1, picture.height());
    if (prescale_ || w * 2 <= nw || h * 2 <= nh) return {picture.id(), w, h};
    return {picture.id(), nw, nh};
}

CachedTexture TextureCache::touch(Entry& e, const TextureKey& key) {
    e.lastFrame = frame_;
    // Splicing moves the list node itself, so the iterator kept in the entry stays valid.
    order_.splice(order_.begin(), order_, e.use);
    (void)key;
    return e.tex;
}

// Records the size on every call, so it has to run once per draw, cache hit or not. An owner drawn
// 100 wide in frame 10 and 104 in frame 11 is resizing; still 104 in frame 12, it is not, and the
// exact texture gets made then.
bool TextureCache::resizing(const void* owner, int w, int h) {
    if (!owner || !prescale_) return false;
    OwnerSize& o = owners_[owner];
    // Frame 0 marks a new record; without that test an owner first seen in frame 1 would seem to
    // have changed size.
    bool changed = o.frame != 0 && o.frame + 1 == frame_ && (o.w != w || o.h != h);
    if (o.frame == frame_ && (o.w != w || o.h != h)) changed = true; // drawn twice: keep it cheap
    o = {w, h, frame_};
    return changed;
}

// Closeness is the difference in pixel area: for 100 x 50 (5000), a 90 x 50 texture (4500) beats a
// 200 x 100 one (20000). The pointer leads into the map, so callers copy the value at once.
CachedTexture* TextureCache::nearest(std::uint64_t id, int w, int h) {
    auto it = byId_.find(id);
    if (it == byId_.end()) return nullptr;
    Entry* best = nullptr;
    long bestDiff = 0;
    for (const TextureKey& k : it->second) {
        auto e = entries_.find(k);
        if (e == entries_.end()) continue;
        long diff = std::labs(static_cast<long>(k.width) * k.height - static_cast<long>(w) * h);
        if (!best || diff < bestDiff) {
            best = &e->second;
            bestDiff = diff;
        }
    }
    if (!best) return nullptr;
    best->lastFrame = frame_;
    return &best->tex;
}

void TextureCache::forget(const TextureKey& key) {
    auto it = byId_.find(key.picture);
    if (it == byId_.end()) return;
    auto& keys = it->second;
    keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
    // An id without keys leaves the index, so byId_ names only pictures that still have textures.
    if (keys.empty()) byId_.erase(it);
}

// Takes over the surface, whose pixels SDL copies into the texture. The key must not be cached
// yet, which the callers check first. On failure nothing is recorded and the result has a null
// texture.
CachedTexture TextureCache::insert(const TextureKey& key, SurfacePtr surface, bool opaque) {
    if (!surface) return {};
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, surface.get());
    if (!t) return {};
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    Entry e;
    e.tex = CachedTexture{t, surface->w, surface->h, opaque};
    if (!opaque && prescale_ && surface->w >= 48 && surface->h >= 48) {
        auto r = largestOpaqueRect(surface.get());
        // Splitting the drawing pays only when the opaque part is at least a third of the picture:
        // in 60 x 80 pixels (4800) a 40 x 40 body (1600) just qualifies.
        if (static_cast<long>(r[2]) * r[3] * 3 >= static_cast<long>(surface->w) * surface->h) {
            e.tex.opaqueX = r[0];
            e.tex.opaqueY = r[1];
            e.tex.opaqueW = r[2];
            e.tex.opaqueH = r[3];
        }
    }
    e.bytes = static_cast<std::size_t>(surface->w) * static_cast<std::size_t>(surface->h) * 4u;
    e.lastFrame = frame_;
    order_.push_front(key);
    e.use = order_.begin();
    bytes_ += e.bytes;
    ++created_;
    byId_[key.picture].push_back(key);
    CachedTexture out = e.tex;
    entries_.emplace(key, std::move(e));
    return out;
}

CachedTexture TextureCache::get(const PictureAsset& picture, int w, int h, const void* owner) {
    TextureKey key = keyFor(picture, w, h);
    // Asked before the lookup so that the owner's size is recorded on hits as well.
    bool animating = resizing(owner, key.width, key.height);
    if (auto it = entries_.find(key); it != entries_.end()) return touch(it->second, key);
    if (animating)
        if (CachedTexture* t = nearest(key.picture, key.width, key.height)) return *t;
    SharedSurface source = decodedPicture(picture);
    if (!source) return {};
    SurfacePtr scaled;
    if (key.width == source->w && key.height == source->h) {
        // The decoded pixels are shared with the picture cache, while insert() consumes its
        // surface, hence the copy.
        scaled = SurfacePtr(SDL_DuplicateSurface(source.get()));
    } else {
        scaled = resample(source.get(), key.width, key.height);
    }
    CachedTexture made = insert(key, std::move(scaled), pictureOpaque(picture));
    // A downloaded picture (a face) belongs to one card and is drawn at one
    // size: its full-size pixels need not stay besides that texture.
    if (picture.source() == PictureAsset::Source::Bytes && !animating) forgetDecodedPicture(picture);
    return made;
}

// `make` runs only on a miss that no nearby size can stand in for. The texture counts as not
// opaque, so it is drawn blended.
CachedTexture TextureCache::getCustom(std::uint64_t id, int w, int h, const std::function<SurfacePtr()>& make,
                                      const void* owner) {
    TextureKey key{id, std::max(1, w), std::max(1, h)};
    bool animating = resizing(owner, key.width, key.height);
    if (auto it = entries_.find(key); it != entries_.end()) return touch(it->second, key);
    if (animating)
        if (CachedTexture* t = nearest(key.picture, key.width, key.height)) return *t;
    SurfacePtr s = make();
    if (!s) return {};
    return insert(key, std::move(s), false);
}

void TextureCache::beginFrame() {
    // Counted up before trimming, so the frame that just ended counts as the last one and its
    // textures stay.
    ++frame_;
    trim();
    // Owners are bare addresses that are never dereferenced; records not renewed for more than 120
    // frames are swept out here.
    if (frame_ % 120 == 0)
        for (auto it = owners_.begin(); it != owners_.end();)
            it = it->second.frame + 120 < frame_ ? owners_.erase(it) : std::next(it);
}

void TextureCache::trim() {
    while (bytes_ > budget_ && !order_.empty()) {
        // A copy, because pop_back() destroys the list's key while forget() still needs it.
        const TextureKey victim = order_.back();
        auto it = entries_.find(victim);
        // In frame 10, textures drawn in frame 9 or 10 stay and one from frame 8 may go. The cache
        // can therefore remain over its budget while much is on screen.
        if (it->second.lastFrame + 1 >= frame_) break; // in use this frame or the last
        bytes_ -= it->second.bytes;
        SDL_DestroyTexture(it->second.tex.texture);
        order_.pop_back();
        entries_.erase(it);
        forget(victim);
    }
}

// CachedTexture values handed out earlier for this picture hold a destroyed texture afterwards.
void TextureCache::dropPicture(std::uint64_t id) {
    auto it = byId_.find(id);
    if (it == byId_.end()) return;
    const std::vector<TextureKey> keys = it->second;
    for (const TextureKey& k : keys) {
        auto e = entries_.find(k);
        if (e == entries_.end()) continue;
        bytes_ -= e->second.bytes;
        SDL_DestroyTexture(e->second.tex.texture);
        order_.erase(e->second.use);
        entries_.erase(e);
    }
    byId_.erase(id);
}

void TextureCache::dropPicturesExcept(const std::unordered_set<std::uint64_t>& keep) {
    // Collected first, because dropPicture() erases from the map being walked.
    std::vector<std::uint64_t> gone;
    for (const auto& [id, keys] : byId_)
        if (!keep.count(id)) gone.push_back(id);
    for (std::uint64_t id : gone) dropPicture(id);
}

void TextureCache::dropUnusedSince(std::uint64_t frame) {
    while (!order_.empty()) {
        const TextureKey victim = order_.back();
        auto it = entries_.find(victim);
        if (it->second.lastFrame >= frame) break; // the list is in order of last use
        bytes_ -= it->second.bytes;
        SDL_DestroyTexture(it->second.tex.texture);
        order_.pop_back();
        entries_.erase(it);
        forget(victim);
    }
}

void TextureCache::clear() {
    for (auto& [key, e] : entries_) SDL_DestroyTexture(e.tex.texture);
    entries_.clear();
    order_.clear();
    byId_.clear();
    bytes_ = 0;
}

} // namespace tavrin::sdl
