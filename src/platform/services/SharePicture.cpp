// Bilinear scaler, PNG encoding through cairo's PNG writer, and the share
// sheets.
#include "platform/services/SharePicture.h"

#include "platform/core/Journal.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/services/Alerts.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdlib>

namespace tavrin {
namespace fs = std::filesystem;

namespace {

// Until install() is called, shares are only recorded and no file is written. The sheet must not
// be null, as global() dereferences it.
std::shared_ptr<ShareSheet>& slot() {
    static std::shared_ptr<ShareSheet> sheet = std::make_shared<RecordingShareSheet>();
    return sheet;
}

// cairo hands over the PNG in pieces, and `closure` is the string in encodePng() that gathers
// them. The length is passed on because PNG data contains zero bytes.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A file name from the caller's name: no folders, no control characters.
std::string safeName(std::string_view name) {
    // "cup/final" becomes "cup_final", and an empty name or ".." becomes "picture". Bytes from
    // 0x80 up pass unchanged, which keeps UTF-8 letters. The 120-byte limit leaves room for the
    // number and extension that share() adds.
    std::string out;
    for (unsigned char c : name) {
        out += (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) ? '_' : static_cast<char>(c);
    }
    if (out.empty() || out == "." || out == "..") {
        out = "picture";
    }
    return out.substr(0, 120);
}

} // namespace

RgbaPicture scaleBilinear(const RgbaPicture& source, int width, int height) {
    if (source.width <= 0 || source.height <= 0 || width <= 0 || height <= 0) {
        return {};
    }
    RgbaPicture out(width, height);
    // Column taps are the same for every row.
    struct Tap {
        // The left and right source columns and the share of the right one, from 0 to below 1.
        int x0, x1;
        float w;
    };
    std::vector<Tap> columns(static_cast<std::size_t>(width));
    const double sx = static_cast<double>(source.width) / width;
    for (int x = 0; x < width; ++x) {
        // The half-pixel shifts line up pixel centres. From 4 columns to 2, x = 0 lands on 0.5, an
        // even mix of columns 0 and 1. From 2 to 4, x = 0 gives -0.25 and is clamped to 0, and x =
        // 3 gives 1.25 and is clamped to 1, so no read leaves the picture.
        const double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, source.width - 1.0);
        const int x0 = static_cast<int>(fx);
        columns[static_cast<std::size_t>(x)] = {x0, std::min(x0 + 1, source.width - 1),
                                                static_cast<float>(fx - x0)};
    }
    const double sy = static_cast<double>(source.height) / height;
    for (int y = 0; y < height; ++y) {
        const double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, source.height - 1.0);
        const int y0 = static_cast<int>(fy);
        const int y1 = std::min(y0 + 1, source.height - 1);
        const float wy = static_cast<float>(fy - y0);
        // Walks the output row, 4 bytes for each entry in columns.
        std::uint8_t* o = out.at(0, y);
        for (const Tap& t : columns) {
            const std::uint8_t* p[4] = {source.at(t.x0, y0), source.at(t.x1, y0),
                                        source.at(t.x0, y1), source.at(t.x1, y1)};
            // In the order of p: top left, top right, bottom left, bottom right. The four weights
            // add up to 1.
            const float w[4] = {(1 - t.w) * (1 - wy), t.w * (1 - wy), (1 - t.w) * wy, t.w * wy};
            float alpha = 0;
            float colour[3] = {0, 0, 0};
            for (int i = 0; i < 4; ++i) {
                // An even mix of opaque red and transparent black gives alpha 127.5 and, once
                // divided back, red 255. Averaging the channels separately would darken the red to
                // 128 and leave dark fringes around cut-out shapes.
                const float a = w[i] * p[i][3];
                alpha += a;
                colour[0] += a * p[i][0];
                colour[1] += a * p[i][1];
                colour[2] += a * p[i][2];
            }
            // Colours weighted by opacity, then divided back out.
            const float inv = alpha > 0 ? 1.0f / alpha : 0.0f;
            // The cast cuts off decimals, so 0.5 is added to round. With alpha 0 the inverse is 0
            // too, and the pixel comes out as transparent black.
            for (int c = 0; c < 3; ++c) {
                o[c] = static_cast<std::uint8_t>(std::clamp(colour[c] * inv + 0.5f, 0.0f, 255.0f));
            }
            o[3] = static_cast<std::uint8_t>(std::clamp(alpha + 0.5f, 0.0f, 255.0f));
            o += 4;
        }
    }
    return out;
}

std::string encodePng(const RgbaPicture& picture, std::string* error) {
    // The size test guarantees that every at() call below stays inside the pixel buffer.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height * 4) {
        if (error) {
            *error = "empty or malformed picture";
        }
        return {};
    }
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
    // cairo reports failure through the status, not a null pointer, and even a failed surface is
    // handed to destroy.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        if (error) {
            *error = cairo_status_to_string(cairo_surface_status(surface));
        }
        cairo_surface_destroy(surface);
        return {};
    }
    // cairo requires a flush before its pixels are touched directly and mark_dirty after, or it
    // may work from stale contents.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // cairo keeps premultiplied ARGB in native-endian 32-bit words.
    for (int y = 0; y < picture.height; ++y) {
        // The stride counts bytes and may exceed width * 4, so the row offset is added before the
        // cast to 32-bit words.
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.at(x, y);
            const std::uint32_t a = p[3];
            // Adding 127 rounds to the nearest value: 201 at alpha 128 is 100.9 and gives 101. The
            // result never exceeds alpha, as premultiplied pixels require.
            auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
        }
    }
    cairo_surface_mark_dirty(surface);
    std::string png;
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, &appendToString, &png);
    // Released before the status is looked at, so both outcomes free it. A failed write may leave
    // part of a PNG in the string, hence the empty return below.
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        if (error) {
            *error = cairo_status_to_string(status);
        }
        return {};
    }
    return png;
}

fs::path userPicturesFolder() {
    // A variable that is set but empty counts as unset. With neither variable, the folder is
    // placed under the current directory.
    if (const char* xdg = std::getenv("XDG_PICTURES_DIR"); xdg && *xdg) {
        return xdg;
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return fs::path(home) / "Pictures";
    }
    return fs::current_path() / "Pictures";
}

ShareSheet& ShareSheet::global() { return *slot(); }
void ShareSheet::install(std::shared_ptr<ShareSheet> sheet) { slot() = std::move(sheet); }

// The alerts pointer is borrowed and must outlive the sheet; null means the global alerts.
FileShareSheet::FileShareSheet(fs::path folder, Alerts* alerts)
    : folder_(std::move(folder)), alerts_(alerts) {}

void FileShareSheet::share(const RgbaPicture& picture, std::string_view name, std::string_view,
                           std::string_view) {
    // Looked up at each share, so alerts installed after this sheet was made are still used.
    Alerts& alerts = alerts_ ? *alerts_ : Alerts::global();
    // Cleared first, so that every early return below leaves it empty.
    lastFile_.clear();
    const fs::path folder = folder_.empty() ? userPicturesFolder() : folder_;
    std::string error;
    const std::string png = encodePng(picture, &error);
    if (png.empty()) {
        log::error("share: cannot encode the picture: " + error);
        alerts.show("Alert", "Could not save the picture: " + error);
        return;
    }
    std::error_code ec;
    // The result is not tested here: without the folder the write below fails, and the player is
    // told then.
    fs::create_directories(folder, ec);
    const std::string stem = safeName(name);
    fs::path file = folder / (stem + ".png");
    // If "team.png" exists, "team (2).png" is tried, then "team (3).png". Each try starts from the
    // stem, so the numbers do not pile up. An error from exists() counts as not there and ends the
    // search.
    for (int n = 2; fs::exists(file, ec) && n < 10000; ++n) {
        file = folder / (stem + " (" + std::to_string(n) + ").png");
    }
    if (!paths::writeFileAtomic(file, png.data(), png.size())) {
        alerts.show("Alert", "Could not save the picture: cannot write " + file.string());
        return;
    }
    lastFile_ = file;
    log::line("share: saved " + file.string());
    alerts.show("Alert", "Picture saved to " + file.string());
}

void RecordingShareSheet::share(const RgbaPicture& picture, std::string_view name,
                                std::string_view, std::string_view) {
    // Keeps a full copy of the pixels for the life of the sheet, so the caller may reuse its
    // picture.
    shared_.push_back(Shared{std::string(name), picture});
    const std::string text =
        std::string(name) + " " + std::to_string(picture.width) + "x" + std::to_string(picture.height);
    journal::record("share", text);
    log::line("share: " + text);
}

} // namespace tavrin
