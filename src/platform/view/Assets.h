// Packaged pictures by key and pictures made at run time. A key is a path
// under the packaged folder without its extension ("Cards/grFull" is
// <packaged>/Cards/grFull.png); a picture's name is the last part of its key
// ("grFull"), and screens read it back (filters keep their value as the name
// of the picture they show). Native sizes come from the file header, so this
// module decodes no pixels; backends decode and cache by PictureAsset::id().
#pragma once

#include "platform/view/Geometry.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class PictureAsset;
using PictureRef = std::shared_ptr<const PictureAsset>;

class PictureAsset {
public:
    enum class Source { File, Bytes, Region };

    // Unique per process; backends key their texture caches by it.
    std::uint64_t id() const { return id_; }
    const std::string& key() const { return key_; }
    const std::string& name() const { return name_; }
    // Pixel size of the picture (of the region, for a region).
    Vec2 nativeSize() const { return {static_cast<float>(width_), static_cast<float>(height_)}; }
    int width() const { return width_; }
    int height() const { return height_; }

    Source source() const { return source_; }
    // Source::File: the file to decode.
    const std::filesystem::path& file() const { return file_; }
    // Source::Bytes: the encoded bytes (PNG or JPEG).
    const std::shared_ptr<const std::vector<std::uint8_t>>& bytes() const { return bytes_; }
    // Source::Region: the picture it is cut from and the region in that
    // picture's pixels (origin at the top-left, y down, as images are stored).
    const PictureRef& regionOf() const { return parent_; }
    Rect region() const { return region_; }

    // Internal: made by the functions below.
    struct Init {
        std::string key;
        Source source = Source::File;
        int width = 0;
        int height = 0;
        std::filesystem::path file;
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;
        PictureRef parent;
        Rect region;
    };
    explicit PictureAsset(Init init);
    // Tells the release listeners (see assets::addReleaseListener).
    ~PictureAsset();
    PictureAsset(const PictureAsset&) = delete;
    PictureAsset& operator=(const PictureAsset&) = delete;

private:
    std::uint64_t id_;
    std::string key_;
    std::string name_;
    Source source_;
    int width_;
    int height_;
    std::filesystem::path file_;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
    PictureRef parent_;
    Rect region_;
};

namespace assets {

// The last "/"-separated part of a key.
std::string nameOfKey(std::string_view key);
// The file of a key with an extension (".png", ".ogg", ".xml") under the
// packaged folder; nullopt when the key is not a plain relative key (empty,
// absolute, or with "." / ".." parts or backslashes), so data-driven keys
// ("Nations/" + a catalogue text) can never reach outside the folder.
std::optional<std::filesystem::path> fileOfKey(std::string_view key, std::string_view extension);

// True when the packaged picture of the key exists.
bool pictureExists(std::string_view key);
// The packaged picture of the key, cached; nullptr when it is missing or its
// header is not a readable PNG.
PictureRef picture(std::string_view key);
// A picture from encoded bytes (a downloaded face); nullptr when the bytes
// are not a PNG or JPEG. Not cached: each call makes a new picture.
PictureRef pictureFromBytes(std::string key, std::vector<std::uint8_t> bytes);
// A picture cut from another (the two halves of a pack): `region` in the
// source's pixels, top-left origin. The region is clipped to the source;
// nullptr when nothing is left or the source is null.
PictureRef pictureRegion(const PictureRef& source, Rect region, std::string key);
// Drops the cache (tests that change the packaged folder).
void clearCache();

// Listeners told a picture's id when the picture goes (its last reference
// dropped: a downloaded face of a destroyed card, a picture of a left
// scene); backends drop the pixels and textures they keep for it. Main
// thread only.
int addReleaseListener(std::function<void(std::uint64_t id)> listener);
void removeReleaseListener(int id);

// Pixel sizes from headers; nullopt when the bytes are not of that format.
std::optional<std::pair<int, int>> pngSize(const std::uint8_t* data, std::size_t size);
std::optional<std::pair<int, int>> jpegSize(const std::uint8_t* data, std::size_t size);

// Alpha (0..1) of a picture's pixel (x, y from the top-left), provided by the
// backend that decodes pictures; used for the alpha hit threshold. Without a
// sampler every pixel counts as opaque.
using AlphaSampler = std::function<float(const PictureAsset&, int x, int y)>;
void setAlphaSampler(AlphaSampler sampler);
float sampleAlpha(const PictureAsset& picture, int x, int y);

// Whether a picture's pixels can be decoded, answered by the backend that
// decodes pictures (a downloaded file with a valid header may still be
// broken). Without a backend every picture counts as decodable.
using DecodeCheck = std::function<bool(const PictureAsset&)>;
void setDecodeCheck(DecodeCheck check);
bool decodes(const PictureAsset& picture);

} // namespace assets
} // namespace tavrin
