// The fixed pictures of the game: defaults shown by filters and fallbacks,
// the coin and the inline sprite sheet, challenge markers, match commentary
// rows, and the backgrounds, panels, buttons, rows, tabs, tiles and icons the
// screens are laid out with (assets/STYLE.md gives their sizes and use).
#include "Draw.h"

#include <cmath>
#include <functional>

namespace tavrin::art {

namespace {

// Palette shared by the drawing helpers and the pictures. Changing a value recolours whatever uses
// the name, but many gradient stops are written as hex literals where they are used and don't
// follow. The light gold #FFE88A of goldButton and coin is one of these.
const Rgb kNavy = hex("#0B1E3F"), kNavyDeep = hex("#050D1E"), kGlass = hex("#0E2447"), kRow = hex("#13305C"),
          kPressed = hex("#1B3F75"), kGold = hex("#FFDB57"), kDeepGold = hex("#C99A2E"), kGood = hex("#3DDC84"),
          kBad = hex("#FF4D4D"), kWhite = hex("#FFFFFF"), kSecondary = hex("#A9B8D4");

using Painter = std::function<void(cairo_t*, double w, double h)>;

// Runs the painter once, before returning, so a painter may safely capture locals by reference.
// The size goes in as doubles, so painters can write w / 2 or h * 0.42 without integer truncation.
// Each call gets its own canvas, so colours, dashes, operators or clips left set by one painter
// can't reach the next picture.
KeyedPicture make(const std::string& key, int w, int h, const Painter& paint)
{
    auto canvas = std::make_unique<Canvas>(w, h);
    paint(canvas->cr(), w, h);
    // The canvas is held by a unique_ptr, so it must be moved: the returned picture becomes its
    // only owner.
    return {key, std::move(canvas)};
}

// Calls the path builder while the origin is shifted down by dy, so the same outline lands lower,
// then fills it in black. The fill uses up the path, which is why callers build the outline again
// for the body that covers the shadow.
void shadowed(cairo_t* cr, const std::function<void()>& path, double dy, double alpha)
{
    cairo_save(cr);
    cairo_translate(cr, 0, dy);
    path();
    cairo_set_source_rgba(cr, 0, 0, 0, alpha);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Layers a panel from back to front: shadow, body gradient, white sheen, then an optional gold
// hairline. The shadow reaches 6 px below y + h, so callers leave at least that much room.
// UI/panel ends its body at 1262 and its shadow at 1268, inside 1280. Here alpha applies to the
// body gradient only; below 1, the shadow behind shows through and darkens the panel.
void glassPanel(cairo_t* cr, double x, double y, double w, double h, double r, Rgb fill, double alpha, bool hairline)
{
    shadowed(cr, [&] { roundedRect(cr, x, y, w, h, r); }, 6, 0.35);
    roundedRect(cr, x, y, w, h, r);
    setVerticalGradient(cr, y, y + h, lighten(fill, 0.06), fill, alpha);
    cairo_fill(cr);
    // Top sheen.
    cairo_save(cr);
    // cairo_paint fills the whole clip area, so the outline has to be set as the clip first or the
    // sheen would spill past the rounded corners. The clip belongs to the saved state, and the
    // restore below lifts it.
    roundedRect(cr, x, y, w, h, r);
    cairo_clip(cr);
    setVerticalGradient(cr, y, y + std::min(h, 120.0), kWhite, kWhite, 0.0);
    // The sheen fades out over half the height, capped at 160 px: a 146 px row gets 73 px, while
    // the 1252 px body of UI/panel gets 160 rather than 626. Below the last stop a linear gradient
    // keeps that stop's colour, here fully transparent, so the rest of the panel is untouched.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + std::min(h * 0.5, 160.0));
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.08);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    // cairo_set_source takes its own reference to the pattern, so this drops only the one from
    // creation. The same pairing of create and destroy is needed for the patterns made further
    // down, or they leak.
    cairo_pattern_destroy(p);
    cairo_restore(cr);
    if (hairline) {
        // A stroke lies half on each side of its path. Insetting by 1 for a 2 px line puts its
        // outer edge exactly on the panel's edge, and the radius shrinks by 1 to keep the corners
        // concentric.
        roundedRect(cr, x + 1, y + 1, w - 2, h - 2, r - 1);
        setColor(cr, kGold, 0.4);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }
}

// Same layering idea as glassPanel, with a gloss patch in place of the sheen and a border that is
// not optional. It also needs 6 px of free space below for the shadow.
void goldButton(cairo_t* cr, double x, double y, double w, double h, double r)
{
    shadowed(cr, [&] { roundedRect(cr, x, y, w, h, r); }, 6, 0.4);
    roundedRect(cr, x, y, w, h, r);
    setVerticalGradient(cr, y, y + h, hex("#FFE88A"), hex("#E0B13A"));
    cairo_fill(cr);
    cairo_save(cr);
    roundedRect(cr, x, y, w, h, r);
    cairo_clip(cr);
    // Gloss over the upper part: inset 6 px at the sides and 4 px at the top, 42% of the height.
    // For a 114 px button body that is about 48 px. It is clipped to the button so it can't cross
    // the corners.
    roundedRect(cr, x + 6, y + 4, w - 12, h * 0.42, r * 0.8);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.3);
    cairo_fill(cr);
    cairo_restore(cr);
    roundedRect(cr, x + 1, y + 1, w - 2, h - 2, r - 1);
    setColor(cr, kDeepGold, 0.9);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

// Draws concentric discs, each covering the middle of the one before, so order matters. Sizes all
// follow r, but the shadow is shifted down by 0.08 r and reaches 1.08 r below the centre. With r =
// 54 on a 128 px canvas its lower edge is at 64 + 58.32 = 122.32, which still fits.
void coin(cairo_t* cr, double cx, double cy, double r, bool gold)
{
    const Rgb light = gold ? hex("#FFE88A") : hex("#C9D1DE"), dark = gold ? hex("#B88A1E") : hex("#6E7683");
    cairo_arc(cr, cx, cy + r * 0.08, r, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    setVerticalGradient(cr, cy - r, cy + r, light, dark);
    cairo_fill(cr);
    // The gradient runs dark to light, opposite to the disc beneath, which makes the band look
    // like a groove. Only the part between 0.72 r and 0.8 r stays visible once the next disc is
    // down: about 4 px at r = 54.
    cairo_arc(cr, cx, cy, r * 0.8, 0, 2 * M_PI);
    setVerticalGradient(cr, cy - r, cy + r, dark, light);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r * 0.72, 0, 2 * M_PI);
    setVerticalGradient(cr, cy - r, cy + r, lighten(light, 0.2), mix(light, dark, 0.4));
    cairo_fill(cr);
    setFont(cr, Font::Display, r * 1.15);
    setColor(cr, darken(dark, 0.25));
    drawText(cr, "T", cx, cy + r * 0.02, Align::Centre);
    // Glint.
    starPath(cr, cx - r * 0.42, cy - r * 0.42, r * 0.28, r * 0.06, 4);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_fill(cr);
}

// Here s is half the icon's width. The body spans cx - s to cx + 0.35 s and the lens cx + 0.45 s
// to cx + s, leaving a small gap between them.
void videoIcon(cairo_t* cr, double cx, double cy, double s)
{
    roundedRect(cr, cx - s, cy - s * 0.62, s * 1.35, s * 1.24, s * 0.25);
    setVerticalGradient(cr, cy - s, cy + s, hex("#6BE3A4"), hex("#1E9E5A"));
    cairo_fill(cr);
    cairo_move_to(cr, cx + s * 0.45, cy - s * 0.1);
    cairo_line_to(cr, cx + s, cy - s * 0.5);
    cairo_line_to(cr, cx + s, cy + s * 0.5);
    cairo_line_to(cr, cx + s * 0.45, cy + s * 0.1);
    cairo_close_path(cr);
    // Filling clears the path but not the source, so the lens gets the same green gradient as the
    // body without setting it again.
    cairo_fill(cr);
    cairo_move_to(cr, cx - s * 0.5, cy - s * 0.32);
    cairo_line_to(cr, cx + s * 0.05, cy);
    cairo_line_to(cr, cx - s * 0.5, cy + s * 0.32);
    cairo_close_path(cr);
    setColor(cr, kWhite);
    cairo_fill(cr);
}

// Strokes and clears the path the caller has built, so the path must be complete before the call.
// Round caps add half the width beyond each open end. Width, cap and join stay set on the context
// afterwards, so a later plain cairo_stroke inherits them unless it sets its own.
void stroke(cairo_t* cr, Rgb c, double width, double alpha = 1)
{
    setColor(cr, c, alpha);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// The shackle is drawn first because its legs run down to cy + 0.05 s, and the body, starting at
// cy, hides their ends. The y axis points down, so the arc from pi to 2 pi is the upper half
// circle. With s = 110 the body is 121 px wide and 88 px high.
void padlock(cairo_t* cr, double cx, double cy, double s, Rgb c)
{
    cairo_arc(cr, cx, cy - s * 0.15, s * 0.38, M_PI, 2 * M_PI);
    cairo_line_to(cr, cx + s * 0.38, cy + s * 0.05);
    // Starts a separate subpath for the left leg, so no line is drawn across the bottom of the
    // shackle.
    cairo_move_to(cr, cx - s * 0.38, cy + s * 0.05);
    cairo_line_to(cr, cx - s * 0.38, cy - s * 0.15);
    stroke(cr, c, s * 0.13);
    roundedRect(cr, cx - s * 0.55, cy, s * 1.1, s * 0.8, s * 0.14);
    setVerticalGradient(cr, cy, cy + s * 0.8, lighten(c, 0.2), darken(c, 0.25));
    cairo_fill(cr);
    // The keyhole's circle and slot overlap between 0.35 s and 0.43 s below cy. Both are traced in
    // the same direction, so the winding rule fills the overlap and one fill joins them into one
    // shape.
    cairo_arc(cr, cx, cy + s * 0.33, s * 0.1, 0, 2 * M_PI);
    cairo_rectangle(cr, cx - s * 0.04, cy + s * 0.35, s * 0.08, s * 0.2);
    setColor(cr, darken(c, 0.6));
    cairo_fill(cr);
}

void checkMark(cairo_t* cr, double cx, double cy, double s, Rgb c)
{
    cairo_move_to(cr, cx - s * 0.45, cy);
    cairo_line_to(cr, cx - s * 0.12, cy + s * 0.32);
    cairo_line_to(cr, cx + s * 0.5, cy - s * 0.35);
    stroke(cr, c, s * 0.2);
}

// Draws a bust in a 100-unit box scaled by the shorter side, centred across the width and resting
// on the bottom edge, measured from the current origin. An area of 200 by 100 gives a scale of 1
// and a shift of 50 to the right; 180 by 180 gives 1.8 and no shift.
void silhouette(cairo_t* cr, double w, double h, Rgb c)
{
    const double s = std::min(w, h) / 100.0;
    cairo_save(cr);
    cairo_translate(cr, (w - 100 * s) / 2, h - 100 * s);
    cairo_scale(cr, s, s);
    cairo_move_to(cr, 6, 100);
    cairo_curve_to(cr, 6, 80, 16, 72, 32, 69);
    cairo_curve_to(cr, 40, 74, 60, 74, 68, 69);
    cairo_curve_to(cr, 84, 72, 94, 80, 94, 100);
    cairo_close_path(cr);
    setVerticalGradient(cr, 60, 100, lighten(c, 0.1), darken(c, 0.3));
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, 50, 40);
    // A unit circle scaled by 19 and 23 becomes the oval head. The scale is undone before filling:
    // the path keeps its shape, while the gradient is then given in box units, 17 to 63, which is
    // the head's centre at 40 plus and minus 23.
    cairo_scale(cr, 19, 23);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    setVerticalGradient(cr, 17, 63, lighten(c, 0.2), darken(c, 0.1));
    cairo_fill(cr);
    cairo_restore(cr);
}

void anyLabel(cairo_t* cr, double cx, double cy, double size)
{
    setFont(cr, Font::Display, size);
    setColor(cr, kGold);
    drawText(cr, "ALL", cx, cy, Align::Centre);
}

void globe(cairo_t* cr, double cx, double cy, double r)
{
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    setVerticalGradient(cr, cy - r, cy + r, hex("#4DA3FF"), hex("#1E4C8F"));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    for (double f : {-0.5, 0.0, 0.5}) {
        // Each parallel is a chord at height f * r, and sqrt(1 - f * f) gives the half length that
        // ends it on the rim. With r = 28 and f = 0.5 the line reaches about 24.2 px to either
        // side, and at f = 0 the full 28.
        cairo_move_to(cr, cx - r * std::sqrt(1 - f * f), cy + f * r);
        cairo_line_to(cr, cx + r * std::sqrt(1 - f * f), cy + f * r);
    }
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, 0.45, 1);
    cairo_arc(cr, 0, 0, r, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_move_to(cr, cx, cy - r);
    cairo_line_to(cr, cx, cy + r);
    stroke(cr, kWhite, r * 0.07, 0.8);
}

// Relies on cairo_arc drawing a straight line from the current point to the start of the next arc:
// those lines become the flanks of the teeth. Eight teeth make 16 sectors of 22.5 degrees, even
// ones at r and odd ones at 0.78 r, so r = 44 alternates between 44 and about 34.3.
void gear(cairo_t* cr, double cx, double cy, double r, Rgb c)
{
    // Drops any current point, so the first arc isn't joined to whatever was drawn before.
    cairo_new_sub_path(cr);
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const double a0 = i * M_PI / teeth, a1 = (i + 1) * M_PI / teeth;
        const double rr = i % 2 ? r * 0.78 : r;
        cairo_arc(cr, cx, cy, rr, a0, a1);
    }
    cairo_close_path(cr);
    // Without a new subpath the hole would be linked to the outer rim by a line.
    cairo_new_sub_path(cr);
    cairo_arc_negative(cr, cx, cy, r * 0.35, 2 * M_PI, 0);
    // Under the even-odd rule the centre lies inside two outlines and so stays empty. The rule
    // persists on the context, hence the return to the winding rule after the fill.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    setColor(cr, c);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

void speaker(cairo_t* cr, double cx, double cy, double s, bool on, Rgb c)
{
    cairo_move_to(cr, cx - s * 0.6, cy - s * 0.22);
    cairo_line_to(cr, cx - s * 0.3, cy - s * 0.22);
    cairo_line_to(cr, cx + s * 0.05, cy - s * 0.55);
    cairo_line_to(cr, cx + s * 0.05, cy + s * 0.55);
    cairo_line_to(cr, cx - s * 0.3, cy + s * 0.22);
    cairo_line_to(cr, cx - s * 0.6, cy + s * 0.22);
    cairo_close_path(cr);
    setColor(cr, c);
    cairo_fill(cr);
    if (on) {
        for (double r : {0.3, 0.55}) {
            // Each wave spans about 51 degrees above and below the horizontal, opening to the
            // right. It is stroked inside the loop because a second arc added to the same path
            // would be tied to the first by a straight line.
            cairo_arc(cr, cx + s * 0.1, cy, s * r, -M_PI / 3.5, M_PI / 3.5);
            stroke(cr, c, s * 0.09);
        }
    } else {
        // The muted state puts a cross where the waves would be. It uses kBad whatever colour was
        // passed for the speaker itself.
        cairo_move_to(cr, cx + s * 0.22, cy - s * 0.22);
        cairo_line_to(cr, cx + s * 0.62, cy + s * 0.22);
        cairo_move_to(cr, cx + s * 0.62, cy - s * 0.22);
        cairo_line_to(cr, cx + s * 0.22, cy + s * 0.22);
        stroke(cr, kBad, s * 0.1);
    }
}

void note(cairo_t* cr, double cx, double cy, double s, bool on, Rgb c)
{
    cairo_arc(cr, cx - s * 0.3, cy + s * 0.35, s * 0.17, 0, 2 * M_PI);
    // This arc is joined to the first head by a line, which is harmless in a fill: both circles
    // start and end at their rightmost points, so the line and the closing edge run over each
    // other and enclose nothing. Stroking this path would show it.
    cairo_arc(cr, cx + s * 0.3, cy + s * 0.25, s * 0.17, 0, 2 * M_PI);
    setColor(cr, c);
    cairo_fill(cr);
    // The stems start 0.02 s inside the right edge of each head, so no gap shows between head and
    // stem.
    cairo_move_to(cr, cx - s * 0.15, cy + s * 0.35);
    cairo_line_to(cr, cx - s * 0.15, cy - s * 0.4);
    cairo_line_to(cr, cx + s * 0.45, cy - s * 0.5);
    cairo_line_to(cr, cx + s * 0.45, cy + s * 0.25);
    stroke(cr, c, s * 0.09);
    if (!on) {
        cairo_move_to(cr, cx - s * 0.6, cy - s * 0.6);
        cairo_line_to(cr, cx + s * 0.6, cy + s * 0.6);
        stroke(cr, kBad, s * 0.1);
    }
}

void gift(cairo_t* cr, double cx, double cy, double s)
{
    roundedRect(cr, cx - s * 0.55, cy - s * 0.1, s * 1.1, s * 0.7, s * 0.06);
    setVerticalGradient(cr, cy, cy + s * 0.6, hex("#FF6B6B"), hex("#B8242C"));
    cairo_fill(cr);
    roundedRect(cr, cx - s * 0.62, cy - s * 0.32, s * 1.24, s * 0.26, s * 0.06);
    setVerticalGradient(cr, cy - s * 0.3, cy, hex("#FF8A8A"), hex("#D63A40"));
    cairo_fill(cr);
    // The ribbon runs from the lid's top at -0.32 s to the box's bottom at 0.6 s, which is where
    // its height of 0.92 s comes from. Change the box or lid and this has to follow.
    cairo_rectangle(cr, cx - s * 0.09, cy - s * 0.32, s * 0.18, s * 0.92);
    setColor(cr, kGold);
    cairo_fill(cr);
    for (int side : {-1, 1}) {
        // The bow loops are circles squashed into ovals. The scale is undone before the stroke,
        // because line width follows the transform in force when stroking and would otherwise come
        // out huge and uneven.
        cairo_save(cr);
        cairo_translate(cr, cx + side * s * 0.2, cy - s * 0.46);
        cairo_scale(cr, s * 0.22, s * 0.13);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        stroke(cr, kGold, s * 0.08);
    }
}

void arrowLeft(cairo_t* cr, double cx, double cy, double s, Rgb c)
{
    cairo_move_to(cr, cx + s * 0.15, cy - s * 0.45);
    cairo_line_to(cr, cx - s * 0.35, cy);
    cairo_line_to(cr, cx + s * 0.15, cy + s * 0.45);
    stroke(cr, c, s * 0.16);
}

void cross(cairo_t* cr, double cx, double cy, double s, Rgb c)
{
    cairo_move_to(cr, cx - s * 0.35, cy - s * 0.35);
    cairo_line_to(cr, cx + s * 0.35, cy + s * 0.35);
    cairo_move_to(cr, cx + s * 0.35, cy - s * 0.35);
    cairo_line_to(cr, cx - s * 0.35, cy + s * 0.35);
    stroke(cr, c, s * 0.14);
}

void shareIcon(cairo_t* cr, double cx, double cy, double s, Rgb c)
{
    // The links are one line through the points in this order, so the node shared by both links
    // has to stay in the middle. The dots are painted afterwards and cover the line's ends and
    // bend.
    const double pts[3][2] = {{0.35, -0.4}, {-0.35, 0}, {0.35, 0.4}};
    cairo_move_to(cr, cx + pts[0][0] * s, cy + pts[0][1] * s);
    cairo_line_to(cr, cx + pts[1][0] * s, cy + pts[1][1] * s);
    cairo_line_to(cr, cx + pts[2][0] * s, cy + pts[2][1] * s);
    stroke(cr, c, s * 0.08);
    for (auto& p : pts) {
        cairo_arc(cr, cx + p[0] * s, cy + p[1] * s, s * 0.15, 0, 2 * M_PI);
        setColor(cr, c);
        cairo_fill(cr);
    }
}

// Menu tile glyphs, drawn in a 100-unit box.
void tileGlyph(cairo_t* cr, const std::string& kind)
{
    // Chosen by the same names as the tiles table in drawFixedPictures. A name without a branch
    // here draws nothing and raises no error, so a new tile needs a branch of its own.
    if (kind == "OpenPacks") {
        roundedRect(cr, 28, 14, 44, 70, 6);
        setVerticalGradient(cr, 14, 84, hex("#FFE88A"), hex("#C99A2E"));
        cairo_fill(cr);
        drawBall(cr, 50, 46, 13);
        starPath(cr, 76, 20, 10, 3, 4);
        setColor(cr, kWhite);
        cairo_fill(cr);
    } else if (kind == "SavedPacks") {
        // Counts down so that the farthest pack is painted first. Pack 2 sits at (42, 32) and is
        // the darkest at its lower end; pack 0 at (26, 20) ends up in front.
        for (int i = 2; i >= 0; --i) {
            roundedRect(cr, 26 + i * 8, 20 + i * 6, 40, 60, 6);
            setVerticalGradient(cr, 20, 90, lighten(kGold, 0.2 - i * 0.1), darken(kDeepGold, i * 0.15));
            cairo_fill(cr);
        }
    } else if (kind == "SquadBuilder" || kind == "SavedSquads") {
        // Both squad tiles share this pitch with its eight dots. The saved variant only adds a
        // green tick badge over the lower right corner.
        roundedRect(cr, 18, 12, 64, 76, 8);
        setVerticalGradient(cr, 12, 88, hex("#2E8B57"), hex("#1D6B40"));
        cairo_fill(cr);
        const double dots[][2] = {{50, 78}, {30, 62}, {50, 64}, {70, 62}, {34, 44}, {66, 44}, {50, 40}, {50, 22}};
        for (auto& d : dots) {
            cairo_arc(cr, d[0], d[1], 5, 0, 2 * M_PI);
            setColor(cr, kWhite);
            cairo_fill(cr);
        }
        if (kind == "SavedSquads") {
            cairo_arc(cr, 76, 78, 14, 0, 2 * M_PI);
            setColor(cr, kGood);
            cairo_fill(cr);
            checkMark(cr, 76, 78, 16, kWhite);
        }
    } else if (kind == "Collection") {
        for (int i = 0; i < 3; ++i) {
            cairo_save(cr);
            // Moves the origin to the pivot the three cards turn about, which is why the shield
            // below has negative coordinates. The angles are -0.3, 0 and 0.3 radians, about 17
            // degrees apart; positive turns clockwise on screen, so the right-hand card is painted
            // last and lies on top.
            cairo_translate(cr, 50, 56);
            cairo_rotate(cr, (i - 1) * 0.3);
            cardShieldPath(cr, -18, -34, 36, 52);
            setVerticalGradient(cr, -34, 18, hex("#F4D27A"), hex("#B88A1E"));
            // Keeps the path so the outline can be stroked along exactly the same shape. A plain
            // fill would clear it and the stroke would draw nothing.
            cairo_fill_preserve(cr);
            setColor(cr, darken(kDeepGold, 0.3));
            cairo_set_line_width(cr, 1.5);
            cairo_stroke(cr);
            cairo_restore(cr);
        }
    } else if (kind == "PlayMatch") {
        drawBall(cr, 50, 50, 30);
    } else if (kind == "Market") {
        // The centres are about 29 units apart and the radii add up to 44, so the coins overlap
        // and the second, higher one lies in front.
        coin(cr, 38, 58, 22, true);
        coin(cr, 62, 42, 22, true);
    } else if (kind == "Challenges") {
        // One closed outline traces the cup, stem and foot, mirrored about x = 50: 30 pairs with
        // 70, 42 with 58, 46 with 54 and 36 with 64. Move a point on one side and its partner has
        // to move too.
        cairo_move_to(cr, 30, 18);
        cairo_line_to(cr, 70, 18);
        cairo_curve_to(cr, 70, 48, 58, 56, 54, 58);
        cairo_line_to(cr, 54, 70);
        cairo_line_to(cr, 64, 76);
        cairo_line_to(cr, 64, 84);
        cairo_line_to(cr, 36, 84);
        cairo_line_to(cr, 36, 76);
        cairo_line_to(cr, 46, 70);
        cairo_line_to(cr, 46, 58);
        cairo_curve_to(cr, 42, 56, 30, 48, 30, 18);
        cairo_close_path(cr);
        setVerticalGradient(cr, 18, 84, hex("#FFF1B8"), hex("#C99A2E"));
        cairo_fill(cr);
    } else if (kind == "Trading") {
        cairo_move_to(cr, 22, 38);
        cairo_line_to(cr, 74, 38);
        cairo_move_to(cr, 62, 26);
        cairo_line_to(cr, 74, 38);
        cairo_line_to(cr, 62, 50);
        // Each arrow is stroked separately because a stroke has a single colour. The round joins
        // and caps merge the shaft with its head at the tip.
        stroke(cr, kGold, 8);
        cairo_move_to(cr, 78, 64);
        cairo_line_to(cr, 26, 64);
        cairo_move_to(cr, 38, 52);
        cairo_line_to(cr, 26, 64);
        cairo_line_to(cr, 38, 76);
        stroke(cr, hex("#4DA3FF"), 8);
    } else if (kind == "Duel") {
        setFont(cr, Font::Display, 54);
        setColor(cr, kGold);
        drawText(cr, "VS", 50, 52, Align::Centre);
        starPath(cr, 20, 24, 8, 3, 4);
        starPath(cr, 82, 78, 8, 3, 4);
        setColor(cr, kWhite);
        cairo_fill(cr);
    }
}

} // namespace

// Builds the whole list in memory by calling make for one picture after another, in the order
// written. The key names the picture and the two numbers are its pixel size, so coordinates inside
// a painter are pixels of that canvas. Nothing here checks for a repeated key: two entries with
// the same one would both be in the result.
std::vector<KeyedPicture> drawFixedPictures()
{
    std::vector<KeyedPicture> out;

    // ----- defaults and coins
    out.push_back(make("UI/defaultFace", 180, 180, [](cairo_t* cr, double w, double h) {
        silhouette(cr, w, h, hex("#6F82A6"));
    }));
    out.push_back(make("UI/defaultCard", 300, 420, [](cairo_t* cr, double w, double h) {
        cardShieldPath(cr, 10, 10, w - 20, h - 24);
        setVerticalGradient(cr, 10, h, kPressed, kGlass, 0.92);
        cairo_fill_preserve(cr);
        setColor(cr, kGold, 0.7);
        cairo_set_line_width(cr, 4);
        { static const double dash[] = {16, 10}; cairo_set_dash(cr, dash, 2, 0); }
        cairo_stroke(cr);
        // The dash pattern stays on the context until cleared, so it is switched off before
        // anything else is drawn on this canvas.
        cairo_set_dash(cr, nullptr, 0, 0);
        silhouette(cr, w * 0.55, h * 0.4, hex("#3B5A8C"));
        anyLabel(cr, w / 2, h * 0.7, 84);
    }));
    out.push_back(make("UI/defaultNation", 150, 100, [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 4, 4, w - 8, h - 8, 9);
        setVerticalGradient(cr, 4, h - 4, kPressed, kGlass);
        cairo_fill_preserve(cr);
        setColor(cr, kGold, 0.7);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        // The globe takes the left part, x from 14 to 70, leaving the right for the label centred
        // at 104.
        globe(cr, 42, h / 2, 28);
        anyLabel(cr, 104, h / 2, 40);
    }));
    out.push_back(make("UI/defaultLeague", 160, 160, [](cairo_t* cr, double w, double h) {
        cairo_arc(cr, w / 2, h / 2, 70, 0, 2 * M_PI);
        setVerticalGradient(cr, 10, h - 10, kPressed, kGlass);
        cairo_fill_preserve(cr);
        setColor(cr, kGold, 0.8);
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
        drawBall(cr, w / 2, h * 0.36, 22);
        anyLabel(cr, w / 2, h * 0.7, 44);
    }));
    out.push_back(make("UI/defaultClub", 160, 190, [](cairo_t* cr, double w, double h) {
        badgeShieldPath(cr, 14, 14, w - 28, h - 28);
        setVerticalGradient(cr, 14, h - 14, kPressed, kGlass);
        cairo_fill_preserve(cr);
        setColor(cr, kGold, 0.8);
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
        anyLabel(cr, w / 2, h * 0.46, 54);
    }));
    out.push_back(make("UI/defaultPosition", 160, 160, [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 6, 4, w - 12, h - 12, 26);
        setVerticalGradient(cr, 4, h - 8, kPressed, kGlass);
        cairo_fill_preserve(cr);
        setColor(cr, kGold, 0.55);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        roundedRect(cr, 40, 16, 80, 78, 6);
        setVerticalGradient(cr, 16, 94, hex("#2E8B57"), hex("#1D6B40"));
        cairo_fill(cr);
        // Nine dots on the small pitch, whose area is x 40 to 120 and y 16 to 94. They are spaced
        // 20 px across and 23 px down, centred on (80, 55).
        for (double y : {32.0, 55.0, 78.0})
            for (double x : {60.0, 80.0, 100.0}) {
                cairo_arc(cr, x, y, 4, 0, 2 * M_PI);
                setColor(cr, kWhite, 0.85);
                cairo_fill(cr);
            }
        anyLabel(cr, w / 2, 122, 46);
    }));
    out.push_back(make("UI/defaultCoin", 128, 128, [](cairo_t* cr, double w, double h) {
        coin(cr, w / 2, h / 2, 54, false);
    }));
    out.push_back(make("UI/tavrinCoin", 128, 128, [](cairo_t* cr, double w, double h) {
        coin(cr, w / 2, h / 2, 54, true);
    }));
    // Inline sprites of rich text: 0 coin, 1 video, in one row of 64 px cells.
    out.push_back(make("UI/inlineSprites", 128, 64, [](cairo_t* cr, double, double) {
        // Cell n is centred at x = 64 n + 32, giving 32 for the coin and 96 for the video. Artwork
        // must stay inside its own cell: the coin's shadow ends at about 61 of 64 and the video
        // icon spans 72 to 120. A third sprite would need a canvas 192 px wide.
        coin(cr, 32, 32, 27, true);
        videoIcon(cr, 96, 32, 24);
    }));
    out.push_back(make("UI/spriteCoin", 64, 64, [](cairo_t* cr, double, double) { coin(cr, 32, 32, 27, true); }));
    out.push_back(make("UI/spriteVideo", 64, 64, [](cairo_t* cr, double, double) { videoIcon(cr, 32, 32, 24); }));

    // ----- challenge markers
    out.push_back(make("Sbc/isSolved", 128, 128, [](cairo_t* cr, double w, double h) {
        cairo_arc(cr, w / 2, h / 2 + 3, 54, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
        cairo_fill(cr);
        cairo_arc(cr, w / 2, h / 2, 54, 0, 2 * M_PI);
        setVerticalGradient(cr, 10, h - 10, hex("#6BE3A4"), hex("#1E9E5A"));
        cairo_fill_preserve(cr);
        setColor(cr, kWhite, 0.9);
        cairo_set_line_width(cr, 5);
        cairo_stroke(cr);
        checkMark(cr, w / 2, h / 2, 64, kWhite);
    }));
    out.push_back(make("Sbc/emptySelection", 256, 256, [](cairo_t* cr, double w, double h) {
        glassPanel(cr, 8, 8, w - 16, h - 20, 32, kRow, 0.95, false);
        // The dashed frame sits 8 px inside the panel's edge on each side, with a radius smaller
        // by 6 to suit the tighter corner.
        roundedRect(cr, 16, 16, w - 32, h - 36, 26);
        setColor(cr, kGold, 0.6);
        cairo_set_line_width(cr, 3);
        { static const double dash[] = {14, 9}; cairo_set_dash(cr, dash, 2, 0); }
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
    }));
    out.push_back(make("Sbc/locked", 300, 420, [](cairo_t* cr, double w, double h) {
        cardShieldPath(cr, 10, 10, w - 20, h - 24);
        setVerticalGradient(cr, 10, h, hex("#2B3F63"), hex("#0B1526"), 0.95);
        cairo_fill_preserve(cr);
        setColor(cr, kSecondary, 0.7);
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
        padlock(cr, w / 2, h * 0.42, 110, kGold);
    }));

    // ----- match commentary rows: 0 neutral, 1 the user's side, 2 the opponent
    for (int side = 0; side < 3; ++side) {
        out.push_back(make("Match/" + std::to_string(side), 1000, 140, [side](cairo_t* cr, double w, double h) {
            // The accent colours the edge bar, the glow and the outline. The neutral row uses it
            // for the outline alone, since the other two are skipped for side 0.
            const Rgb accent = side == 1 ? kGold : side == 2 ? hex("#4DA3FF") : kSecondary;
            glassPanel(cr, 6, 6, w - 12, h - 18, 28, side == 0 ? kGlass : kRow, 0.92, false);
            cairo_save(cr);
            // Repeats glassPanel's outline as the clip, so the square-ended bar and the full-area
            // glow follow the rounded corners.
            roundedRect(cr, 6, 6, w - 12, h - 18, 28);
            cairo_clip(cr);
            if (side != 0) {
                // The 12 px bar hugs the panel's inner edge: x 6 to 18 on the left for side 1, 982
                // to 994 on the right for side 2, where 994 is the panel's right edge.
                const double x = side == 1 ? 6 : w - 18;
                cairo_rectangle(cr, x, 6, 12, h);
                setColor(cr, accent);
                cairo_fill(cr);
                // The glow starts at the side's own edge and fades inwards over 420 px: from 0 to
                // 420 for side 1, from 1000 to 580 for side 2. Past that point it stays
                // transparent.
                cairo_pattern_t* p = cairo_pattern_create_linear(side == 1 ? 0 : w, 0, side == 1 ? 420 : w - 420, 0);
                cairo_pattern_add_color_stop_rgba(p, 0, accent.r, accent.g, accent.b, 0.28);
                cairo_pattern_add_color_stop_rgba(p, 1, accent.r, accent.g, accent.b, 0);
                cairo_set_source(cr, p);
                cairo_paint(cr);
                cairo_pattern_destroy(p);
            }
            cairo_restore(cr);
            roundedRect(cr, 7, 7, w - 14, h - 20, 27);
            setColor(cr, accent, 0.45);
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
        }));
    }

    // ----- scene furniture
    out.push_back(make("UI/background", 1080, 1920, [](cairo_t* cr, double w, double h) {
        setVerticalGradient(cr, 0, h, kNavy, kNavyDeep);
        cairo_paint(cr);
        // Inside the inner radius of 40 the glow keeps its full 0.35 alpha; from there it fades to
        // nothing 900 px from the point (540, 160).
        cairo_pattern_t* glow = cairo_pattern_create_radial(w / 2, 160, 40, w / 2, 160, 900);
        const Rgb g = hex("#1E4C8F");
        cairo_pattern_add_color_stop_rgba(glow, 0, g.r, g.g, g.b, 0.35);
        cairo_pattern_add_color_stop_rgba(glow, 1, g.r, g.g, g.b, 0);
        cairo_set_source(cr, glow);
        cairo_paint(cr);
        cairo_pattern_destroy(glow);
        // Floodlight beams from the top corners.
        for (int side : {-1, 1}) {
            // The starting points lie just off the canvas: 540 plus and minus 594 gives -54 and
            // 1134. The far ends are offset with the opposite sign of side, so each beam crosses
            // to the other half of the screen.
            const double x = w / 2 + side * w * 0.55;
            cairo_pattern_t* beam = cairo_pattern_create_linear(x, -40, w / 2, h * 0.6);
            cairo_pattern_add_color_stop_rgba(beam, 0, 1, 1, 1, 0.07);
            cairo_pattern_add_color_stop_rgba(beam, 1, 1, 1, 1, 0);
            cairo_set_source(cr, beam);
            cairo_move_to(cr, x - 30, -40);
            cairo_line_to(cr, x + 30, -40);
            cairo_line_to(cr, w / 2 - side * 120, h * 0.65);
            cairo_line_to(cr, w / 2 - side * 420, h * 0.65);
            cairo_close_path(cr);
            cairo_fill(cr);
            cairo_pattern_destroy(beam);
        }
        cairo_set_source_rgba(cr, 1, 1, 1, 0.03);
        cairo_set_line_width(cr, 18);
        // Each stripe climbs at 45 degrees from the bottom edge to the top. Starting at -h is
        // needed to cover the left side: the line from x = -1920 just reaches the top left corner.
        // All of them go into a single stroke after the loop.
        for (double x = -h; x < w; x += 64) {
            cairo_move_to(cr, x, h);
            cairo_line_to(cr, x + h, 0);
        }
        cairo_stroke(cr);
    }));
    // Modal panels are opaque: the scene behind is dimmed, never read through.
    out.push_back(make("UI/panel", 960, 1280, [](cairo_t* cr, double w, double h) {
        glassPanel(cr, 12, 10, w - 24, h - 28, 32, kGlass, 1.0, true);
        // Title bar strip.
        cairo_save(cr);
        // The strip is a plain rectangle, so it is clipped to the panel's outline to keep the top
        // corners round. It covers y 10 to 130, and the gold rule is drawn along its lower end.
        roundedRect(cr, 12, 10, w - 24, h - 28, 32);
        cairo_clip(cr);
        setVerticalGradient(cr, 10, 130, hex("#1B3F75"), kGlass, 1.0);
        cairo_rectangle(cr, 12, 10, w - 24, 120);
        cairo_fill(cr);
        cairo_restore(cr);
        cairo_move_to(cr, 60, 130);
        cairo_line_to(cr, w - 60, 130);
        stroke(cr, kGold, 2, 0.5);
    }));
    out.push_back(make("UI/panelSmall", 900, 600, [](cairo_t* cr, double w, double h) {
        glassPanel(cr, 12, 10, w - 24, h - 28, 32, kGlass, 1.0, true);
    }));
    out.push_back(make("UI/buttonPrimary", 560, 132, [](cairo_t* cr, double w, double h) {
        // The 560 px buttons share this rectangle, so they can be swapped without the shape
        // moving. The body ends at 6 + 114 = 120 and its shadow at 126, inside the 132 px canvas.
        goldButton(cr, 8, 6, w - 16, h - 18, 28);
    }));
    out.push_back(make("UI/buttonPrimaryWide", 900, 132, [](cairo_t* cr, double w, double h) {
        goldButton(cr, 8, 6, w - 16, h - 18, 28);
    }));
    out.push_back(make("UI/buttonSecondary", 560, 132, [](cairo_t* cr, double w, double h) {
        glassPanel(cr, 8, 6, w - 16, h - 18, 28, kGlass, 1.0, true);
    }));
    out.push_back(make("UI/buttonDisabled", 560, 132, [](cairo_t* cr, double w, double h) {
        // Marked as inactive by three differences from the secondary button: a grey fill, a body
        // at 0.7 alpha and no hairline.
        glassPanel(cr, 8, 6, w - 16, h - 18, 28, hex("#2B3446"), 0.7, false);
    }));
    out.push_back(make("UI/buttonRound", 132, 132, [](cairo_t* cr, double w, double h) {
        cairo_arc(cr, w / 2, h / 2 + 4, 56, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
        cairo_fill(cr);
        cairo_arc(cr, w / 2, h / 2, 56, 0, 2 * M_PI);
        setVerticalGradient(cr, 8, h - 8, kPressed, kGlass, 0.95);
        cairo_fill_preserve(cr);
        setColor(cr, kGold, 0.5);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }));
    out.push_back(make("UI/row", 1000, 160, [](cairo_t* cr, double w, double h) {
        glassPanel(cr, 4, 4, w - 8, h - 14, 28, kRow, 1.0, false);
    }));
    out.push_back(make("UI/rowPressed", 1000, 160, [](cairo_t* cr, double w, double h) {
        // Same rectangle and radius as UI/row, so a pressed row changes colour and gains a
        // hairline without shifting.
        glassPanel(cr, 4, 4, w - 8, h - 14, 28, kPressed, 1.0, true);
    }));
    out.push_back(make("UI/transferBack", 1000, 460, [](cairo_t* cr, double w, double h) {
        glassPanel(cr, 6, 6, w - 12, h - 18, 32, kRow, 1.0, false);
        // Divider at x = 360, splitting the card into a narrower left and a wider right part. It
        // stops short of the panel's top and bottom edges.
        cairo_move_to(cr, 360, 40);
        cairo_line_to(cr, 360, h - 50);
        stroke(cr, kGold, 2, 0.3);
    }));
    for (int i = 1; i <= 3; ++i) {
        // Pack store buttons: 1 coin packs and owned packs, 2 offers, 3 store.
        out.push_back(make("UI/packButton" + std::to_string(i), 1000, 320, [i](cairo_t* cr, double w, double h) {
            // The painter captures i by value. Only the second button is purple with a violet
            // glow; the other two are blue with a gold one.
            const Rgb fill = i == 1 ? kRow : i == 2 ? hex("#3A1D63") : hex("#14365F");
            glassPanel(cr, 6, 6, w - 12, h - 18, 32, fill, 1.0, true);
            cairo_save(cr);
            roundedRect(cr, 6, 6, w - 12, h - 18, 32);
            cairo_clip(cr);
            // The glow is centred at (170, 160), the left part of the button, and fades out 260 px
            // from there. Painting covers the whole clip, so the clip above is what keeps it off
            // the transparent margin.
            cairo_pattern_t* p = cairo_pattern_create_radial(170, h / 2, 10, 170, h / 2, 260);
            const Rgb a = i == 2 ? hex("#B98CFF") : kGold;
            cairo_pattern_add_color_stop_rgba(p, 0, a.r, a.g, a.b, 0.3);
            cairo_pattern_add_color_stop_rgba(p, 1, a.r, a.g, a.b, 0);
            cairo_set_source(cr, p);
            cairo_paint(cr);
            cairo_pattern_destroy(p);
            cairo_restore(cr);
        }));
    }
    out.push_back(make("UI/topBar", 1080, 180, [](cairo_t* cr, double w, double h) {
        setVerticalGradient(cr, 0, h, hex("#071530"), kGlass, 0.96);
        cairo_rectangle(cr, 0, 0, w, h - 8);
        cairo_fill(cr);
        setVerticalGradient(cr, h - 8, h, hex("#000000"), hex("#000000"), 0.0);
        cairo_move_to(cr, 0, h - 9);
        // The bar's fill ends at h - 8 = 172. A 2 px line centred on 171 covers 170 to 172, so it
        // lies along the bar's lower edge without sticking out.
        cairo_line_to(cr, w, h - 9);
        stroke(cr, kGold, 2, 0.5);
    }));
    out.push_back(make("UI/scoreBar", 1000, 140, [](cairo_t* cr, double w, double h) {
        // The body is 122 px high, so a radius of 60 makes the ends almost half circles. The coin
        // is painted into the picture near the right end, at x = 920, so text laid over the bar
        // has to stop before it.
        glassPanel(cr, 6, 6, w - 12, h - 18, 60, kGlass, 0.92, true);
        coin(cr, w - 80, h / 2 - 5, 34, true);
    }));
    out.push_back(make("UI/tab", 340, 110, [](cairo_t* cr, double w, double h) {
        glassPanel(cr, 4, 4, w - 8, h - 14, 28, kGlass, 0.85, false);
    }));
    out.push_back(make("UI/tabActive", 340, 110, [](cairo_t* cr, double w, double h) {
        // Same rectangle as UI/tab, so switching the active tab doesn't move its outline.
        goldButton(cr, 4, 4, w - 8, h - 14, 28);
    }));
    out.push_back(make("UI/inputField", 800, 120, [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 4, 4, w - 8, h - 12, 24);
        setColor(cr, hex("#071530"), 0.95);
        cairo_fill_preserve(cr);
        setColor(cr, kGold, 0.6);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }));
    // The field being edited: a brighter fill, a full gold ring and a soft glow.
    out.push_back(make("UI/inputFieldFocused", 800, 120, [](cairo_t* cr, double w, double h) {
        // The glow goes first so the field's fill covers its inner side and only the outer part
        // shows. The field itself keeps the rectangle and radius of UI/inputField, so gaining
        // focus doesn't shift it.
        roundedRect(cr, 2, 2, w - 4, h - 8, 26);
        setColor(cr, kGold, 0.25);
        cairo_set_line_width(cr, 6);
        cairo_stroke(cr);
        roundedRect(cr, 4, 4, w - 8, h - 12, 24);
        setColor(cr, hex("#0C2148"), 1.0);
        cairo_fill_preserve(cr);
        setColor(cr, kGold, 1.0);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
    }));
    out.push_back(make("UI/dotOn", 32, 32, [](cairo_t* cr, double w, double h) {
        cairo_arc(cr, w / 2, h / 2, 12, 0, 2 * M_PI);
        setColor(cr, kGold);
        cairo_fill(cr);
    }));
    out.push_back(make("UI/dotOff", 32, 32, [](cairo_t* cr, double w, double h) {
        // Smaller than UI/dotOn, 10 px against 12, but on the same canvas and centre, so a row of
        // dots keeps its spacing when one changes.
        cairo_arc(cr, w / 2, h / 2, 10, 0, 2 * M_PI);
        setColor(cr, kSecondary, 0.45);
        cairo_fill(cr);
    }));
    out.push_back(make("UI/loader", 96, 96, [](cairo_t* cr, double w, double h) { drawBall(cr, w / 2, h / 2, 40); }));
    out.push_back(make("UI/countBadge", 80, 80, [](cairo_t* cr, double w, double h) {
        cairo_arc(cr, w / 2, h / 2 + 2, 34, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
        cairo_fill(cr);
        cairo_arc(cr, w / 2, h / 2, 34, 0, 2 * M_PI);
        setVerticalGradient(cr, 6, h - 6, hex("#FF7A7A"), hex("#C8262E"));
        cairo_fill_preserve(cr);
        setColor(cr, kWhite);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
    }));
    out.push_back(make("UI/newBadge", 140, 64, [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 4, 4, w - 8, h - 10, 26);
        setVerticalGradient(cr, 4, h, hex("#6BE3A4"), hex("#1E9E5A"));
        cairo_fill(cr);
        setFont(cr, Font::Display, 40);
        setColor(cr, kWhite);
        drawText(cr, "NEW", w / 2, h / 2 - 2, Align::Centre);
    }));
    out.push_back(make("UI/pitch", 1000, 1300, [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0, 0, w, h, 36);
        cairo_save(cr);
        // The outline was built before the save and is still there, because the path is not part
        // of the state that save and restore handle. The clip rounds the corners of the stripes
        // and the shading, and is lifted before the markings are drawn.
        cairo_clip(cr);
        for (int i = 0; i < 12; ++i) {
            setColor(cr, i % 2 ? hex("#237A48") : hex("#2A8A53"));
            // A stripe is 1300 / 12, about 108.3 px, so its edges fall between pixels. The extra
            // pixel lets each stripe run under the next one and prevents faint seams.
            cairo_rectangle(cr, 0, h * i / 12.0, w, h / 12.0 + 1);
            cairo_fill(cr);
        }
        // Darkens towards the edges. The radius runs from 100 to 1040, but the corners are only
        // about 820 px from the centre, so they reach roughly 0.38 alpha rather than the full 0.5.
        cairo_pattern_t* v = cairo_pattern_create_radial(w / 2, h / 2, 100, w / 2, h / 2, h * 0.8);
        cairo_pattern_add_color_stop_rgba(v, 0, 0, 0, 0, 0);
        cairo_pattern_add_color_stop_rgba(v, 1, 0, 0, 0, 0.5);
        cairo_set_source(cr, v);
        cairo_paint(cr);
        cairo_pattern_destroy(v);
        cairo_restore(cr);
        setColor(cr, kWhite, 0.55);
        cairo_set_line_width(cr, 5);
        cairo_rectangle(cr, 40, 40, w - 80, h - 80);
        cairo_move_to(cr, 40, h / 2);
        cairo_line_to(cr, w - 40, h / 2);
        // Strokes the border and halfway line before the centre circle is added. Otherwise
        // cairo_arc would draw a line from the end of the halfway line to the circle.
        cairo_stroke(cr);
        cairo_arc(cr, w / 2, h / 2, 130, 0, 2 * M_PI);
        cairo_stroke(cr);
        // Rectangles start their own subpaths, so all four boxes can share one stroke. The large
        // ones are 560 px wide and 200 deep, the small ones 280 by 80, and all sit against the 40
        // px border.
        cairo_rectangle(cr, w * 0.22, 40, w * 0.56, 200);
        cairo_rectangle(cr, w * 0.36, 40, w * 0.28, 80);
        cairo_rectangle(cr, w * 0.22, h - 240, w * 0.56, 200);
        cairo_rectangle(cr, w * 0.36, h - 120, w * 0.28, 80);
        cairo_stroke(cr);
        // With y pointing down, angles from 0.2 pi to 0.8 pi bulge downwards, here to y = 320. The
        // bottom arc uses 1.2 pi to 1.8 pi to bulge upwards, to y = 980, so both curve towards the
        // middle of the pitch.
        cairo_arc(cr, w / 2, 240, 80, 0.2 * M_PI, 0.8 * M_PI);
        cairo_stroke(cr);
        cairo_arc(cr, w / 2, h - 240, 80, 1.2 * M_PI, 1.8 * M_PI);
        cairo_stroke(cr);
    }));
    // Fine lines of the full card, white so the quality's line colour tints them.
    out.push_back(make("UI/cardLineH", 400, 6, [](cairo_t* cr, double w, double h) {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, 0);
        // Fades in over the first 15% and out over the last 15%, 60 px each on a 400 px line. The
        // rectangle below leaves a clear row of pixels above and beneath.
        cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0);
        cairo_pattern_add_color_stop_rgba(p, 0.15, 1, 1, 1, 1);
        cairo_pattern_add_color_stop_rgba(p, 0.85, 1, 1, 1, 1);
        cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
        cairo_set_source(cr, p);
        cairo_rectangle(cr, 0, 1, w, h - 2);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }));
    out.push_back(make("UI/cardLineV", 6, 200, [](cairo_t* cr, double w, double h) {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
        // The same fade turned upright: 30 px at each end of the 200 px line, with a clear column
        // on either side.
        cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0);
        cairo_pattern_add_color_stop_rgba(p, 0.15, 1, 1, 1, 1);
        cairo_pattern_add_color_stop_rgba(p, 0.85, 1, 1, 1, 1);
        cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
        cairo_set_source(cr, p);
        cairo_rectangle(cr, 1, 0, w - 2, h);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }));
    out.push_back(make("UI/white", 8, 8, [](cairo_t* cr, double, double) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }));
    // Walkout effects, white so the quality colours tint them.
    out.push_back(make("UI/lightBeam", 256, 1024, [](cairo_t* cr, double w, double h) {
        // Brightest along the vertical centre line and transparent at both sides. The shape widens
        // from about 41 px at the top to the full 256 px at the bottom.
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, 0);
        cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0);
        cairo_pattern_add_color_stop_rgba(p, 0.5, 1, 1, 1, 0.9);
        cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
        cairo_set_source(cr, p);
        cairo_move_to(cr, w * 0.42, 0);
        cairo_line_to(cr, w * 0.58, 0);
        cairo_line_to(cr, w, h);
        cairo_line_to(cr, 0, h);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        // Fade towards the far end.
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
        // With DEST_IN, painting multiplies what is already drawn by the source's alpha, so the
        // black of these stops never shows. Halfway down, the centre's 0.9 becomes 0.45, and at
        // the bottom nothing is left. The operator stays set, so any new drawing in this picture
        // has to come before it.
        cairo_pattern_t* f = cairo_pattern_create_linear(0, 0, 0, h);
        cairo_pattern_add_color_stop_rgba(f, 0, 0, 0, 0, 1);
        cairo_pattern_add_color_stop_rgba(f, 1, 0, 0, 0, 0);
        cairo_set_source(cr, f);
        cairo_paint(cr);
        cairo_pattern_destroy(f);
    }));
    out.push_back(make("UI/particle", 64, 64, [](cairo_t* cr, double w, double h) {
        cairo_pattern_t* p = cairo_pattern_create_radial(w / 2, h / 2, 0, w / 2, h / 2, w / 2);
        cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 1);
        cairo_pattern_add_color_stop_rgba(p, 0.3, 1, 1, 1, 0.6);
        cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
        cairo_set_source(cr, p);
        cairo_paint(cr);
        cairo_pattern_destroy(p);
        // The four points reach the canvas edge at 32 px while the inner radius is only 3.84 px,
        // which gives thin rays over the soft disc.
        starPath(cr, w / 2, h / 2, w / 2, w * 0.06, 4);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
        cairo_fill(cr);
    }));
    out.push_back(make("UI/glow", 512, 512, [](cairo_t* cr, double w, double h) {
        // The fade reaches zero exactly at the canvas edge, 256 px from the centre, and the
        // corners beyond it stay transparent, so no square border shows when the picture is
        // enlarged or tinted.
        cairo_pattern_t* p = cairo_pattern_create_radial(w / 2, h / 2, 0, w / 2, h / 2, w / 2);
        cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.85);
        cairo_pattern_add_color_stop_rgba(p, 0.4, 1, 1, 1, 0.3);
        cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
        cairo_set_source(cr, p);
        cairo_paint(cr);
        cairo_pattern_destroy(p);
    }));
    // Collection ring: the track and the gold fill (a radial fill amount).
    out.push_back(make("UI/ringBack", 400, 400, [](cairo_t* cr, double w, double h) {
        // The track is 34 px wide around radius 170, covering 153 to 187. The inner disc ends at
        // 150, leaving a 3 px gap.
        cairo_arc(cr, w / 2, h / 2, 170, 0, 2 * M_PI);
        stroke(cr, hex("#071530"), 34, 0.9);
        cairo_arc(cr, w / 2, h / 2, 150, 0, 2 * M_PI);
        setColor(cr, kGlass, 0.7);
        cairo_fill(cr);
    }));
    out.push_back(make("UI/ring", 400, 400, [](cairo_t* cr, double w, double h) {
        // Shares its centre, radius and canvas size with UI/ringBack so the two line up when
        // stacked. At 26 px wide it covers 157 to 183, leaving 4 px of the track visible on either
        // side.
        cairo_arc(cr, w / 2, h / 2, 170, 0, 2 * M_PI);
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, h);
        cairo_pattern_add_color_stop_rgb(p, 0, 1.0, 0.91, 0.54);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.79, 0.6, 0.18);
        cairo_set_source(cr, p);
        // Set here because this ring is stroked directly with a gradient, whereas the stroke
        // helper takes one flat colour.
        cairo_set_line_width(cr, 26);
        cairo_stroke(cr);
        cairo_pattern_destroy(p);
    }));

    // ----- icons, 128 px, white or gold on transparent
    struct Icon {
        const char* key;
        std::function<void(cairo_t*)> draw;
    };
    // Each painter works in the pixels of a 128 px canvas with its centre at (64, 64). The loop
    // after the table turns the entries into pictures, so a new icon needs only a new entry.
    const Icon icons[] = {
        {"UI/iconBack", [](cairo_t* cr) { arrowLeft(cr, 64, 64, 80, kWhite); }},
        {"UI/iconClose", [](cairo_t* cr) { cross(cr, 64, 64, 80, kWhite); }},
        {"UI/iconSettings", [](cairo_t* cr) { gear(cr, 64, 64, 44, kWhite); }},
        {"UI/iconGift", [](cairo_t* cr) { gift(cr, 64, 68, 90); }},
        {"UI/iconSoundOn", [](cairo_t* cr) { speaker(cr, 64, 64, 80, true, kWhite); }},
        {"UI/iconSoundOff", [](cairo_t* cr) { speaker(cr, 64, 64, 80, false, kWhite); }},
        {"UI/iconMusicOn", [](cairo_t* cr) { note(cr, 64, 64, 80, true, kWhite); }},
        {"UI/iconMusicOff", [](cairo_t* cr) { note(cr, 64, 64, 80, false, kWhite); }},
        {"UI/iconShare", [](cairo_t* cr) { shareIcon(cr, 64, 64, 80, kWhite); }},
        {"UI/iconCheck", [](cairo_t* cr) { checkMark(cr, 64, 64, 80, kGood); }},
        {"UI/iconLock", [](cairo_t* cr) { padlock(cr, 64, 56, 80, kGold); }},
        {"UI/iconStar",
         [](cairo_t* cr) {
             starPath(cr, 64, 66, 52, 22, 5);
             setVerticalGradient(cr, 14, 118, hex("#FFF1B8"), kDeepGold);
             cairo_fill(cr);
         }},
        {"UI/iconTrash",
         [](cairo_t* cr) {
             cairo_rectangle(cr, 38, 44, 52, 62);
             stroke(cr, kBad, 8);
             cairo_move_to(cr, 30, 36);
             cairo_line_to(cr, 98, 36);
             cairo_move_to(cr, 54, 26);
             cairo_line_to(cr, 74, 26);
             stroke(cr, kBad, 8);
         }},
        {"UI/iconSave",
         [](cairo_t* cr) {
             roundedRect(cr, 30, 24, 68, 80, 8);
             stroke(cr, kWhite, 7);
             cairo_move_to(cr, 48, 24);
             cairo_line_to(cr, 48, 48);
             cairo_line_to(cr, 80, 48);
             cairo_line_to(cr, 80, 24);
             stroke(cr, kWhite, 7);
         }},
        {"UI/iconRefresh",
         [](cairo_t* cr) {
             // Sweeps 288 degrees clockwise, from the lower right round to 333 degrees, leaving a
             // gap on the right. The arc ends near (94, 49), where the corner of the arrowhead at
             // (96, 48) meets it. Change the end angle and the arrowhead has to move with it.
             cairo_arc(cr, 64, 64, 34, 0.25 * M_PI, 1.85 * M_PI);
             stroke(cr, kWhite, 9);
             cairo_move_to(cr, 92, 20);
             cairo_line_to(cr, 96, 48);
             cairo_line_to(cr, 68, 44);
             stroke(cr, kWhite, 9);
         }},
        {"UI/iconFilter",
         [](cairo_t* cr) {
             cairo_move_to(cr, 24, 30);
             cairo_line_to(cr, 104, 30);
             cairo_line_to(cr, 72, 66);
             cairo_line_to(cr, 72, 98);
             cairo_line_to(cr, 56, 90);
             cairo_line_to(cr, 56, 66);
             cairo_close_path(cr);
             stroke(cr, kWhite, 7);
         }},
        {"UI/iconPlus",
         [](cairo_t* cr) {
             // Round caps add 6 px at each end, so the bars reach from 22 to 106. The minus icon
             // repeats the horizontal bar exactly, so the two match side by side.
             cairo_move_to(cr, 64, 28);
             cairo_line_to(cr, 64, 100);
             cairo_move_to(cr, 28, 64);
             cairo_line_to(cr, 100, 64);
             stroke(cr, kWhite, 12);
         }},
        {"UI/iconMinus",
         [](cairo_t* cr) {
             cairo_move_to(cr, 28, 64);
             cairo_line_to(cr, 100, 64);
             stroke(cr, kWhite, 12);
         }},
        {"UI/iconInfo",
         [](cairo_t* cr) {
             cairo_arc(cr, 64, 64, 44, 0, 2 * M_PI);
             stroke(cr, kWhite, 7);
             cairo_arc(cr, 64, 42, 6, 0, 2 * M_PI);
             setColor(cr, kWhite);
             cairo_fill(cr);
             cairo_move_to(cr, 64, 58);
             cairo_line_to(cr, 64, 88);
             stroke(cr, kWhite, 10);
         }},
        {"UI/iconHistory",
         [](cairo_t* cr) {
             // A clock face whose rim turns back: the packs opened so far.
             cairo_arc(cr, 64, 64, 40, M_PI, 2.6 * M_PI);
             stroke(cr, kWhite, 8);
             // The arc begins at angle pi, the point (24, 64). This triangle is centred on x = 24
             // and points down, so it covers the open end of the rim as an arrowhead.
             cairo_move_to(cr, 10, 56);
             cairo_line_to(cr, 38, 56);
             cairo_line_to(cr, 24, 76);
             cairo_close_path(cr);
             setColor(cr, kWhite);
             cairo_fill(cr);
             cairo_move_to(cr, 64, 38);
             cairo_line_to(cr, 64, 66);
             cairo_line_to(cr, 84, 76);
             stroke(cr, kWhite, 8);
         }},
        {"UI/iconStore",
         [](cairo_t* cr) {
             cairo_move_to(cr, 22, 40);
             cairo_line_to(cr, 106, 40);
             cairo_line_to(cr, 96, 100);
             cairo_line_to(cr, 32, 100);
             cairo_close_path(cr);
             stroke(cr, kWhite, 7);
             // The handle is the upper half of a circle centred on the bag's rim at y = 40, so its
             // ends meet the rim and its top is at 20.
             cairo_arc(cr, 64, 40, 20, M_PI, 2 * M_PI);
             stroke(cr, kWhite, 7);
         }},
        {"UI/iconPlay",
         [](cairo_t* cr) {
             cairo_move_to(cr, 44, 28);
             cairo_line_to(cr, 100, 64);
             cairo_line_to(cr, 44, 100);
             cairo_close_path(cr);
             setColor(cr, kWhite);
             cairo_fill(cr);
         }},
        {"UI/iconCloud",
         [](cairo_t* cr) {
             // Each circle gets its own subpath so that no connecting lines join them. They
             // overlap and are filled together with the rectangle as one shape. The rectangle ends
             // at y = 92, as do the two outer circles, which gives the cloud its flat base.
             cairo_new_sub_path(cr);
             cairo_arc(cr, 44, 72, 20, 0, 2 * M_PI);
             cairo_new_sub_path(cr);
             cairo_arc(cr, 66, 58, 26, 0, 2 * M_PI);
             cairo_new_sub_path(cr);
             cairo_arc(cr, 88, 74, 18, 0, 2 * M_PI);
             cairo_rectangle(cr, 44, 72, 44, 20);
             setColor(cr, kWhite);
             cairo_fill(cr);
         }},
    };
    for (const auto& icon : icons)
        out.push_back(make(icon.key, 128, 128, [&icon](cairo_t* cr, double, double) { icon.draw(cr); }));

    // ----- menu tiles of the start scene
    const char* tiles[] = {"OpenPacks", "SavedPacks", "SquadBuilder", "SavedSquads", "Collection",
                           "PlayMatch", "Market",     "Challenges",   "Trading",     "Duel"};
    // Matched to the tile names by position. Adding a tile means extending both arrays at the same
    // place, raising the loop's count of 10, and giving tileGlyph a branch for the name.
    const char* tileTones[] = {"#1E4C8F", "#2B3F8F", "#1D6B40", "#1B5A45", "#5B2A86",
                               "#0E5A78", "#0F6B62", "#7A1F3A", "#124A7A", "#8A2323"};
    for (int i = 0; i < 10; ++i) {
        // One name serves twice: it completes the key, as in UI/tileDuel, and picks the glyph to
        // draw.
        const std::string kind = tiles[i];
        const Rgb tone = hex(tileTones[i]);
        out.push_back(make("UI/tile" + kind, 440, 440, [kind, tone](cairo_t* cr, double w, double h) {
            glassPanel(cr, 10, 8, w - 20, h - 26, 40, tone, 1.0, true);
            cairo_save(cr);
            roundedRect(cr, 10, 8, w - 20, h - 26, 40);
            cairo_clip(cr);
            // A soft light behind the glyph, centred at (220, 176) and gone 264 px out. The clip
            // keeps it inside the tile.
            cairo_pattern_t* p = cairo_pattern_create_radial(w / 2, h * 0.4, 10, w / 2, h * 0.4, w * 0.6);
            cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.22);
            cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
            cairo_set_source(cr, p);
            cairo_paint(cr);
            cairo_pattern_destroy(p);
            // A plate at the bottom for the tile's label (drawn by the screen).
            setVerticalGradient(cr, h - 130, h, hex("#000000"), hex("#000000"), 0.0);
            // Starts at y = 312 and runs to the canvas edge, but the clip cuts it off at the
            // panel's bottom, 422, with the rounded corners intact. About 110 px of it shows.
            cairo_rectangle(cr, 0, h - 128, w, 128);
            cairo_set_source_rgba(cr, 0.02, 0.05, 0.12, 0.45);
            cairo_fill(cr);
            cairo_restore(cr);
            cairo_save(cr);
            // The glyph's 100-unit box, centred over the label plate.
            cairo_translate(cr, w / 2 - 140, (h - 128) / 2 + 4 - 140);
            // Enlarges the 100-unit box to 280 px. With the shift above it covers x 80 to 360 and
            // y 20 to 300, ending 12 px over the label plate. Line widths inside tileGlyph grow
            // too: 8 units come out as 22.4 px.
            cairo_scale(cr, 2.8, 2.8);
            tileGlyph(cr, kind);
            cairo_restore(cr);
        }));
    }
    return out;
}

} // namespace tavrin::art
