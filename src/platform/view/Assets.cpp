// Picture registry: keys to packaged files, header sizes, run-time pictures.
#include "platform/view/Assets.h"

#include "platform/core/Paths.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <mutex>

namespace tavrin {

namespace {

// Turns picture keys, encoded bytes and cut-out regions into PictureAsset objects, and tells
// listeners when one of them goes. A lookup by key tries the cache, then a checked file path, then
// reads just the image header, so a picture has its size before its pixels are needed. Pictures
// made from bytes or regions bypass the cache, while cached ones stay alive until the cache is
// cleared. The mutex covers the cache alone; listeners, alpha sampler and decode check are plain
// process-wide state.
std::atomic<std::uint64_t> nextId{1};

std::mutex& cacheMutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, PictureRef, std::less<>>& cache() {
    static std::map<std::string, PictureRef, std::less<>> c;
    return c;
}

assets::AlphaSampler& sampler() {
    static assets::AlphaSampler s;
    return s;
}

} // namespace

// The name is taken from key_, not init.key, which has been moved from by then. This relies on
// key_ being declared before name_ in the class.
PictureAsset::PictureAsset(Init init)
    : id_(nextId++), key_(std::move(init.key)), name_(assets::nameOfKey(key_)), source_(init.source),
      width_(init.width), height_(init.height), file_(std::move(init.file)), bytes_(std::move(init.bytes)),
      parent_(std::move(init.parent)), region_(init.region) {}

namespace {

struct ReleaseListeners {
    std::map<int, std::function<void(std::uint64_t)>> listeners;
    int next = 1;
};

// Never destroyed: pictures held by other statics go after it at exit.
ReleaseListeners& releaseListeners() {
    static auto* l = new ReleaseListeners;
    return *l;
}

} // namespace

PictureAsset::~PictureAsset() {
    // Works on a copy, so a listener may add or remove listeners during the loop. The members are
    // still alive here, so a region reports its id before it lets go of its source.
    auto listeners = releaseListeners().listeners;
    for (auto& [id, listener] : listeners) listener(id_);
}

namespace assets {

int addReleaseListener(std::function<void(std::uint64_t id)> listener) {
    auto& l = releaseListeners();
    // Ids count up and are not handed out again, so removing an old id twice cannot drop a newer
    // listener.
    int id = l.next++;
    l.listeners[id] = std::move(listener);
    return id;
}

void removeReleaseListener(int id) { releaseListeners().listeners.erase(id); }

std::string nameOfKey(std::string_view key) {
    auto slash = key.rfind('/');
    return std::string(slash == std::string_view::npos ? key : key.substr(slash + 1));
}

std::optional<std::filesystem::path> fileOfKey(std::string_view key, std::string_view extension) {
    if (key.empty() || key.front() == '/' || key.find('\\') != std::string_view::npos ||
        key.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::size_t start = 0;
    // The <= lets a trailing slash produce one last empty part, which is refused: for "Cards/" the
    // second pass starts at 6, the key's size.
    while (start <= key.size()) {
        auto end = key.find('/', start);
        if (end == std::string_view::npos) end = key.size();
        std::string_view part = key.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        start = end + 1;
    }
    std::filesystem::path p = paths::packaged() / std::string(key);
    // Appended rather than replaced, so a dot in the key survives: "a.b" becomes "a.b.png".
    p += std::string(extension);
    return p;
}

std::optional<std::pair<int, int>> pngSize(const std::uint8_t* d, std::size_t n) {
    static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // 24 bytes cover the signature (8), the chunk length (4), the chunk type (4), the width (4)
    // and the height (4), so the reads below stay in bounds.
    if (n < 24 || !std::equal(sig, sig + 8, d)) return std::nullopt;
    if (!std::equal(d + 12, d + 16, reinterpret_cast<const std::uint8_t*>("IHDR"))) return std::nullopt;
    auto be32 = [&](std::size_t o) {
        return (std::uint32_t(d[o]) << 24) | (std::uint32_t(d[o + 1]) << 16) | (std::uint32_t(d[o + 2]) << 8) |
               std::uint32_t(d[o + 3]);
    };
    std::uint32_t w = be32(16), h = be32(20);
    // The upper bound keeps the casts to int in range, and floats hold whole numbers exactly up to
    // 1 << 24, which nativeSize() needs.
    if (w == 0 || h == 0 || w > 1u << 24 || h > 1u << 24) return std::nullopt;
    return std::pair<int, int>{static_cast<int>(w), static_cast<int>(h)};
}

std::optional<std::pair<int, int>> jpegSize(const std::uint8_t* d, std::size_t n) {
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return std::nullopt;
    std::size_t i = 2;
    while (i + 4 <= n) {
        if (d[i] != 0xFF) return std::nullopt;
        std::uint8_t marker = d[i + 1];
        // A marker may be preceded by extra 0xFF fill bytes; step over one and look again.
        if (marker == 0xFF) { ++i; continue; }
        // These markers stand alone with no length field, so only their two bytes are skipped.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) { i += 2; continue; }
        std::size_t len = (std::size_t(d[i + 2]) << 8) | d[i + 3];
        // The length counts its own two bytes, so a smaller value is malformed.
        if (len < 2) return std::nullopt;
        // C4, C8 and CC lie in the same range but are not frame headers, so they carry no picture
        // size.
        bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            if (i + 9 > n) return std::nullopt;
            // Height is stored before width, after one precision byte: 01 E0 02 80 gives height
            // 480 and width 640.
            int h = (d[i + 5] << 8) | d[i + 6];
            int w = (d[i + 7] << 8) | d[i + 8];
            if (w <= 0 || h <= 0) return std::nullopt;
            return std::pair<int, int>{w, h};
        }
        i += 2 + len;
    }
    return std::nullopt;
}

bool pictureExists(std::string_view key) {
    auto file = fileOfKey(key, ".png");
    std::error_code ec;
    return file && std::filesystem::is_regular_file(*file, ec);
}

PictureRef picture(std::string_view key) {
    {
        std::lock_guard lock(cacheMutex());
        auto it = cache().find(key);
        if (it != cache().end()) return it->second;
    }
    auto file = fileOfKey(key, ".png");
    // Failures are not cached, so a file that appears later is found by the next call.
    if (!file) return nullptr;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return nullptr;
    std::uint8_t header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    // A file shorter than the header gives a smaller gcount(), which pngSize refuses.
    auto size = pngSize(header, static_cast<std::size_t>(in.gcount()));
    if (!size) return nullptr;
    PictureAsset::Init init;
    init.key = std::string(key);
    init.source = PictureAsset::Source::File;
    init.width = size->first;
    init.height = size->second;
    init.file = *file;
    auto pic = std::make_shared<const PictureAsset>(std::move(init));
    std::lock_guard lock(cacheMutex());
    // The lock was released during the file read, so another thread may have stored this key;
    // emplace then keeps the stored entry.
    cache().emplace(std::string(key), pic);
    return pic;
}

PictureRef pictureFromBytes(std::string key, std::vector<std::uint8_t> bytes) {
    auto size = pngSize(bytes.data(), bytes.size());
    if (!size) size = jpegSize(bytes.data(), bytes.size());
    if (!size) return nullptr;
    PictureAsset::Init init;
    init.key = std::move(key);
    init.source = PictureAsset::Source::Bytes;
    init.width = size->first;
    init.height = size->second;
    init.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return std::make_shared<const PictureAsset>(std::move(init));
}

PictureRef pictureRegion(const PictureRef& source, Rect region, std::string key) {
    if (!source) return nullptr;
    Rect clipped = region.intersect(Rect(0.f, 0.f, static_cast<float>(source->width()), static_cast<float>(source->height())));
    // Fractions are cut off, so a clipped width of 10.7 becomes 10 and one below 1 yields no
    // picture.
    int w = static_cast<int>(clipped.width), h = static_cast<int>(clipped.height);
    if (w <= 0 || h <= 0) return nullptr;
    PictureAsset::Init init;
    init.key = std::move(key);
    init.source = PictureAsset::Source::Region;
    init.width = w;
    init.height = h;
    // Holding the source keeps its pixels reachable for as long as the region lives.
    init.parent = source;
    init.region = Rect(clipped.x, clipped.y, static_cast<float>(w), static_cast<float>(h));
    return std::make_shared<const PictureAsset>(std::move(init));
}

void clearCache() {
    std::lock_guard lock(cacheMutex());
    cache().clear();
}

void setAlphaSampler(AlphaSampler s) { sampler() = std::move(s); }

namespace {
DecodeCheck& decodeCheck() {
    static DecodeCheck check;
    return check;
}
} // namespace

void setDecodeCheck(DecodeCheck check) { decodeCheck() = std::move(check); }

bool decodes(const PictureAsset& picture) { return !decodeCheck() || decodeCheck()(picture); }

float sampleAlpha(const PictureAsset& picture, int x, int y) {
    if (!sampler()) return 1.f;
    // Backends are asked about the source picture, with the region's offset added: pixel (5, 6) of
    // a region at (100, 20) is source pixel (105, 26). Nested regions add up their offsets.
    if (picture.source() == PictureAsset::Source::Region && picture.regionOf())
        return sampleAlpha(*picture.regionOf(), x + static_cast<int>(picture.region().x),
                           y + static_cast<int>(picture.region().y));
    return sampler()(picture, x, y);
}

} // namespace assets
} // namespace tavrin
