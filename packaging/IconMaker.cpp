// tavrin-icons: draws the desktop icons from the game's own pack art. A
// square around the pack's ball medallion and name is cut out, its corners
// rounded, and written at each size asked for, so the icon in a menu is the
// pack a player opens in the game. Used by the build only; not installed.
//
//   tavrin-icons PACK.png OUT_FOLDER NAME SIZE...
// writes OUT_FOLDER/SIZExSIZE/NAME.png for every SIZE.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The part of the 400 x 560 pack picture the icon shows: the medallion and
// the name below it (in the picture's own pixels, scaled with it).
constexpr double kCropLeft = 40.0 / 400.0;
constexpr double kCropTop = 70.0 / 560.0;
constexpr double kCropSide = 320.0 / 400.0;

void roundedSquare(cairo_t* cr, double side, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, side - radius, radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, side - radius, side - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, radius, side - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, radius, radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

bool writeIcon(cairo_surface_t* pack, int size, const std::filesystem::path& file) {
    const double width = cairo_image_surface_get_width(pack);
    const double height = cairo_image_surface_get_height(pack);
    const double side = width * kCropSide;
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(out);
    roundedSquare(cr, size, size * 0.18);
    cairo_clip(cr);
    const double scale = size / side;
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, pack, -width * kCropLeft, -height * kCropTop);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    const bool ok = cairo_surface_write_to_png(out, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(out);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: tavrin-icons PACK.png OUT_FOLDER NAME SIZE...\n");
        return 2;
    }
    cairo_surface_t* pack = cairo_image_surface_create_from_png(argv[1]);
    if (cairo_surface_status(pack) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "tavrin-icons: cannot read %s\n", argv[1]);
        return 1;
    }
    int status = 0;
    for (int i = 4; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 8 || size > 1024) {
            std::fprintf(stderr, "tavrin-icons: no icon size %s\n", argv[i]);
            status = 2;
            continue;
        }
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const auto file = std::filesystem::path(argv[2]) / folder / (std::string(argv[3]) + ".png");
        if (!writeIcon(pack, size, file)) {
            std::fprintf(stderr, "tavrin-icons: cannot write %s\n", file.c_str());
            status = 1;
        }
    }
    cairo_surface_destroy(pack);
    return status;
}
