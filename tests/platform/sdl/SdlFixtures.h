// Small fixtures shared by the SDL backend tests: a canvas root, boxes
// placed by their lower-left corner, and pictures written into a temporary
// packaged folder.
#pragma once

#include "platform/core/Paths.h"
#include "platform/sdl/Surfaces.h"
#include "platform/view/Assets.h"
#include "platform/view/Picture.h"
#include "platform/view/View.h"

#include <filesystem>
#include <unistd.h>
#include <functional>
#include <memory>
#include <string>

namespace tavrin::testing {

inline std::unique_ptr<View> canvasRoot() {
    auto root = View::create("Canvas");
    root->setPivot({0, 0});
    root->setSizeDelta({1080, 1920});
    return root;
}

// A child whose rectangle is `r` in the parent's space (lower-left origin).
inline View* box(View& parent, const std::string& name, Rect r) {
    View* v = parent.createChild(name);
    v->setAnchors({0, 0}, {0, 0});
    v->setPivot({0, 0});
    v->setAnchoredPosition({r.x, r.y});
    v->setSizeDelta({r.width, r.height});
    return v;
}

// A temporary packaged folder for pictures made by the test.
class TempAssets {
public:
    explicit TempAssets(const std::string& name)
        : dir_(std::filesystem::temp_directory_path() / ("tavrin-sdl-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        paths::setPackaged(dir_);
        assets::clearCache();
    }
    ~TempAssets() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& dir() const { return dir_; }

    // Writes <dir>/<key>.png of w x h with pixels from fn(x, y) -> 0xAARRGGBB
    // and returns the picture.
    PictureRef picture(const std::string& key, int w, int h, const std::function<std::uint32_t(int, int)>& fn) {
        RgbaPicture pic(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint32_t c = fn(x, y);
                std::uint8_t* p = pic.at(x, y);
                p[0] = (c >> 16) & 0xFF;
                p[1] = (c >> 8) & 0xFF;
                p[2] = c & 0xFF;
                p[3] = c >> 24;
            }
        auto file = dir_ / (key + ".png");
        std::filesystem::create_directories(file.parent_path());
        sdl::writePng(pic, file);
        return assets::picture(key);
    }

private:
    std::filesystem::path dir_;
};

} // namespace tavrin::testing
