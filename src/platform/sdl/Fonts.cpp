// Font file lookup and the process-wide font cache.
#include "platform/sdl/Fonts.h"

#include "platform/core/Log.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <tuple>
#include <vector>

namespace tavrin::sdl {

namespace fs = std::filesystem;

namespace {

// Candidate file names per family and weight, best first.
std::vector<std::string> candidates(FontFamily family, bool bold) {
    std::vector<std::string> names;
    switch (family) {
    case FontFamily::Display:
        names = bold ? std::vector<std::string>{"BebasNeue-Bold.otf", "BebasNeue-Regular.otf"}
                     : std::vector<std::string>{"BebasNeue-Regular.otf", "BebasNeue-Book.otf"};
        break;
    case FontFamily::Condensed:
        names = bold ? std::vector<std::string>{"RobotoCondensed-Bold.ttf", "Roboto-Bold.ttf"}
                     : std::vector<std::string>{"RobotoCondensed-Regular.ttf", "Roboto-Regular.ttf"};
        break;
    case FontFamily::Body:
        names = bold ? std::vector<std::string>{"Roboto-Bold.ttf"} : std::vector<std::string>{"Roboto-Regular.ttf"};
        break;
    }
    names.push_back(bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
    return names;
}

std::vector<fs::path> searchRoots() {
    std::vector<fs::path> roots;
    if (const char* env = std::getenv("TAVRIN_FONTS"); env && *env) roots.emplace_back(env);
    roots.emplace_back("/usr/share/fonts");
    roots.emplace_back("/usr/local/share/fonts");
    return roots;
}

// File name -> full path of every font file under the roots (first wins).
const std::map<std::string, fs::path>& fontIndex() {
    static const std::map<std::string, fs::path> index = [] {
        std::map<std::string, fs::path> found;
        for (const auto& root : searchRoots()) {
            std::error_code ec;
            if (!fs::is_directory(root, ec)) continue;
            for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
                 !ec && it != end; it.increment(ec)) {
                if (!it->is_regular_file(ec)) continue;
                auto ext = it->path().extension().string();
                std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
                if (ext == ".ttf" || ext == ".otf") found.emplace(it->path().filename().string(), it->path());
            }
        }
        return found;
    }();
    return index;
}

using Key = std::tuple<int, bool, int>;

struct OpenFont {
    TTF_Font* font = nullptr;
    std::uint64_t used = 0;
};

std::map<Key, OpenFont>& cache() {
    static std::map<Key, OpenFont> fonts;
    return fonts;
}

std::uint64_t useCounter = 0;

// Each open size holds its face and a cache of rendered glyphs (about a
// megabyte); texts rasterised at many scales (a scale tween) would open a
// size for each step. Past this many, the least recently used is closed; a
// font pointer is only used until the next call of font(), so none in use
// is closed.
constexpr std::size_t kOpenFonts = 16;

} // namespace

FontFamily familyOf(std::string_view name) {
    std::string n(name);
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
    if (n == "condensed" || n == "roboto condensed" || n == "robotocondensed") return FontFamily::Condensed;
    if (n == "display" || n == "bebas neue" || n == "bebasneue" || n == "bebas") return FontFamily::Display;
    return FontFamily::Body;
}

std::string fontFile(FontFamily family, bool bold) {
    const auto& index = fontIndex();
    for (const auto& name : candidates(family, bold))
        if (auto it = index.find(name); it != index.end()) return it->second.string();
    return {};
}

TTF_Font* font(FontFamily family, bool bold, int pixelSize) {
    pixelSize = std::clamp(pixelSize, 1, 1000);
    Key key{static_cast<int>(family), bold, pixelSize};
    auto& fonts = cache();
    if (auto it = fonts.find(key); it != fonts.end()) {
        it->second.used = ++useCounter;
        return it->second.font;
    }
    TTF_Font* opened = nullptr;
    std::string file = fontFile(family, bold);
    if (!file.empty()) opened = TTF_OpenFont(file.c_str(), pixelSize);
    if (!opened) {
        static bool told = false;
        if (!told) {
            told = true;
            log::error("no usable font file (install fonts-roboto or fonts-dejavu-core): " +
                       std::string(file.empty() ? "none found" : TTF_GetError()));
        }
        return nullptr;
    }
    // A bold request served by a regular file is emboldened by the library.
    if (bold && file.find("Bold") == std::string::npos) TTF_SetFontStyle(opened, TTF_STYLE_BOLD);
    TTF_SetFontHinting(opened, TTF_HINTING_LIGHT);
    if (fonts.size() >= kOpenFonts) {
        auto oldest = std::min_element(fonts.begin(), fonts.end(),
                                       [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
        TTF_CloseFont(oldest->second.font);
        fonts.erase(oldest);
    }
    fonts.emplace(key, OpenFont{opened, ++useCounter});
    return opened;
}

std::size_t openFontCount() { return cache().size(); }

void closeAllFonts() {
    for (auto& [key, f] : cache()) TTF_CloseFont(f.font);
    cache().clear();
}

} // namespace tavrin::sdl
