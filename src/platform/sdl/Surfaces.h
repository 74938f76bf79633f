// Pixel work on SDL surfaces that SDL itself does not do well enough:
// decoding pictures of the asset registry into one pixel format, resampling
// with premultiplied alpha (no dark fringes around transparent edges, box
// filtered when shrinking a lot), and compositing straight-alpha pixels
// "over" a transparent surface (text segments and icons into one block).
// Every surface made here is 32-bit ARGB8888.
#pragma once

#include "platform/services/SharePicture.h"
#include "platform/view/Assets.h"

#include <cstdint>
#include <filesystem>
#include <memory>

struct SDL_Surface;

namespace tavrin::sdl {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const;
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
using SharedSurface = std::shared_ptr<SDL_Surface>;

// A new transparent ARGB8888 surface; nullptr when w or h is not positive.
SurfacePtr makeSurface(int w, int h);

// The decoded pixels of a picture (file, bytes or region of another
// picture), cached by the picture's id for the process with a memory budget
// (least recently used out first). nullptr when the picture cannot be
// decoded (logged once per picture).
SharedSurface decodedPicture(const PictureAsset& picture);
// True when every pixel of the decoded picture is opaque (drawn without
// blending); false when it cannot be decoded.
bool pictureOpaque(const PictureAsset& picture);
// Drops every decoded picture (tests, memory pressure).
void clearDecodedPictures();
// Drops one picture's decoded pixels (kept at the drawn size as a texture,
// they need not stay at the full size as well); it decodes again if needed.
void forgetDecodedPicture(const PictureAsset& picture);
// The budget of decoded pixels in bytes (32 MB by default).
void setDecodedPictureBudget(std::size_t bytes);
std::size_t decodedPictureBytes();

// The source resampled to w x h (premultiplied filtering); nullptr when the
// source is null or the size is not positive.
SurfacePtr resample(const SDL_Surface* source, int w, int h);
// resample() keeps its working memory for card-sized pictures (up to 24 MB)
// so a scale tween does not allocate every frame; this gives it back (a
// scene was left).
void releaseResampleScratch();

// Composites `src` (straight alpha, its alpha further multiplied by `alpha`)
// over `dst` at (x, y); both ARGB8888. Parts outside `dst` are cut off.
void compositeOver(SDL_Surface* dst, const SDL_Surface* src, int x, int y, float alpha = 1.f);

// Installs the alpha sampler of the asset registry (hit thresholds) and its
// decode check (assets::decodes), both reading decoded pictures.
void installAlphaSampler();

// Pixel at (x, y) as 0xAARRGGBB; 0 outside the surface.
std::uint32_t pixelAt(const SDL_Surface* surface, int x, int y);

// Surfaces to and from RGBA pictures (the share sheet's form), and PNG files
// through SDL_image. writePng is false (reason logged) when the file cannot
// be written.
SurfacePtr surfaceFromRgba(const RgbaPicture& picture);
RgbaPicture rgbaFromSurface(const SDL_Surface* surface);
bool writePng(const RgbaPicture& picture, const std::filesystem::path& file);
bool writePng(const SDL_Surface* surface, const std::filesystem::path& file);

} // namespace tavrin::sdl
