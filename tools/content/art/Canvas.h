// Small drawing kit over Cairo shared by every picture of the art build:
// colours, the game's shapes (shield card, badge shield, rounded panels),
// its three fonts, and PNG output. Nothing here knows about football.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::art {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// "#RRGGBB" or "RRGGBB" (also "#RGB"); black when it does not parse.
Rgb hex(std::string_view text);
Rgb mix(Rgb a, Rgb b, double t);
Rgb lighten(Rgb c, double t); // towards white
Rgb darken(Rgb c, double t);  // towards black
// Relative brightness 0..1, used to pick a readable ink on a colour.
double luma(Rgb c);

void setColor(cairo_t* cr, Rgb c, double alpha = 1.0);

// Deterministic hash of a text and a seed: every random choice of the art
// build derives from it, so pictures never depend on drawing order.
std::uint64_t hashOf(std::string_view text, std::uint64_t seed);

// A small generator seeded from hashOf, for the choices within one picture.
class Dice {
public:
    explicit Dice(std::uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    std::uint64_t next();
    double unit();                         // [0, 1)
    int range(int lo, int hiExclusive);    // lo when empty
    double between(double lo, double hi);

private:
    std::uint64_t state_;
};

enum class Font {
    Display,   // condensed bold for numbers, headings, buttons
    Condensed, // condensed bold, a little wider, for names and labels
    Body,      // regular body text
    BodyBold,
};

// Selects one of the game's fonts at a pixel size. The faces are loaded once
// through fontconfig; safe to call from several threads.
void setFont(cairo_t* cr, Font font, double size);
// Paths of the font files found (empty when one is missing), for the report.
std::string fontReport();
// The font files in Font order (an empty path when one is missing).
std::vector<std::filesystem::path> fontFiles();

enum class Align { Left, Centre, Right };
// Draws text with its baseline centred vertically on y (cap-height based), so
// labels sit visually centred on a line.
void drawText(cairo_t* cr, std::string_view text, double x, double y, Align align);
// Same, shrinking the current font until the text fits maxWidth.
void drawTextFit(cairo_t* cr, std::string_view text, double x, double y, Align align, double maxWidth);
double textWidth(cairo_t* cr, std::string_view text);

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
// The player card outline: rounded top corners with a notch at the top
// centre, straight sides, lower corners cut to points towards the base.
void cardShieldPath(cairo_t* cr, double x, double y, double w, double h);
// A club badge shield: flat top, curved sides meeting at a point.
void badgeShieldPath(cairo_t* cr, double x, double y, double w, double h);
void starPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double rotation = 0);

// A drop shadow under a shape: the path drawn by makePath, moved down by drop
// and filled translucent black, before the shape itself is drawn on top.
template <class MakePath>
void fillDropShadow(cairo_t* cr, double drop, double alpha, MakePath&& makePath)
{
    cairo_save(cr);
    cairo_translate(cr, 0, drop);
    makePath();
    cairo_set_source_rgba(cr, 0, 0, 0, alpha);
    cairo_fill(cr);
    cairo_restore(cr);
}

// A vertical linear gradient source from top to bottom colour.
void setVerticalGradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha = 1.0);

// An ARGB surface with its context; writes PNG files.
class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Writes the picture, creating parent folders. False on any I/O error.
    bool savePng(const std::filesystem::path& path) const;

private:
    int width_, height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

} // namespace tavrin::art
