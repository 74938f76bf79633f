// Pictures handed to the share sheet, the bilinear scaler, and the share
// sheet itself. The desktop form writes the picture as a PNG into the
// player's pictures folder and tells the player where it went; the headless
// form records what was shared.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class Alerts;

// 8-bit RGBA pixels, rows from the top, straight (not premultiplied) alpha.
struct RgbaPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 4

    RgbaPicture() = default;
    RgbaPicture(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4) {}
    std::uint8_t* at(int x, int y) { return &pixels[(static_cast<std::size_t>(y) * width + x) * 4]; }
    const std::uint8_t* at(int x, int y) const {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
    }
};

// Scales to width x height by bilinear filtering, sampling at pixel centres
// and clamping at the edges. Colours are weighted by their opacity, so fully
// transparent pixels lend no colour to their neighbours. An empty source or
// target size gives an empty picture.
RgbaPicture scaleBilinear(const RgbaPicture& source, int width, int height);

// Encodes as PNG (through cairo). Empty on failure, with the reason in error.
std::string encodePng(const RgbaPicture& picture, std::string* error = nullptr);

// $XDG_PICTURES_DIR, else ~/Pictures.
std::filesystem::path userPicturesFolder();

class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    // Offers the picture under `name` (a file name without extension).
    virtual void share(const RgbaPicture& picture, std::string_view name,
                       std::string_view message = "", std::string_view subject = "") = 0;

    static ShareSheet& global();
    static void install(std::shared_ptr<ShareSheet> sheet);
};

// Desktop: "<folder>/<name>.png" (a number is added instead of replacing an
// earlier picture), then an alert "Alert" / "Picture saved to <path>", or
// "Could not save the picture: <reason>".
class FileShareSheet : public ShareSheet {
public:
    // An empty folder means userPicturesFolder() at the time of sharing.
    explicit FileShareSheet(std::filesystem::path folder = {}, Alerts* alerts = nullptr);
    void share(const RgbaPicture& picture, std::string_view name, std::string_view message = "",
               std::string_view subject = "") override;
    // Where the last picture went; empty when it failed.
    const std::filesystem::path& lastFile() const { return lastFile_; }

private:
    std::filesystem::path folder_;
    Alerts* alerts_;
    std::filesystem::path lastFile_;
};

// Headless: keeps each shared picture; journal kind "share", text "NAME WxH".
class RecordingShareSheet : public ShareSheet {
public:
    struct Shared {
        std::string name;
        RgbaPicture picture;
    };
    void share(const RgbaPicture& picture, std::string_view name, std::string_view message = "",
               std::string_view subject = "") override;
    const std::vector<Shared>& shared() const { return shared_; }

private:
    std::vector<Shared> shared_;
};

} // namespace tavrin
