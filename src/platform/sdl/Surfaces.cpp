// Picture decoding, premultiplied resampling and compositing; see Surfaces.h.
#include "platform/sdl/Surfaces.h"

#include "platform/core/Log.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

namespace tavrin::sdl {

// Decodes registry pictures into ARGB8888 surfaces, keeps them in one process-wide cache, and does
// the pixel arithmetic for scaling, compositing and export. A request goes from decodedPicture()
// to the cache and, on a miss, to a file, memory or region decoder whose result is stored and
// shared; opacity checks and alpha hit tests take the same path. One mutex guards the cache and is
// released while decoding. Resampling works in per-thread scratch buffers: it premultiplies,
// halves until less than a factor of two is left to shrink, filters bilinearly, then divides the
// alpha back out.
void SurfaceDeleter::operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }

SurfacePtr makeSurface(int w, int h) {
    if (w <= 0 || h <= 0) return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    SDL_FillRect(s, nullptr, 0);
    return SurfacePtr(s);
}

namespace {

// Takes ownership of `loaded`: it is either wrapped as it is or freed once converted, so the
// caller must not touch it afterwards. A failed load or conversion comes out as null.
SurfacePtr toArgb(SDL_Surface* loaded) {
    if (!loaded) return nullptr;
    if (loaded->format->format == SDL_PIXELFORMAT_ARGB8888) return SurfacePtr(loaded);
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    return SurfacePtr(converted);
}

// Expects ARGB8888, where alpha is the top byte. Rows are stepped by pitch, not width, because SDL
// may pad them.
bool allOpaque(const SDL_Surface* s) {
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x)
            if ((row[x] >> 24) != 0xFF) return false;
    }
    return true;
}

// `use` points at this picture's node in Decoded::order, so a hit or a removal finds its place
// without searching the list.
struct Entry {
    SharedSurface surface;
    bool opaque = false;
    std::size_t bytes = 0;
    std::list<std::uint64_t>::iterator use;
};

// Every field is read and written under `mutex`. `entries` and `order` hold the same ids, and
// `bytes` is the sum of the entries' sizes, so a change to one must be made to all three.
struct Decoded {
    std::mutex mutex;
    std::unordered_map<std::uint64_t, Entry> entries;
    std::list<std::uint64_t> order; // most recent first
    std::set<std::uint64_t> failed;
    std::size_t bytes = 0;
    // Decoded pixels are only needed to make textures (and for alpha hit
    // tests): a few full-screen pictures' worth.
    std::size_t budget = 32u << 20;
};

// Clearing the failure mark as well lets a picture that could not be decoded be tried again.
// Surfaces already handed out live on through their shared pointers.
void forgetDecoded(Decoded& d, std::uint64_t id) {
    std::lock_guard lock(d.mutex);
    d.failed.erase(id);
    auto it = d.entries.find(id);
    if (it == d.entries.end()) return;
    d.bytes -= it->second.bytes;
    d.order.erase(it->second.use);
    d.entries.erase(it);
}

// Never destroyed: pictures held by other statics are released after it.
Decoded& decoded() {
    static Decoded* d = [] {
        auto* made = new Decoded;
        // The listener captures the pointer instead of calling decoded(), whose static is still
        // being initialised here. Being inside that initialiser also registers it just once.
        assets::addReleaseListener([made](std::uint64_t id) { forgetDecoded(*made, id); });
        return made;
    }();
    return *d;
}

SurfacePtr decodeUncached(const PictureAsset& p);

// The parent comes through the cache, so several regions of one sheet share a single decode. Parts
// of the region that lie outside the parent stay transparent, since the blit clips them.
SurfacePtr decodeRegion(const PictureAsset& p) {
    if (!p.regionOf()) return nullptr;
    SharedSurface parent = decodedPicture(*p.regionOf());
    if (!parent) return nullptr;
    Rect r = p.region();
    SDL_Rect src{static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
                 static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height))};
    SurfacePtr out = makeSurface(src.w, src.h);
    if (!out) return nullptr;
    // Copies alpha and colour unchanged. With blending on, colours would be multiplied by their
    // alpha on the way into the transparent target.
    SDL_SetSurfaceBlendMode(parent.get(), SDL_BLENDMODE_NONE);
    SDL_BlitSurface(parent.get(), &src, out.get(), nullptr);
    return out;
}

SurfacePtr decodeUncached(const PictureAsset& p) {
    switch (p.source()) {
    case PictureAsset::Source::File:
        return toArgb(IMG_Load(p.file().string().c_str()));
    case PictureAsset::Source::Bytes: {
        if (!p.bytes() || p.bytes()->empty()) return nullptr;
        // The stream reads the asset's bytes in place, without a copy, so they must stay alive
        // until the load returns.
        SDL_RWops* rw = SDL_RWFromConstMem(p.bytes()->data(), static_cast<int>(p.bytes()->size()));
        // The 1 makes SDL_image close the stream, also when loading fails.
        return toArgb(IMG_Load_RW(rw, 1));
    }
    case PictureAsset::Source::Region:
        return decodeRegion(p);
    }
    return nullptr;
}

// The caller must hold the mutex, and the returned pointer is good only while it does, as eviction
// may erase the entry. Splicing moves the list node without invalidating the stored iterator.
Entry* lookup(Decoded& d, std::uint64_t id) {
    auto it = d.entries.find(id);
    if (it == d.entries.end()) return nullptr;
    d.order.splice(d.order.begin(), d.order, it->second.use);
    return &it->second;
}

} // namespace

// Checks the cache under the lock, decodes without it, then locks again to store. The mutex is not
// recursive, so holding it across a region's nested call for its parent would deadlock.
SharedSurface decodedPicture(const PictureAsset& picture) {
    Decoded& d = decoded();
    {
        std::lock_guard lock(d.mutex);
        if (Entry* e = lookup(d, picture.id())) return e->surface;
        // A known failure is answered at once, without another decode or log line, until its mark
        // is cleared.
        if (d.failed.count(picture.id())) return nullptr;
    }
    // Decoding runs unlocked: a region decodes its parent through here.
    SurfacePtr surface = decodeUncached(picture);
    std::lock_guard lock(d.mutex);
    // Another thread may have stored the same picture in the meantime. Its surface wins and ours
    // is freed on return, so an id is never entered or counted twice.
    if (Entry* e = lookup(d, picture.id())) return e->surface;
    if (!surface) {
        d.failed.insert(picture.id());
        log::error("picture cannot be decoded: " + picture.key() + " (" + SDL_GetError() + ")");
        return nullptr;
    }
    Entry e;
    e.opaque = allOpaque(surface.get());
    // Counts pitch times height, so row padding is included: 100 x 50 pixels at a pitch of 400 are
    // 20,000 bytes.
    e.bytes = static_cast<std::size_t>(surface->pitch) * static_cast<std::size_t>(surface->h);
    e.surface = SharedSurface(surface.release(), SurfaceDeleter{});
    d.order.push_front(picture.id());
    e.use = d.order.begin();
    d.bytes += e.bytes;
    // Copied before the entry is moved from; the copy also keeps the pixels alive whatever the
    // eviction below removes.
    SharedSurface result = e.surface;
    d.entries.emplace(picture.id(), std::move(e));
    // Evicts from the least recently used end but spares the newest entry, so one picture larger
    // than the whole budget is still cached. At the default 33,554,432 bytes, four 1080 x 1920
    // pictures of 8,294,400 bytes fit and a fifth pushes out the oldest.
    while (d.bytes > d.budget && d.order.size() > 1) {
        std::uint64_t victim = d.order.back();
        auto it = d.entries.find(victim);
        d.bytes -= it->second.bytes;
        d.order.pop_back();
        d.entries.erase(it);
    }
    return result;
}

// The first call fills the cache; the flag is then read under a separate lock. If the entry was
// evicted in between, the answer is false, which costs a blended draw but not a wrong picture.
bool pictureOpaque(const PictureAsset& picture) {
    if (!decodedPicture(picture)) return false;
    Decoded& d = decoded();
    std::lock_guard lock(d.mutex);
    auto it = d.entries.find(picture.id());
    return it != d.entries.end() && it->second.opaque;
}

void forgetDecodedPicture(const PictureAsset& picture) { forgetDecoded(decoded(), picture.id()); }

// Evicts nothing by itself: a smaller budget takes effect when the next picture is stored.
void setDecodedPictureBudget(std::size_t bytes) {
    Decoded& d = decoded();
    std::lock_guard lock(d.mutex);
    d.budget = bytes;
}

// Failure marks go too, so broken pictures are tried, and logged, once more.
void clearDecodedPictures() {
    Decoded& d = decoded();
    std::lock_guard lock(d.mutex);
    d.entries.clear();
    d.order.clear();
    d.failed.clear();
    d.bytes = 0;
}

// Covers cached surfaces only; one that was evicted while a caller still holds it is no longer
// counted.
std::size_t decodedPictureBytes() {
    Decoded& d = decoded();
    std::lock_guard lock(d.mutex);
    return d.bytes;
}

namespace {

// Premultiplied pixels in 16-bit channels: each colour channel holds C * A
// and the alpha channel A * 255 (both 0..65025), so filtering never
// darkens edges and needs no floating point.
struct Premul {
    // Rows follow each other without padding, so pixel (x, y) starts at (y * w + x) * 4.
    int w = 0, h = 0;
    std::vector<std::uint16_t> px; // r, g, b, a
};

// Scratch buffers kept between calls: fresh multi-megabyte buffers cost
// more in page faults than the filtering itself.
Premul& scratch(int which) {
    // Thread-local, so resampling on several threads needs no lock. Buffers 0 and 1 take turns as
    // input and output of the halving; 2 holds the rows of the horizontal pass.
    thread_local Premul buffers[3];
    return buffers[which];
}

// Reads ARGB8888. Half-transparent red 0x80FF0000 becomes r = 255 * 128 = 32640 and a = 128 * 255
// = 32640; the equal values say that red is at full strength whatever the alpha.
void premultiply(const SDL_Surface* s, Premul& p) {
    p.w = s->w;
    p.h = s->h;
    p.px.resize(static_cast<std::size_t>(p.w) * p.h * 4);
    for (int y = 0; y < p.h; ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch);
        std::uint16_t* out = &p.px[static_cast<std::size_t>(y) * p.w * 4];
        for (int x = 0; x < p.w; ++x) {
            std::uint32_t c = row[x];
            std::uint32_t a = c >> 24;
            out[x * 4 + 0] = static_cast<std::uint16_t>(((c >> 16) & 0xFF) * a);
            out[x * 4 + 1] = static_cast<std::uint16_t>(((c >> 8) & 0xFF) * a);
            out[x * 4 + 2] = static_cast<std::uint16_t>((c & 0xFF) * a);
            out[x * 4 + 3] = static_cast<std::uint16_t>(a * 255u);
        }
    }
}

// Halves along x and/or y with a box filter; an odd last column or row is
// folded into its neighbour.
void halve(const Premul& in, bool hx, bool hy, Premul& out) {
    // `in` and `out` must be different buffers, as `out` is resized and written while `in` is
    // still being read. Five columns become two: the first averages columns 0 and 1, the second
    // columns 2 to 4.
    out.w = hx ? std::max(1, in.w / 2) : in.w;
    out.h = hy ? std::max(1, in.h / 2) : in.h;
    out.px.resize(static_cast<std::size_t>(out.w) * out.h * 4);
    for (int y = 0; y < out.h; ++y) {
        int y0 = hy ? y * 2 : y;
        int y1 = hy ? (y == out.h - 1 ? in.h - 1 : y0 + 1) : y;
        for (int x = 0; x < out.w; ++x) {
            int x0 = hx ? x * 2 : x;
            int x1 = hx ? (x == out.w - 1 ? in.w - 1 : x0 + 1) : x;
            std::uint32_t sum[4] = {0, 0, 0, 0};
            std::uint32_t n = 0;
            for (int sy = y0; sy <= y1; ++sy)
                for (int sx = x0; sx <= x1; ++sx) {
                    const std::uint16_t* src = &in.px[(static_cast<std::size_t>(sy) * in.w + sx) * 4];
                    for (int k = 0; k < 4; ++k) sum[k] += src[k];
                    ++n;
                }
            std::uint16_t* o = &out.px[(static_cast<std::size_t>(y) * out.w + x) * 4];
            // Adding n / 2 rounds to nearest. At most 3 x 3 samples of 65025 are summed, which
            // fits 32 bits easily.
            for (int k = 0; k < 4; ++k) o[k] = static_cast<std::uint16_t>((sum[k] + n / 2) / n);
        }
    }
}

// Source index and weight (0..256 of the second tap) of each output column
// or row, sampling at pixel centres and clamping at the edges.
struct Tap {
    int i0, i1;
    std::uint32_t w;
};

// Shrinking 4 to 2 gives output 0 the position 0.5 * 2 - 0.5 = 0.5, so inputs 0 and 1 at weight
// 128 each. Enlarging 2 to 4 gives it -0.25, which is clamped to 0. At the far edge both taps name
// the last input, so no index runs past it.
std::vector<Tap> taps(int in, int out) {
    std::vector<Tap> t(static_cast<std::size_t>(out));
    float f = static_cast<float>(in) / static_cast<float>(out);
    for (int o = 0; o < out; ++o) {
        float s = std::clamp((static_cast<float>(o) + 0.5f) * f - 0.5f, 0.f, static_cast<float>(in - 1));
        int i0 = static_cast<int>(s);
        t[o] = {i0, std::min(i0 + 1, in - 1), static_cast<std::uint32_t>((s - static_cast<float>(i0)) * 256.f + 0.5f)};
    }
    return t;
}

std::uint8_t byte(float v) { return static_cast<std::uint8_t>(std::clamp(v * 255.f + 0.5f, 0.f, 255.f)); }

} // namespace

SurfacePtr resample(const SDL_Surface* source, int w, int h) {
    if (!source || w <= 0 || h <= 0 || source->w <= 0 || source->h <= 0) return nullptr;
    Premul* p = &scratch(0);
    Premul* spare = &scratch(1);
    premultiply(source, *p);
    // Bilinear filtering reads two samples per axis, so a stronger reduction would skip source
    // pixels altogether. Each axis is halved on its own while it is at least twice the target:
    // 1000 to 300 goes to 500 and stops, as 500 is below 600.
    while (p->w >= 2 * w || p->h >= 2 * h) {
        halve(*p, p->w >= 2 * w, p->h >= 2 * h, *spare);
        // Only the pointers change places; the latest result is always behind `p`.
        std::swap(p, spare);
    }
    SurfacePtr out = makeSurface(w, h);
    if (!out) return nullptr;
    // Bilinear in two passes: across each source row, then down the columns.
    const Premul& src0 = *p;
    // The taps are worked out once per column and row, from the halved size and not the source's.
    std::vector<Tap> tx = taps(src0.w, w), ty = taps(src0.h, h);
    std::vector<std::uint16_t>& across = scratch(2).px;
    across.resize(static_cast<std::size_t>(w) * src0.h * 4);
    for (int y = 0; y < src0.h; ++y) {
        const std::uint16_t* src = &src0.px[static_cast<std::size_t>(y) * src0.w * 4];
        std::uint16_t* dst = &across[static_cast<std::size_t>(y) * w * 4];
        for (int x = 0; x < w; ++x) {
            const Tap& t = tx[x];
            const std::uint16_t* a = src + t.i0 * 4;
            const std::uint16_t* b = src + t.i1 * 4;
            // The two weights add up to 256, so adding 128 and shifting by 8 is a rounded
            // division, and the result stays within 65025.
            for (int k = 0; k < 4; ++k)
                dst[x * 4 + k] = static_cast<std::uint16_t>((a[k] * (256u - t.w) + b[k] * t.w + 128u) >> 8);
        }
    }
    for (int y = 0; y < h; ++y) {
        const Tap& t = ty[y];
        const std::uint16_t* r0 = &across[static_cast<std::size_t>(t.i0) * w * 4];
        const std::uint16_t* r1 = &across[static_cast<std::size_t>(t.i1) * w * 4];
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(out->pixels) + y * out->pitch);
        for (int x = 0; x < w; ++x) {
            std::uint32_t v[4];
            for (int k = 0; k < 4; ++k) v[k] = (r0[x * 4 + k] * (256u - t.w) + r1[x * 4 + k] * t.w + 128u) >> 8;
            std::uint32_t a = v[3]; // alpha x 255
            // Fully transparent pixels have no colour to recover, and the reciprocal below would
            // divide by zero.
            if (a == 0) {
                row[x] = 0;
                continue;
            }
            // One reciprocal a pixel: integer divisions would cost more
            // than all the filtering.
            float inv = 255.f / static_cast<float>(a);
            // A channel holds C * A and alpha holds A * 255, so C = c * 255 / a: the red above,
            // 32640 over 32640, gives 255 again. The minimum catches values that rounding takes
            // past 255.
            auto channel = [inv](std::uint32_t c) {
                return std::min<std::uint32_t>(255u, static_cast<std::uint32_t>(static_cast<float>(c) * inv + 0.5f));
            };
            // Multiplying by 257 and shifting by 16 is a rounded division by 255 in integers:
            // 32640 gives 128 and 65025 gives 255.
            row[x] = (((a * 257u + 32768u) >> 16) << 24) | (channel(v[0]) << 16) | (channel(v[1]) << 8) | channel(v[2]);
        }
    }
    // Memory for card-sized pictures is kept (a tween resamples the same
    // picture again); that of a picture the size of a panel or the screen
    // goes back at once (three buffers of it would hold tens of MB).
    for (int i = 0; i < 3; ++i)
        if (scratch(i).px.capacity() > (std::size_t{8} << 20)) std::vector<std::uint16_t>().swap(scratch(i).px);
    return out;
}

// Frees the calling thread's buffers only. Swapping with an empty vector gives the memory back,
// where clear() would keep the capacity.
void releaseResampleScratch() {
    for (int i = 0; i < 3; ++i) std::vector<std::uint16_t>().swap(scratch(i).px);
}

void compositeOver(SDL_Surface* dst, const SDL_Surface* src, int x, int y, float alpha) {
    if (!dst || !src) return;
    // The loop bounds are the overlap in `dst` coordinates. A 40 pixel wide source at x = -10
    // covers columns 0 to 29 and is read from its column 10 on; without overlap the loops do not
    // run.
    int x0 = std::max(0, x), y0 = std::max(0, y);
    int x1 = std::min(dst->w, x + src->w), y1 = std::min(dst->h, y + src->h);
    for (int dy = y0; dy < y1; ++dy) {
        auto* drow = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(dst->pixels) + dy * dst->pitch);
        auto* srow = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(src->pixels) +
                                                           (dy - y) * src->pitch);
        for (int dx = x0; dx < x1; ++dx) {
            std::uint32_t s = srow[dx - x];
            float sa = static_cast<float>(s >> 24) / 255.f * alpha;
            if (sa <= 0.f) continue;
            std::uint32_t d = drow[dx];
            // Most of a text block is empty or fully covered: no blending.
            if ((d >> 24) == 0 || sa >= 1.f) {
                // The source colour is stored as it is: an empty destination has none to mix in,
                // and a full source hides what is there.
                drow[dx] = (static_cast<std::uint32_t>(byte(sa)) << 24) | (s & 0x00FFFFFFu);
                continue;
            }
            float da = static_cast<float>(d >> 24) / 255.f;
            // The usual "over" for straight alpha: colours are weighted by their alpha and divided
            // by the result's. `oa` cannot be zero because `sa` is above zero here. White at 0.5
            // over opaque black gives oa = 1 and 127.5, stored as 128.
            float oa = sa + da * (1.f - sa);
            auto channel = [&](int shift) {
                float sc = static_cast<float>((s >> shift) & 0xFF);
                float dc = static_cast<float>((d >> shift) & 0xFF);
                float oc = (sc * sa + dc * da * (1.f - sa)) / oa;
                return static_cast<std::uint32_t>(std::clamp(oc + 0.5f, 0.f, 255.f)) << shift;
            };
            drow[dx] = (static_cast<std::uint32_t>(byte(oa)) << 24) | channel(16) | channel(8) | channel(0);
        }
    }
}

std::uint32_t pixelAt(const SDL_Surface* surface, int x, int y) {
    if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return 0;
    SDL_Surface* s = const_cast<SDL_Surface*>(surface);
    if (s->format->format == SDL_PIXELFORMAT_ARGB8888)
        return reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch)[x];
    // Other formats (a renderer's target): read through SDL's conversion.
    const std::uint8_t* p = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    std::uint32_t raw = 0;
    // Copies just the pixel's own bytes: formats may use fewer than four, and a full 32-bit read
    // could be misaligned or run past the last pixel.
    std::memcpy(&raw, p, s->format->BytesPerPixel);
    std::uint8_t r, g, b, a;
    SDL_GetRGBA(raw, s->format, &r, &g, &b, &a);
    return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(r) << 16) |
           (static_cast<std::uint32_t>(g) << 8) | b;
}

void installAlphaSampler() {
    assets::setAlphaSampler([](const PictureAsset& picture, int x, int y) {
        SharedSurface s = decodedPicture(picture);
        // A picture that cannot be decoded counts as opaque, while a position outside a decoded
        // one gives 0 through pixelAt().
        if (!s) return 1.f;
        return static_cast<float>(pixelAt(s.get(), x, y) >> 24) / 255.f;
    });
    // The decoded surface stays in the cache, so checking costs no second decode.
    assets::setDecodeCheck([](const PictureAsset& picture) { return decodedPicture(picture) != nullptr; });
}

SurfacePtr surfaceFromRgba(const RgbaPicture& picture) {
    SurfacePtr out = makeSurface(picture.width, picture.height);
    // The null test comes first, so the size product is only formed from positive dimensions. Too
    // few bytes are refused; extra ones are ignored.
    if (!out || picture.pixels.size() < static_cast<std::size_t>(picture.width) * picture.height * 4) return nullptr;
    for (int y = 0; y < picture.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(out->pixels) + y * out->pitch);
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.at(x, y);
            row[x] = (static_cast<std::uint32_t>(p[3]) << 24) | (static_cast<std::uint32_t>(p[0]) << 16) |
                     (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
        }
    }
    return out;
}

// Reads through pixelAt(), so surfaces in other formats, such as a renderer's target, work too;
// null gives an empty picture.
RgbaPicture rgbaFromSurface(const SDL_Surface* surface) {
    if (!surface) return {};
    RgbaPicture out(surface->w, surface->h);
    for (int y = 0; y < surface->h; ++y)
        for (int x = 0; x < surface->w; ++x) {
            std::uint32_t c = pixelAt(surface, x, y);
            std::uint8_t* p = out.at(x, y);
            p[0] = (c >> 16) & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = c & 0xFF;
            p[3] = c >> 24;
        }
    return out;
}

bool writePng(const SDL_Surface* surface, const std::filesystem::path& file) {
    if (!surface) return false;
    if (IMG_SavePNG(const_cast<SDL_Surface*>(surface), file.string().c_str()) != 0) {
        log::error("cannot write " + file.string() + ": " + IMG_GetError());
        return false;
    }
    return true;
}

bool writePng(const RgbaPicture& picture, const std::filesystem::path& file) {
    SurfacePtr s = surfaceFromRgba(picture);
    // Null stands for a size that is not positive, too few pixel bytes, or a surface that could
    // not be allocated.
    if (!s) {
        log::error("cannot write " + file.string() + ": empty picture");
        return false;
    }
    return writePng(s.get(), file);
}

} // namespace tavrin::sdl
