// Position tags, pack pictures, formation diagrams and challenge emblems:
// the pictures whose set is named by the catalogue.
#include "Draw.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace tavrin::art {

namespace {

// Plain value record. `line` points at a string literal, so copies stay valid for the whole run,
// and its text is the key that lineColour compares against.
struct PitchSpot {
    double x, y; // 0..1 across, 0 = opponent's goal, 1 = own goal
    const char* line;
};

// Looks the code up in a table built on the first call and then reused. The match is exact and
// case-sensitive, and an unlisted code falls back to the middle of the pitch with the "mid" line,
// so callers never have to handle a miss.
PitchSpot spotOf(const std::string& code)
{
    static const std::map<std::string, PitchSpot> spots = {
        {"GK", {0.5, 0.9, "gk"}},   {"CB", {0.5, 0.74, "def"}},  {"LB", {0.16, 0.7, "def"}},
        {"RB", {0.84, 0.7, "def"}}, {"LWB", {0.12, 0.56, "def"}}, {"RWB", {0.88, 0.56, "def"}},
        {"CDM", {0.5, 0.6, "mid"}}, {"CM", {0.5, 0.48, "mid"}},  {"CAM", {0.5, 0.35, "mid"}},
        {"LM", {0.15, 0.44, "mid"}}, {"RM", {0.85, 0.44, "mid"}}, {"LW", {0.18, 0.24, "att"}},
        {"RW", {0.82, 0.24, "att"}}, {"LF", {0.34, 0.18, "att"}}, {"RF", {0.66, 0.18, "att"}},
        {"CF", {0.5, 0.2, "att"}},  {"ST", {0.5, 0.12, "att"}},
    };
    auto it = spots.find(code);
    return it == spots.end() ? PitchSpot{0.5, 0.5, "mid"} : it->second;
}

// Maps a line name from spotOf to its colour. The green at the end serves "mid" and also any name
// that is not tested here, so a new line name in the table would come out green until it gets its
// own branch.
Rgb lineColour(const std::string& line)
{
    if (line == "gk")
        return hex("#FFA500");
    if (line == "def")
        return hex("#4DA3FF");
    if (line == "att")
        return hex("#FF4D4D");
    return hex("#3DDC84");
}

// Draws the same rounded shape twice, first 3 px lower in translucent black as a shadow, then the
// body on top. The body's fill preserves the path so that the gold outline is stroked along
// exactly the same edge.
void glassTile(cairo_t* cr, double x, double y, double w, double h, double r)
{
    roundedRect(cr, x, y + 3, w, h, r);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
    cairo_fill(cr);
    roundedRect(cr, x, y, w, h, r);
    setVerticalGradient(cr, y, y + h, hex("#1B3F75"), hex("#0E2447"));
    cairo_fill_preserve(cr);
    setColor(cr, hex("#FFDB57"), 0.55);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

// Scales every marking from w and h except the 3 px inset and the corner radii, so the pitch can
// be resized by its caller. The penalty boxes touch the inset touchline: the top one starts at y +
// 3 and the bottom one ends at y + h - 3.
void miniPitch(cairo_t* cr, double x, double y, double w, double h)
{
    roundedRect(cr, x, y, w, h, 6);
    setVerticalGradient(cr, y, y + h, hex("#2E8B57"), hex("#1D6B40"));
    cairo_fill(cr);
    setColor(cr, hex("#FFFFFF"), 0.55);
    cairo_set_line_width(cr, 1.5);
    roundedRect(cr, x + 3, y + 3, w - 6, h - 6, 4);
    cairo_move_to(cr, x + 3, y + h / 2);
    cairo_line_to(cr, x + w - 3, y + h / 2);
    cairo_stroke(cr);
    // The stroke just before emptied the path. Without that, cairo_arc would join the circle to
    // the end of the halfway line with a stray segment.
    cairo_arc(cr, x + w / 2, y + h / 2, w * 0.14, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_rectangle(cr, x + w * 0.3, y + 3, w * 0.4, h * 0.14);
    cairo_rectangle(cr, x + w * 0.3, y + h - 3 - h * 0.14, w * 0.4, h * 0.14);
    cairo_stroke(cr);
}

} // namespace

// Paints back to front: tile, pitch, player marker, then the code as text. The text is the code as
// given, so an unlisted position still gets its own label, with its marker at midfield.
std::unique_ptr<Canvas> drawPosition(const std::string& code)
{
    const int S = 160;
    auto canvas = std::make_unique<Canvas>(S, S);
    cairo_t* cr = canvas->cr();
    glassTile(cr, 6, 4, S - 12, S - 12, 26);
    const double px = 40, py = 16, pw = 80, ph = 78;
    miniPitch(cr, px, py, pw, ph);
    const PitchSpot spot = spotOf(code);
    const Rgb ink = lineColour(spot.line);
    // Insets the 0..1 spot by 6 px on each side so markers near an edge stay on the grass. For
    // "ST" (0.5, 0.12) this gives dx = 46 + 0.5 * 68 = 80 and dy = 22 + 0.12 * 66 = 29.92; "GK"
    // lands at dy = 81.4.
    const double dx = px + 6 + spot.x * (pw - 12), dy = py + 6 + spot.y * (ph - 12);
    // A faint 9 px halo goes down first, and the solid 5.5 px dot covers its middle, so what
    // remains visible is a soft ring around the dot.
    cairo_arc(cr, dx, dy, 9, 0, 2 * M_PI);
    setColor(cr, ink, 0.35);
    cairo_fill(cr);
    cairo_arc(cr, dx, dy, 5.5, 0, 2 * M_PI);
    setColor(cr, ink);
    cairo_fill_preserve(cr);
    setColor(cr, hex("#FFFFFF"));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    setFont(cr, Font::Display, 46);
    setColor(cr, hex("#FFDB57"));
    drawTextFit(cr, code, S / 2.0, 122, Align::Centre, S - 36);
    return canvas;
}

namespace {

// Colours are kept as hex text and parsed by drawPack when a pack is drawn. `light` and `dark`
// shade the foil, `accent` tints the rays, crimp lines and rims, and `ink` colours the wordmark.
struct PackTheme {
    const char* light;
    const char* dark;
    const char* accent;
    const char* ink;
};

// Position in this table is what ties a pack number to its colours, starting with number 1 at the
// first row. Inserting or reordering rows recolours existing packs, and changing the row count
// also moves the point where the emblem changes.
const PackTheme kPackThemes[] = {
    {"#F4D27A", "#8A6414", "#FFF4C8", "#3A2A06"}, // gold
    {"#E6E9EE", "#6E7683", "#FFFFFF", "#20252E"}, // silver
    {"#D79A5B", "#5E3514", "#F6CFA4", "#2E1806"}, // bronze
    {"#3A3A40", "#050507", "#FFDB57", "#FFDB57"}, // in-form black and gold
    {"#3A6FE0", "#0A1F5C", "#DCE3EE", "#FFFFFF"}, // season blue
    {"#9B5CF0", "#2A0C5A", "#E7D4FF", "#FFFFFF"}, // reward violet
    {"#E0454F", "#5A0A12", "#FFD1D4", "#FFFFFF"}, // red
    {"#2FBF71", "#0A4A2A", "#C9F7DD", "#FFFFFF"}, // green
    {"#FBF4E2", "#C9A55A", "#FFFFFF", "#5A3E08"}, // icon cream
    {"#1B2A55", "#02050F", "#FFE88A", "#FFDB57"}, // midnight
    {"#19C3C9", "#08474F", "#D2FBFD", "#FFFFFF"}, // teal
    {"#FF8A3D", "#6B2A05", "#FFE2CC", "#FFFFFF"}, // orange
};

} // namespace

// Picks a theme and an emblem from the number, then layers shadow, foil, clipped decoration,
// emblem, ribbon, wordmark and rim in that order. The seed matters just for names that do not
// parse as a number.
std::unique_ptr<Canvas> drawPack(const std::string& imageNumber, std::uint64_t seed)
{
    const int W = 400, H = 560;
    auto canvas = std::make_unique<Canvas>(W, H);
    cairo_t* cr = canvas->cr();
    int n = 0;
    // std::stoi accepts leading digits and ignores what follows, so "12b" counts as 12. It throws
    // when there is no number or the value does not fit an int, and the hash then supplies a
    // repeatable number below 1000 instead.
    try {
        n = std::stoi(imageNumber);
    } catch (...) {
        n = static_cast<int>(hashOf(imageNumber, seed) % 1000);
    }
    const int themes = static_cast<int>(sizeof kPackThemes / sizeof kPackThemes[0]);
    // The added `themes` and second modulo keep the index in range when n - 1 is negative, since %
    // keeps the sign in C++. With 12 themes, n = 1 gives row 0, n = 13 gives row 0 again, and n =
    // 0 gives (-1 + 12) % 12 = 11.
    const PackTheme& t = kPackThemes[((n - 1) % themes + themes) % themes];
    // Numbers 1 to 12 get motif 0, 13 to 24 motif 1, 25 to 36 motif 2, and 37 starts over with
    // motif 0, so 36 consecutive numbers give distinct pairs of theme and emblem.
    const int motif = ((n - 1) / themes) % 3; // a second cycle changes the emblem
    const Rgb light = hex(t.light), dark = hex(t.dark), accent = hex(t.accent);

    // The foil packet: crimped top and bottom, slightly waisted sides.
    auto packet = [&](double inset) {
        // A larger inset shrinks the outline on all four sides while the teeth keep their 8 px
        // height. At inset 0 the body spans 18..382 by 22..538, with tooth tips at y = 14 and y =
        // 546.
        const double x0 = 18 + inset, x1 = W - 18 - inset, y0 = 22 + inset, y1 = H - 22 - inset;
        cairo_new_sub_path(cr);
        const int teeth = 20;
        cairo_move_to(cr, x0, y0);
        // Walks left to right, rising to a tip at each half step and returning to the base line at
        // each full step. The bottom loop runs right to left, so the two edges and the side curves
        // form one continuous outline.
        for (int i = 0; i < teeth; ++i) {
            const double xa = x0 + (x1 - x0) * (i + 0.5) / teeth, xb = x0 + (x1 - x0) * (i + 1.0) / teeth;
            cairo_line_to(cr, xa, y0 - 8);
            cairo_line_to(cr, xb, y0);
        }
        // Both control points sit 6 px inside the edge, which pulls the middle of the curve in by
        // three quarters of that, 4.5 px. The left side mirrors it.
        cairo_curve_to(cr, x1 - 6, y0 + (y1 - y0) * 0.35, x1 - 6, y0 + (y1 - y0) * 0.65, x1, y1);
        for (int i = teeth; i > 0; --i) {
            const double xa = x0 + (x1 - x0) * (i - 0.5) / teeth, xb = x0 + (x1 - x0) * (i - 1.0) / teeth;
            cairo_line_to(cr, xa, y1 + 8);
            cairo_line_to(cr, xb, y1);
        }
        cairo_curve_to(cr, x0 + 6, y0 + (y1 - y0) * 0.65, x0 + 6, y0 + (y1 - y0) * 0.35, x0, y0);
        cairo_close_path(cr);
    };

    fillDropShadow(cr, 6, 0.45, [&] { packet(0); });

    packet(0);
    {
        // The stops go light, blended, light, dark from corner to corner, so a second bright band
        // crosses the foil at 0.6 before it falls to the dark tone.
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, W, H);
        cairo_pattern_add_color_stop_rgb(p, 0, light.r, light.g, light.b);
        const Rgb m1 = mix(light, dark, 0.55);
        cairo_pattern_add_color_stop_rgb(p, 0.45, m1.r, m1.g, m1.b);
        cairo_pattern_add_color_stop_rgb(p, 0.6, light.r, light.g, light.b);
        cairo_pattern_add_color_stop_rgb(p, 1, dark.r, dark.g, dark.b);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        // The context holds its own reference to the pattern once it is the source, so this
        // releases the one from the create call. The other patterns below follow the same rule.
        cairo_pattern_destroy(p);
    }
    // From here to the restore, drawing is confined to the packet. The rays, the full-canvas paint
    // of the glow and the streaks all run past its outline and would otherwise spill onto the
    // transparent background.
    cairo_save(cr);
    packet(0);
    cairo_clip(cr);
    // Crimp bands top and bottom.
    for (double y : {22.0, H - 22.0 - 34}) {
        // The two bands start at y = 22 and y = 504 and are 34 px high, which lines them up with
        // the base lines of the teeth at 22 and 538.
        setVerticalGradient(cr, y, y + 34, darken(dark, 0.2), dark, 0.55);
        cairo_rectangle(cr, 0, y, W, 34);
        cairo_fill(cr);
        setColor(cr, accent, 0.6);
        cairo_set_line_width(cr, 1);
        for (double x = 24; x < W - 20; x += 6) {
            cairo_move_to(cr, x, y + 4);
            cairo_line_to(cr, x, y + 30);
        }
        cairo_stroke(cr);
    }
    // Light burst behind the emblem.
    const double cx = W / 2.0, cy = H * 0.42;
    // Each ray is a triangle 0.1 rad wide on a pitch of about 0.224 rad, so gaps remain between
    // them. The reach of 420 px exceeds the 381 px or so from the centre to the farthest canvas
    // corner, so no ray ends visibly short. All 28 go into one path and are filled once.
    for (int i = 0; i < 28; ++i) {
        const double a = 2 * M_PI * i / 28, s = 0.05;
        cairo_move_to(cr, cx, cy);
        cairo_line_to(cr, cx + 420 * std::cos(a - s), cy + 420 * std::sin(a - s));
        cairo_line_to(cr, cx + 420 * std::cos(a + s), cy + 420 * std::sin(a + s));
        cairo_close_path(cr);
    }
    setColor(cr, accent, 0.13);
    cairo_fill(cr);
    cairo_pattern_t* g = cairo_pattern_create_radial(cx, cy, 0, cx, cy, 190);
    cairo_pattern_add_color_stop_rgba(g, 0, accent.r, accent.g, accent.b, 0.7);
    cairo_pattern_add_color_stop_rgba(g, 1, accent.r, accent.g, accent.b, 0);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    // Diagonal foil streaks.
    for (double off : {-80.0, 40.0, 150.0}) {
        // Beyond its end stops cairo repeats the last colour, here fully transparent. A streak is
        // therefore brightest where (x - off) + y is 160 and has faded out by 320, although the
        // shape itself runs down to the bottom edge.
        cairo_pattern_t* p = cairo_pattern_create_linear(off, 0, off + 160, 160);
        cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0);
        cairo_pattern_add_color_stop_rgba(p, 0.5, 1, 1, 1, 0.22);
        cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
        cairo_set_source(cr, p);
        cairo_move_to(cr, off, 0);
        cairo_line_to(cr, off + 90, 0);
        cairo_line_to(cr, off + 90 + 500, H);
        cairo_line_to(cr, off + 500, H);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }
    cairo_restore(cr);

    // Emblem: a gold-rimmed disc with a ball, a star or a crown of stars.
    const double er = 92;
    cairo_arc(cr, cx, cy + 4, er, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_fill(cr);
    // The gold disc is drawn at full radius and a dark one 9 px smaller on top of it, which leaves
    // the rim. Both gradients span the full cy - er to cy + er.
    cairo_arc(cr, cx, cy, er, 0, 2 * M_PI);
    setVerticalGradient(cr, cy - er, cy + er, hex("#FFF1B8"), hex("#B88A1E"));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, er - 9, 0, 2 * M_PI);
    setVerticalGradient(cr, cy - er, cy + er, lighten(dark, 0.15), darken(dark, 0.35));
    cairo_fill(cr);
    if (motif == 0) {
        drawBall(cr, cx, cy, er * 0.58);
    } else if (motif == 1) {
        starPath(cr, cx, cy, er * 0.7, er * 0.3, 5);
        setVerticalGradient(cr, cy - er, cy + er, hex("#FFF1B8"), hex("#C99A2E"));
        cairo_fill(cr);
    } else {
        // The ball is smaller and 10 px lower than in motif 0 to make room for the stars. They sit
        // at x = 166, 200 and 234, with the middle one raised by 8 px to suggest an arch.
        drawBall(cr, cx, cy + 10, er * 0.45);
        for (int i = 0; i < 3; ++i) {
            starPath(cr, cx + (i - 1) * 34, cy - 48 + (i == 1 ? -8 : 0), 13, 5, 5);
            setColor(cr, hex("#FFDB57"));
            cairo_fill(cr);
        }
    }
    // Ribbon where the game writes the pack's name (the labels sit 195 to 205
    // px below the centre). It is deep and nearly opaque on every pack, a
    // shade of the pack's own dark tone towards night navy, so the light
    // label colours of the catalogue read on the cream and gold packs too.
    {
        // The ribbon covers y = 447 to 513, so it overlaps the top of the lower crimp band and has
        // to be drawn after it. The packet clip is set again because the earlier one ended with
        // its restore.
        const double ry = H / 2.0 + 200, rh = 66;
        cairo_save(cr);
        packet(0);
        cairo_clip(cr);
        cairo_move_to(cr, 0, ry - rh / 2);
        cairo_line_to(cr, W, ry - rh / 2);
        cairo_line_to(cr, W, ry + rh / 2);
        cairo_line_to(cr, 0, ry + rh / 2);
        cairo_close_path(cr);
        const Rgb deep = mix(darken(dark, 0.55), hex("#050D1E"), 0.55);
        setVerticalGradient(cr, ry - rh / 2, ry + rh / 2, lighten(deep, 0.06), deep, 0.94);
        cairo_fill(cr);
        setColor(cr, accent, 0.75);
        cairo_set_line_width(cr, 2);
        for (double e : {ry - rh / 2, ry + rh / 2}) {
            cairo_move_to(cr, 0, e);
            cairo_line_to(cr, W, e);
        }
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    // Wordmark under the emblem.
    setFont(cr, Font::Display, 40);
    setColor(cr, hex(t.ink), 0.9);
    drawText(cr, "TAVRIN", cx, cy + er + 34, Align::Centre);
    // An inset of 2 with a 2 px stroke keeps the rim 1 to 3 px inside the silhouette. Coming last,
    // it also runs over the ends of the ribbon.
    packet(2);
    setColor(cr, accent, 0.7);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    return canvas;
}

// Draws the pitch, then links, then player discs, then the name plate. Slot coordinates may use
// any scale and either vertical direction, because they are normalised against their own extents
// first.
std::unique_ptr<Canvas> drawFormation(const FormationRow& f)
{
    const int W = 400, H = 520;
    auto canvas = std::make_unique<Canvas>(W, H);
    cairo_t* cr = canvas->cr();
    const double px = 14, py = 14, pw = W - 28, ph = H - 90;
    roundedRect(cr, px, py + 4, pw, ph, 22);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
    cairo_fill(cr);
    cairo_save(cr);
    roundedRect(cr, px, py, pw, ph, 22);
    cairo_clip(cr);
    // Each stripe is half a pixel taller than its tenth of the pitch. The next stripe covers the
    // excess, which prevents antialiased seams from showing between them.
    for (int i = 0; i < 10; ++i) {
        setColor(cr, i % 2 ? hex("#237A48") : hex("#2A8A53"));
        cairo_rectangle(cr, px, py + ph * i / 10.0, pw, ph / 10.0 + 0.5);
        cairo_fill(cr);
    }
    // Darkens the pitch towards its corners. The paint covers the whole canvas, so it has to
    // happen before the restore drops the rounded clip.
    cairo_pattern_t* v = cairo_pattern_create_radial(W / 2.0, py + ph / 2, 40, W / 2.0, py + ph / 2, ph * 0.75);
    cairo_pattern_add_color_stop_rgba(v, 0, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(v, 1, 0, 0, 0, 0.45);
    cairo_set_source(cr, v);
    cairo_paint(cr);
    cairo_pattern_destroy(v);
    cairo_restore(cr);
    setColor(cr, hex("#FFFFFF"), 0.6);
    cairo_set_line_width(cr, 2.5);
    const double lx = px + 14, ly = py + 14, lw = pw - 28, lh = ph - 28;
    cairo_rectangle(cr, lx, ly, lw, lh);
    cairo_move_to(cr, lx, ly + lh / 2);
    cairo_line_to(cr, lx + lw, ly + lh / 2);
    cairo_stroke(cr);
    cairo_arc(cr, lx + lw / 2, ly + lh / 2, lw * 0.15, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_rectangle(cr, lx + lw * 0.22, ly, lw * 0.56, lh * 0.15);
    cairo_rectangle(cr, lx + lw * 0.22, ly + lh * 0.85, lw * 0.56, lh * 0.15);
    cairo_stroke(cr);

    // Map slot coordinates into the pitch, own goal at the bottom.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const auto& s : f.slots) {
        minX = std::min(minX, s.x), maxX = std::max(maxX, s.x);
        minY = std::min(minY, s.y), maxY = std::max(maxY, s.y);
    }
    // If the goalkeeper falls in the upper half of the normalised range, the whole layout is
    // mirrored vertically. For example, with y running from 0 at "GK" to 10 at "ST", the keeper
    // normalises to 0 and flip is set. Without a "GK", or when all slots share one y, the given
    // direction is kept.
    bool flip = false;
    for (const auto& s : f.slots)
        if (s.position == "GK" && maxY > minY)
            flip = (s.y - minY) / (maxY - minY) < 0.5;
    auto place = [&](const FormationSlot& s) {
        // Stretches the extents over 10 to 90 percent of the width and 10 to 92 percent of the
        // height, so the outermost slots reach the margins in every formation while their discs
        // stay inside the lines. When an axis has no spread, 0.5 avoids dividing by zero and
        // centres the slots.
        const double nx = maxX > minX ? (s.x - minX) / (maxX - minX) : 0.5;
        double ny = maxY > minY ? (s.y - minY) / (maxY - minY) : 0.5;
        if (flip)
            ny = 1 - ny;
        return std::pair{lx + lw * (0.1 + 0.8 * nx), ly + lh * (0.1 + 0.82 * ny)};
    };
    setColor(cr, hex("#FFDB57"), 0.55);
    cairo_set_line_width(cr, 3);
    for (auto [a, b] : f.links) {
        // Link ends are indexes into f.slots. A link with either end out of range is dropped,
        // which also covers an empty slot list.
        if (a < 0 || b < 0 || a >= static_cast<int>(f.slots.size()) || b >= static_cast<int>(f.slots.size()))
            continue;
        auto [ax, ay] = place(f.slots[a]);
        auto [bx, by] = place(f.slots[b]);
        cairo_move_to(cr, ax, ay);
        cairo_line_to(cr, bx, by);
    }
    // One stroke for all the links keeps the translucent gold even where lines cross. It comes
    // before the discs so that they hide the line ends.
    cairo_stroke(cr);
    for (const auto& s : f.slots) {
        auto [x, y] = place(s);
        // Here spotOf supplies just the line colour; the place on the pitch comes from the slot
        // itself.
        const Rgb ink = lineColour(spotOf(s.position).line);
        cairo_arc(cr, x, y + 2, 17, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
        cairo_fill(cr);
        cairo_arc(cr, x, y, 17, 0, 2 * M_PI);
        setVerticalGradient(cr, y - 17, y + 17, lighten(ink, 0.3), darken(ink, 0.2));
        cairo_fill_preserve(cr);
        setColor(cr, hex("#FFFFFF"));
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
        setFont(cr, Font::Condensed, 13);
        setColor(cr, hex("#FFFFFF"));
        drawTextFit(cr, s.position, x, y, Align::Centre, 28);
    }
    // Name plate.
    roundedRect(cr, 40, H - 66, W - 80, 54, 27);
    // The plate's radius is half its height, which gives fully round ends. The name is fitted to
    // 280 of its 320 px so the text keeps clear of them.
    setVerticalGradient(cr, H - 66, H - 12, hex("#FFE88A"), hex("#E0B13A"));
    cairo_fill(cr);
    setFont(cr, Font::Display, 40);
    setColor(cr, hex("#0B1E3F"));
    drawTextFit(cr, f.name, W / 2.0, H - 39, Align::Centre, W - 120);
    return canvas;
}

namespace {

// Takes its argument by value and changes that copy. The unsigned char parameter matters because
// std::tolower is undefined for negative values, which plain char can hold for non-ASCII bytes.
std::string lowerCopy(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Traces cup, stem and foot as one closed outline, with every offset a fraction of s, then strokes
// the handles separately in a flat gold. The outline spans from cy - 0.7 s to cy + 0.78 s.
void trophy(cairo_t* cr, double cx, double cy, double s)
{
    setVerticalGradient(cr, cy - s, cy + s, hex("#FFF1B8"), hex("#C99A2E"));
    cairo_move_to(cr, cx - s * 0.55, cy - s * 0.7);
    cairo_line_to(cr, cx + s * 0.55, cy - s * 0.7);
    cairo_curve_to(cr, cx + s * 0.55, cy + s * 0.05, cx + s * 0.2, cy + s * 0.2, cx + s * 0.1, cy + s * 0.3);
    cairo_line_to(cr, cx + s * 0.1, cy + s * 0.5);
    cairo_line_to(cr, cx + s * 0.35, cy + s * 0.62);
    cairo_line_to(cr, cx + s * 0.35, cy + s * 0.78);
    cairo_line_to(cr, cx - s * 0.35, cy + s * 0.78);
    cairo_line_to(cr, cx - s * 0.35, cy + s * 0.62);
    cairo_line_to(cr, cx - s * 0.1, cy + s * 0.5);
    cairo_line_to(cr, cx - s * 0.1, cy + s * 0.3);
    cairo_curve_to(cr, cx - s * 0.2, cy + s * 0.2, cx - s * 0.55, cy + s * 0.05, cx - s * 0.55, cy - s * 0.7);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_line_width(cr, s * 0.1);
    setColor(cr, hex("#E0B13A"));
    cairo_arc(cr, cx - s * 0.55, cy - s * 0.4, s * 0.25, M_PI / 2, 3 * M_PI / 2);
    cairo_stroke(cr);
    // The right handle needs the negative direction: going from 90 down to -90 degrees passes
    // through 0 and bulges right, while the left one passes through 180 and bulges left.
    cairo_arc_negative(cr, cx + s * 0.55, cy - s * 0.4, s * 0.25, M_PI / 2, -M_PI / 2);
    cairo_stroke(cr);
}

// Two chevrons, half of s apart, share one path and one stroke. The round cap and join remain set
// on the context afterwards, so later strokes by the caller would inherit them.
void upArrows(cairo_t* cr, double cx, double cy, double s)
{
    for (int i = 0; i < 2; ++i) {
        const double y = cy - s * 0.2 + i * s * 0.5;
        cairo_move_to(cr, cx - s * 0.6, y + s * 0.3);
        cairo_line_to(cr, cx, y - s * 0.3);
        cairo_line_to(cr, cx + s * 0.6, y + s * 0.3);
    }
    cairo_set_line_width(cr, s * 0.22);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setColor(cr, hex("#3DDC84"));
    cairo_stroke(cr);
}

} // namespace

// Draws the same gold-rimmed hexagon for every name, then chooses the symbol from keywords in the
// name, or by dice when none matches.
std::unique_ptr<Canvas> drawSbcPicture(const std::string& name, std::uint64_t seed)
{
    const int S = 256;
    auto canvas = std::make_unique<Canvas>(S, S);
    cairo_t* cr = canvas->cr();
    static const char* tones[] = {"#1E4C8F", "#7F3FBF", "#C8102E", "#1B8F3A", "#00A3AD", "#F26522", "#132257"};
    // Seeding from name and seed ties the picture to its own challenge and not to the order of
    // drawing. The tone is drawn before the glyph, so an extra draw in between would change the
    // symbols of unmatched names.
    Dice d(hashOf("sbc#" + name, seed));
    const Rgb tone = hex(tones[d.range(0, 7)]);
    const double c = S / 2.0;
    // Hexagonal emblem with a gold rim.
    auto hexagon = [&](double r) {
        cairo_new_sub_path(cr);
        for (int i = 0; i < 6; ++i) {
            // Starting at 30 degrees puts corners at 90 and 270, so the hexagon stands on a point.
            // At radius 118 it runs from y = 10 to 246, the range used by the gradients.
            const double a = M_PI / 6 + i * M_PI / 3;
            if (i == 0)
                cairo_move_to(cr, c + r * std::cos(a), c + r * std::sin(a));
            else
                cairo_line_to(cr, c + r * std::cos(a), c + r * std::sin(a));
        }
        cairo_close_path(cr);
    };
    fillDropShadow(cr, 5, 0.4, [&] { hexagon(118); });
    hexagon(118);
    setVerticalGradient(cr, 10, S - 10, hex("#FFF1B8"), hex("#B88A1E"));
    cairo_fill(cr);
    hexagon(106);
    setVerticalGradient(cr, 10, S - 10, lighten(tone, 0.2), darken(tone, 0.5));
    cairo_fill(cr);
    cairo_save(cr);
    hexagon(106);
    cairo_clip(cr);
    for (int i = 0; i < 20; ++i) {
        const double a = 2 * M_PI * i / 20;
        cairo_move_to(cr, c, c);
        cairo_line_to(cr, c + 200 * std::cos(a - 0.06), c + 200 * std::sin(a - 0.06));
        cairo_line_to(cr, c + 200 * std::cos(a + 0.06), c + 200 * std::sin(a + 0.06));
        cairo_close_path(cr);
    }
    cairo_set_source_rgba(cr, 1, 1, 1, 0.07);
    cairo_fill(cr);
    cairo_restore(cr);

    const std::string key = lowerCopy(name);
    // Matching is by substring and the first hit wins, so "Icon Upgrade" gets arrows, not a star.
    // The short "up" counts just at the start of the name, which keeps "Cup" from matching.
    if (key.find("upgrade") != std::string::npos || key.find("up") == 0) {
        upArrows(cr, c, c, 70);
    } else if (key.find("icon") != std::string::npos || key.find("legend") != std::string::npos ||
               key.find("star") != std::string::npos) {
        starPath(cr, c, c, 72, 30, 5);
        setVerticalGradient(cr, c - 72, c + 72, hex("#FFF1B8"), hex("#C99A2E"));
        cairo_fill(cr);
    } else if (key.find("nation") != std::string::npos || key.find("league") != std::string::npos ||
               key.find("club") != std::string::npos || key.find("hybrid") != std::string::npos) {
        badgeShieldPath(cr, c - 52, c - 62, 104, 124);
        setVerticalGradient(cr, c - 62, c + 62, hex("#FFFFFF"), hex("#A9B8D4"));
        cairo_fill(cr);
        drawBall(cr, c, c - 4, 30);
    } else {
        const int glyph = d.range(0, 3);
        if (glyph == 0)
            trophy(cr, c, c, 78);
        else if (glyph == 1)
            drawBall(cr, c, c, 60);
        else {
            starPath(cr, c, c, 72, 30, 5);
            setVerticalGradient(cr, c - 72, c + 72, hex("#FFF1B8"), hex("#C99A2E"));
            cairo_fill(cr);
        }
    }
    return canvas;
}

} // namespace tavrin::art
