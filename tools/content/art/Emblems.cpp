// Flags, club badges and league logos. Flags are simplified drawings of the
// real national flags, looked up by the nation's name; names we do not know
// get a plain design of their own. Badges are shields in club colours with
// the club's initials; league logos are round crests.
#include "Draw.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>

namespace tavrin::art {

// Splits the name into runs of letters and digits, so spaces, hyphens, dots and apostrophes all
// end a word. Several words give one letter each, a single word gives its own first letters:
// "Paris Saint-Germain" becomes PSG, "Arsenal" becomes ARS. A name without a letter or digit
// leaves no words and comes out as "?".
std::string initialsOf(const std::string& name, size_t maxLetters)
{
    std::vector<std::string> words;
    std::string word;
    // The added space ends the last word inside the loop, so no separate step is needed after it.
    for (char c : name + " ") {
        // The cast matters because isalnum is undefined for a negative char, and bytes above 127
        // are negative where char is signed.
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    std::string out;
    // With exactly one word, maxLetters limits the characters taken from it; in the loop further
    // down it limits the number of words used.
    if (words.size() == 1) {
        for (char c : words[0].substr(0, maxLetters))
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return out;
    }
    for (const auto& w : words)
        if (out.size() < maxLetters)
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
    return out.empty() ? "?" : out;
}

// Builds the ball from a shaded disc, one dark pentagon in the middle and five more near the rim
// that the clip cuts off. The caller must have no open path, since cairo_arc joins itself to an
// existing current point with a line.
void drawBall(cairo_t* cr, double cx, double cy, double r)
{
    cairo_save(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    // The gradient's inner circle sits up and to the left of the centre, which puts the highlight
    // there and makes the flat disc look round.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx - r * 0.35, cy - r * 0.35, r * 0.1, cx, cy, r);
    cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.78, 0.80, 0.85);
    cairo_set_source(cr, p);
    // The path is kept because the same circle becomes the clip two calls later. The pattern may
    // be destroyed in between, as the context holds its own reference to it.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0.08, 0.1, 0.16);
    // The first corner lies at rot - 90 degrees. With y growing downwards, rot 0 therefore puts a
    // corner straight up.
    auto pentagon = [&](double px, double py, double pr, double rot) {
        for (int i = 0; i < 5; ++i) {
            const double a = rot + i * 2 * M_PI / 5 - M_PI / 2;
            if (i == 0)
                cairo_move_to(cr, px + pr * std::cos(a), py + pr * std::sin(a));
            else
                cairo_line_to(cr, px + pr * std::cos(a), py + pr * std::sin(a));
        }
        cairo_close_path(cr);
        cairo_fill(cr);
    };
    pentagon(cx, cy, r * 0.36, 0);
    for (int i = 0; i < 5; ++i) {
        const double a = i * 2 * M_PI / 5 - M_PI / 2;
        // The centres lie at 0.92 r with a radius of 0.3 r, so the outer part falls beyond the rim
        // and is clipped. The rotation puts the first corner at angle a + 180 degrees, back
        // towards the middle: for i = 0 the pentagon sits at the top and its tip points down at
        // the upper tip of the central one.
        pentagon(cx + r * 0.92 * std::cos(a), cy + r * 0.92 * std::sin(a), r * 0.3, M_PI + a + M_PI / 2);
    }
    // This lifts the clip before the outline is drawn; with the clip still on, the outer half of
    // the stroke would be lost.
    cairo_restore(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_set_line_width(cr, std::max(1.0, r * 0.06));
    cairo_stroke(cr);
}

namespace {

// ---------------------------------------------------------------- flags

using FlagFn = std::function<void(cairo_t*, double, double)>;

// Draws equal bands from top to bottom. To make one band thicker, list its colour more than once
// in a row, as Costa Rica does with red.
void hbands(cairo_t* cr, double w, double h, std::initializer_list<const char*> colours)
{
    const double n = static_cast<double>(colours.size());
    int i = 0;
    for (const char* c : colours) {
        setColor(cr, hex(c));
        // The extra 0.5 runs each band under the next one, so no thin line of background shows
        // through where two antialiased edges meet. The last band runs past the bottom by the same
        // amount and needs the caller's clip to trim it.
        cairo_rectangle(cr, 0, h * i / n, w, h / n + 0.5);
        cairo_fill(cr);
        ++i;
    }
}
// The same scheme as hbands, but from left to right: w is divided by the number of colours and
// each band overlaps its right neighbour by 0.5.
void vbands(cairo_t* cr, double w, double h, std::initializer_list<const char*> colours)
{
    const double n = static_cast<double>(colours.size());
    int i = 0;
    for (const char* c : colours) {
        setColor(cr, hex(c));
        cairo_rectangle(cr, w * i / n, 0, w / n + 0.5, h);
        cairo_fill(cr);
        ++i;
    }
}
void fillAll(cairo_t* cr, double w, double h, const char* c)
{
    setColor(cr, hex(c));
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
}
void rect(cairo_t* cr, double x, double y, double w, double h, const char* c)
{
    setColor(cr, hex(c));
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}
void disc(cairo_t* cr, double x, double y, double r, const char* c)
{
    setColor(cr, hex(c));
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    cairo_fill(cr);
}
void star(cairo_t* cr, double x, double y, double r, const char* c)
{
    setColor(cr, hex(c));
    starPath(cr, x, y, r, r * 0.4, 5);
    cairo_fill(cr);
}
// Paints a full disc and then covers most of it with a smaller one in bg. The second disc spans
// -0.52 r to 1.08 r, which leaves a body 0.48 r thick on the left and horns opening to the right.
// Nothing is cut out, so bg has to be the colour that already lies behind the crescent.
void crescent(cairo_t* cr, double x, double y, double r, const char* c, const char* bg)
{
    disc(cr, x, y, r, c);
    disc(cr, x + r * 0.28, y, r * 0.8, bg);
}
// The upright is centred at 36% of the width, the crossbar at half height, and both are 0.22 h
// thick. A non-null inner colour adds a second cross of half that thickness on the same centre
// lines, leaving a border of the first one on each side.
void nordic(cairo_t* cr, double w, double h, const char* bg, const char* cross, const char* inner = nullptr)
{
    fillAll(cr, w, h, bg);
    const double t = h * 0.22, cx = w * 0.36;
    rect(cr, cx - t / 2, 0, t, h, cross);
    rect(cr, 0, h / 2 - t / 2, w, t, cross);
    if (inner) {
        const double ti = t * 0.5;
        rect(cr, cx - ti / 2, 0, ti, h, inner);
        rect(cr, 0, h / 2 - ti / 2, w, ti, inner);
    }
}
void centredCross(cairo_t* cr, double w, double h, const char* c, double t)
{
    rect(cr, w / 2 - t / 2, 0, t, h, c);
    rect(cr, 0, h / 2 - t / 2, w, t, c);
}
// Strokes both diagonals as one path. The ends reach beyond the corners by part of the line width,
// so the caller needs a clip around the w by h box.
void saltire(cairo_t* cr, double w, double h, const char* c, double t)
{
    setColor(cr, hex(c));
    cairo_set_line_width(cr, t);
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, w, h);
    cairo_move_to(cr, w, 0);
    cairo_line_to(cr, 0, h);
    cairo_stroke(cr);
}
// The triangle covers the full left edge and has its tip at half height. The depth is a length in
// drawing units and not a share of the width, so callers pass values such as w * 0.5.
void triangleHoist(cairo_t* cr, double w, double h, double depth, const char* c)
{
    (void)w;
    setColor(cr, hex(c));
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, depth, h / 2);
    cairo_line_to(cr, 0, h);
    cairo_close_path(cr);
    cairo_fill(cr);
}
// Draws into the top left corner of the current coordinates, with w and h as the size of the
// canton itself. Callers pass half the flag's size and need no translation.
void unionCanton(cairo_t* cr, double w, double h)
{
    // The diagonal strokes overshoot the canton's corners and would spill onto the field without
    // this clip. The restore at the end gives the caller its own clip back.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    fillAll(cr, w, h, "#012169");
    // Order decides the look here: the white strokes go under the narrower red ones, and the
    // upright cross goes over both diagonals.
    saltire(cr, w, h, "#FFFFFF", h * 0.2);
    saltire(cr, w, h, "#C8102E", h * 0.07);
    centredCross(cr, w, h, "#FFFFFF", h * 0.33);
    centredCross(cr, w, h, "#C8102E", h * 0.2);
    cairo_restore(cr);
}
// The shield is s wide and 1.2 s high, centred on cx, cy. Filling keeps the path so the edge
// follows the same outline, with half of its 0.08 s width falling outside the shield.
void shieldEmblem(cairo_t* cr, double cx, double cy, double s, const char* fill, const char* edge)
{
    badgeShieldPath(cr, cx - s / 2, cy - s * 0.6, s, s * 1.2);
    setColor(cr, hex(fill));
    cairo_fill_preserve(cr);
    setColor(cr, hex(edge));
    cairo_set_line_width(cr, s * 0.08);
    cairo_stroke(cr);
}

// Maps a nation key to the function that paints its flag in a box from 0,0 to w,h. Keys must be
// lower case and spelled as lower() returns them, or drawFlag will not find them. The functions
// paint without regard to rounded corners or slight overshoot, because drawFlag clips around them.
const std::map<std::string, FlagFn>& flagTable()
{
    // Built once, on the first call. The "united states" entry calls flagTable() again, which is
    // fine because its lambda runs only when a flag is drawn, after the map is complete; calling
    // it while the map is being built would be undefined.
    static const std::map<std::string, FlagFn> table = {
        {"germany", [](cairo_t* c, double w, double h) { hbands(c, w, h, {"#000000", "#DD0000", "#FFCE00"}); }},
        {"france", [](cairo_t* c, double w, double h) { vbands(c, w, h, {"#002395", "#FFFFFF", "#ED2939"}); }},
        {"italy", [](cairo_t* c, double w, double h) { vbands(c, w, h, {"#009246", "#FFFFFF", "#CE2B37"}); }},
        {"ireland", [](cairo_t* c, double w, double h) { vbands(c, w, h, {"#169B62", "#FFFFFF", "#FF883E"}); }},
        {"republic of ireland", [](cairo_t* c, double w, double h) { vbands(c, w, h, {"#169B62", "#FFFFFF", "#FF883E"}); }},
        {"belgium", [](cairo_t* c, double w, double h) { vbands(c, w, h, {"#000000", "#FAE042", "#ED2939"}); }},
        {"netherlands", [](cairo_t* c, double w, double h) { hbands(c, w, h, {"#AE1C28", "#FFFFFF", "#21468B"}); }},
        {"austria", [](cairo_t* c, double w, double h) { hbands(c, w, h, {"#ED2939", "#FFFFFF", "#ED2939"}); }},
        {"hungary", [](cairo_t* c, double w, double h) { hbands(c, w, h, {"#CE2939", "#FFFFFF", "#477050"}); }},
        {"russia", [](cairo_t* c, double w, double h) { hbands(c, w, h, {"#FFFFFF", "#0039A6", "#D52B1E"}); }},
        {"bulgaria", [](cairo_t* c, double w, double h) { hbands(c, w, h, {"#FFFFFF", "#00966E", "#D62612"}); }},
        {"romania", [](cairo_t* c, double w, double h) { vbands(c, w, h, {"#002B7F", "#FCD116", "#CE1126"}); }},
        {"nigeria", [](cairo_t* c, double w, double h) { vbands(c, w, h, {"#008751", "#FFFFFF", "#008751"}); }},
        {"mali", [](cairo_t* c, double w, double h) { vbands(c, w, h, {"#14B53A", "#FCD116", "#CE1126"}); }},
        {"guinea", [](cairo_t* c, double w, double h) { vbands(c, w, h, {"#CE1126", "#FCD116", "#009460"}); }},
        {"ivory coast", [](cairo_t* c, double w, double h) { vbands(c, w, h, {"#F77F00", "#FFFFFF", "#009E60"}); }},
        {"peru", [](cairo_t* c, double w, double h) { vbands(c, w, h, {"#D91023", "#FFFFFF", "#D91023"}); }},
        {"estonia", [](cairo_t* c, double w, double h) { hbands(c, w, h, {"#0072CE", "#000000", "#FFFFFF"}); }},
        {"lithuania", [](cairo_t* c, double w, double h) { hbands(c, w, h, {"#FDB913", "#006A44", "#C1272D"}); }},
        {"latvia", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#9E3039");
             rect(c, 0, h * 0.4, w, h * 0.2, "#FFFFFF");
         }},
        {"luxembourg", [](cairo_t* c, double w, double h) { hbands(c, w, h, {"#ED2939", "#FFFFFF", "#00A1DE"}); }},
        {"armenia", [](cairo_t* c, double w, double h) { hbands(c, w, h, {"#D90012", "#0033A0", "#F2A800"}); }},
        {"gabon", [](cairo_t* c, double w, double h) { hbands(c, w, h, {"#009E60", "#FCD116", "#3A75C4"}); }},
        {"sierra leone", [](cairo_t* c, double w, double h) { hbands(c, w, h, {"#1EB53A", "#FFFFFF", "#0072C6"}); }},
        {"poland", [](cairo_t* c, double w, double h) { hbands(c, w, h, {"#FFFFFF", "#DC143C"}); }},
        {"ukraine", [](cairo_t* c, double w, double h) { hbands(c, w, h, {"#0057B7", "#FFD700"}); }},
        {"indonesia", [](cairo_t* c, double w, double h) { hbands(c, w, h, {"#CE1126", "#FFFFFF"}); }},
        {"monaco", [](cairo_t* c, double w, double h) { hbands(c, w, h, {"#CE1126", "#FFFFFF"}); }},
        {"colombia", [](cairo_t* c, double w, double h) {
             // Bands in the ratio 2:1:1, which hbands could only give by repeating a colour. The
             // three rectangles meet at 0.5 h and 0.75 h.
             rect(c, 0, 0, w, h / 2, "#FCD116");
             rect(c, 0, h / 2, w, h / 4, "#003893");
             rect(c, 0, h * 0.75, w, h / 4, "#CE1126");
         }},
        {"ecuador", [](cairo_t* c, double w, double h) {
             rect(c, 0, 0, w, h / 2, "#FFDD00");
             rect(c, 0, h / 2, w, h / 4, "#034EA2");
             rect(c, 0, h * 0.75, w, h / 4, "#ED1C24");
             disc(c, w / 2, h / 2, h * 0.14, "#8C6E2E");
         }},
        {"venezuela", [](cairo_t* c, double w, double h) {
             hbands(c, w, h, {"#FCE300", "#003DA5", "#EF3340"});
             for (int i = 0; i < 8; ++i) {
                 // The angle runs from 36 to 144 degrees over the eight stars. Subtracting the
                 // cosine starts the row at the left, and subtracting the sine lifts the middle
                 // stars, so the arc bulges upwards.
                 const double a = M_PI * (0.2 + 0.6 * i / 7.0);
                 star(c, w / 2 - std::cos(a) * h * 0.28, h * 0.62 - std::sin(a) * h * 0.2, h * 0.045, "#FFFFFF");
             }
         }},
        {"bolivia", [](cairo_t* c, double w, double h) { hbands(c, w, h, {"#D52B1E", "#F9E300", "#007934"}); }},
        {"sweden", [](cairo_t* c, double w, double h) { nordic(c, w, h, "#006AA7", "#FECC00"); }},
        {"denmark", [](cairo_t* c, double w, double h) { nordic(c, w, h, "#C8102E", "#FFFFFF"); }},
        {"norway", [](cairo_t* c, double w, double h) { nordic(c, w, h, "#BA0C2F", "#FFFFFF", "#00205B"); }},
        {"iceland", [](cairo_t* c, double w, double h) { nordic(c, w, h, "#02529C", "#FFFFFF", "#DC1E35"); }},
        {"finland", [](cairo_t* c, double w, double h) { nordic(c, w, h, "#FFFFFF", "#002F6C"); }},
        {"faroe islands", [](cairo_t* c, double w, double h) { nordic(c, w, h, "#FFFFFF", "#005EB8", "#EF303E"); }},
        {"england", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#FFFFFF");
             centredCross(c, w, h, "#CE1124", h * 0.2);
         }},
        {"scotland", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#005EB8");
             saltire(c, w, h, "#FFFFFF", h * 0.18);
         }},
        {"wales", [](cairo_t* c, double w, double h) {
             hbands(c, w, h, {"#FFFFFF", "#00AB39"});
             // A stylised red dragon: body, wings and tail as simple curves.
             setColor(c, hex("#D30731"));
             cairo_move_to(c, w * 0.22, h * 0.62);
             cairo_curve_to(c, w * 0.35, h * 0.45, w * 0.55, h * 0.5, w * 0.7, h * 0.38);
             cairo_line_to(c, w * 0.8, h * 0.3);
             cairo_line_to(c, w * 0.78, h * 0.45);
             cairo_curve_to(c, w * 0.7, h * 0.62, w * 0.5, h * 0.7, w * 0.4, h * 0.72);
             cairo_line_to(c, w * 0.35, h * 0.85);
             cairo_line_to(c, w * 0.3, h * 0.72);
             cairo_curve_to(c, w * 0.2, h * 0.74, w * 0.12, h * 0.7, w * 0.1, h * 0.58);
             cairo_close_path(c);
             cairo_fill(c);
             // The wings are a second path filled after the body. Their base lies over the body
             // and both use the same red, so the two shapes merge; the colour set earlier is still
             // the source, since a fill clears only the path.
             cairo_move_to(c, w * 0.42, h * 0.52);
             cairo_line_to(c, w * 0.5, h * 0.2);
             cairo_line_to(c, w * 0.58, h * 0.32);
             cairo_line_to(c, w * 0.62, h * 0.22);
             cairo_line_to(c, w * 0.6, h * 0.48);
             cairo_close_path(c);
             cairo_fill(c);
         }},
        {"northern ireland", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#FFFFFF");
             centredCross(c, w, h, "#CE1124", h * 0.18);
             // The white star covers the centre of the red cross and the small red disc covers the
             // centre of the star, so these three steps must keep their order.
             star(c, w / 2, h / 2, h * 0.2, "#FFFFFF");
             disc(c, w / 2, h / 2, h * 0.08, "#CE1124");
         }},
        {"switzerland", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#DA291C");
             // Both bars are measured in h alone, so the arms stay equal whatever the flag's
             // width: each is 0.6 h long and 0.18 h thick, centred on the middle.
             rect(c, w / 2 - h * 0.09, h * 0.2, h * 0.18, h * 0.6, "#FFFFFF");
             rect(c, w / 2 - h * 0.3, h * 0.41, h * 0.6, h * 0.18, "#FFFFFF");
         }},
        {"georgia", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#FFFFFF");
             centredCross(c, w, h, "#FF0000", h * 0.18);
             // Places one small cross in each quarter. Each consists of two rectangles of 0.18 h
             // by 0.06 h that share a centre.
             for (double fx : {0.22, 0.78})
                 for (double fy : {0.22, 0.78}) {
                     rect(c, w * fx - h * 0.03, h * fy - h * 0.09, h * 0.06, h * 0.18, "#FF0000");
                     rect(c, w * fx - h * 0.09, h * fy - h * 0.03, h * 0.18, h * 0.06, "#FF0000");
                 }
         }},
        {"greece", [](cairo_t* c, double w, double h) {
             for (int i = 0; i < 9; ++i)
                 rect(c, 0, h * i / 9.0, w, h / 9.0 + 0.5, i % 2 ? "#FFFFFF" : "#0D5EAF");
             // The canton is a square of five ninths of the height, so its lower edge falls on a
             // stripe boundary. The white arms take the third ninth in each direction, which is
             // the middle one of the five.
             rect(c, 0, 0, h * 5 / 9.0, h * 5 / 9.0, "#0D5EAF");
             rect(c, h * 2 / 9.0, 0, h / 9.0, h * 5 / 9.0, "#FFFFFF");
             rect(c, 0, h * 2 / 9.0, h * 5 / 9.0, h / 9.0, "#FFFFFF");
         }},
        {"spain", [](cairo_t* c, double w, double h) {
             rect(c, 0, 0, w, h, "#AA151B");
             // Painting the yellow half over a red field gives red, yellow and red in the ratio
             // 1:2:1.
             rect(c, 0, h * 0.25, w, h * 0.5, "#F1BF00");
             rect(c, w * 0.22, h * 0.36, h * 0.22, h * 0.28, "#AA151B");
         }},
        {"portugal", [](cairo_t* c, double w, double h) {
             rect(c, 0, 0, w * 0.4, h, "#046A38");
             rect(c, w * 0.4, 0, w * 0.6, h, "#DA291C");
             // The disc is centred on the seam between green and red at 0.4 w. It must precede the
             // shield, which is as wide as the disc's radius and sits in its middle.
             disc(c, w * 0.4, h / 2, h * 0.22, "#FFE900");
             shieldEmblem(c, w * 0.4, h / 2, h * 0.22, "#FFFFFF", "#DA291C");
         }},
        {"croatia", [](cairo_t* c, double w, double h) {
             hbands(c, w, h, {"#FF0000", "#FFFFFF", "#171796"});
             cairo_save(c);
             // The shield serves as a clip for a plain grid: 5 columns of 0.064 h fill its width
             // of 0.32 h and 6 rows of 0.07 h fill its height of 0.42 h. An even i + j is red, so
             // the top left square is red. Changing the shield's size means changing the square
             // size too.
             badgeShieldPath(c, w / 2 - h * 0.16, h * 0.26, h * 0.32, h * 0.42);
             cairo_clip(c);
             for (int i = 0; i < 5; ++i)
                 for (int j = 0; j < 6; ++j)
                     rect(c, w / 2 - h * 0.16 + i * h * 0.064, h * 0.26 + j * h * 0.07, h * 0.064, h * 0.07,
                          (i + j) % 2 ? "#FFFFFF" : "#FF0000");
             // Without this restore the shield's clip would stay in force and drawFlag's gloss
             // would reach only the shield.
             cairo_restore(c);
         }},
        {"serbia", [](cairo_t* c, double w, double h) {
             hbands(c, w, h, {"#C6363C", "#0C4076", "#FFFFFF"});
             shieldEmblem(c, w * 0.33, h * 0.48, h * 0.3, "#C6363C", "#EDB92E");
         }},
        {"czech republic", [](cairo_t* c, double w, double h) {
             hbands(c, w, h, {"#FFFFFF", "#D7141A"});
             triangleHoist(c, w, h, w * 0.5, "#11457E");
         }},
        {"slovakia", [](cairo_t* c, double w, double h) {
             hbands(c, w, h, {"#FFFFFF", "#0B4EA2", "#EE1C25"});
             shieldEmblem(c, w * 0.34, h * 0.5, h * 0.34, "#EE1C25", "#FFFFFF");
         }},
        {"slovenia", [](cairo_t* c, double w, double h) {
             hbands(c, w, h, {"#FFFFFF", "#0000FF", "#FF0000"});
             shieldEmblem(c, w * 0.3, h * 0.4, h * 0.26, "#0000FF", "#FF0000");
         }},
        {"bosnia and herzegovina", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#002395");
             setColor(c, hex("#FECB00"));
             // The triangle has its flat side on the top edge and its upright side at 0.72 w, so
             // the sloping side runs from the upper left to the lower right.
             cairo_move_to(c, w * 0.28, 0);
             cairo_line_to(c, w * 0.72, 0);
             cairo_line_to(c, w * 0.72, h);
             cairo_close_path(c);
             cairo_fill(c);
             // Seven stars step down and to the right, from 0.2 w, 0.08 h to 0.632 w, 0.92 h,
             // staying to the left of the triangle's sloping side.
             for (int i = 0; i < 7; ++i)
                 star(c, w * 0.2 + i * w * 0.072, h * 0.08 + i * h * 0.14, h * 0.06, "#FFFFFF");
         }},
        {"albania", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#E41E20");
             setColor(c, hex("#000000"));
             cairo_move_to(c, w / 2, h * 0.2);
             cairo_line_to(c, w * 0.68, h * 0.35);
             cairo_line_to(c, w * 0.6, h * 0.8);
             cairo_line_to(c, w / 2, h * 0.7);
             cairo_line_to(c, w * 0.4, h * 0.8);
             cairo_line_to(c, w * 0.32, h * 0.35);
             cairo_close_path(c);
             cairo_fill(c);
         }},
        {"north macedonia", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#D20000");
             cairo_save(c);
             for (int i = 0; i < 8; ++i) {
                 const double a = i * M_PI / 4;
                 setColor(c, hex("#FFE600"));
                 cairo_move_to(c, w / 2, h / 2);
                 // Each ray is a wedge 0.24 radians wide and w long. That is longer than the way
                 // from the middle to a corner, so the rays run off the flag and the clip trims
                 // them at the border.
                 cairo_line_to(c, w / 2 + w * std::cos(a - 0.12), h / 2 + w * std::sin(a - 0.12));
                 cairo_line_to(c, w / 2 + w * std::cos(a + 0.12), h / 2 + w * std::sin(a + 0.12));
                 cairo_close_path(c);
                 cairo_fill(c);
             }
             cairo_restore(c);
             // Drawn after the rays so that it hides the point where they meet.
             disc(c, w / 2, h / 2, h * 0.2, "#FFE600");
         }},
        {"montenegro", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#D3AE3B");
             // The border is what remains visible of the gold field. On the 142 by 92 flag, 4% of
             // the width and 6% of the height are both close to 5.6 units, so the border looks
             // even.
             rect(c, w * 0.04, h * 0.06, w * 0.92, h * 0.88, "#C40308");
             shieldEmblem(c, w / 2, h / 2, h * 0.3, "#D3AE3B", "#D3AE3B");
         }},
        {"kosovo", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#244AA5");
             rect(c, w * 0.36, h * 0.38, w * 0.28, h * 0.3, "#D0A650");
             // The six stars are spread evenly from 0.3 w to 0.7 w and lifted by a sine. The half
             // step in i + 0.5 makes the row symmetric: the first and last star use 15 and 165
             // degrees and so are raised equally.
             for (int i = 0; i < 6; ++i)
                 star(c, w * 0.3 + i * w * 0.08, h * 0.26 - std::sin(M_PI * (i + 0.5) / 6) * h * 0.06, h * 0.045,
                      "#FFFFFF");
         }},
        {"turkey", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#E30A17");
             crescent(c, w * 0.4, h / 2, h * 0.25, "#FFFFFF", "#E30A17");
             star(c, w * 0.56, h / 2, h * 0.12, "#FFFFFF");
         }},
        {"tunisia", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#E70013");
             disc(c, w / 2, h / 2, h * 0.25, "#FFFFFF");
             // The covering colour is white because this crescent lies on the white disc. Its
             // right side reaches 0.174 h from the middle, still inside the disc's 0.25 h.
             crescent(c, w / 2 - h * 0.02, h / 2, h * 0.18, "#E70013", "#FFFFFF");
             star(c, w / 2 + h * 0.06, h / 2, h * 0.09, "#E70013");
         }},
        {"algeria", [](cairo_t* c, double w, double h) {
             vbands(c, w, h, {"#006233", "#FFFFFF"});
             // The crescent straddles the green and white halves, yet white is the right covering
             // colour for both: left of the middle the covering disc lies wholly inside the red
             // one, so it puts no white on the green.
             crescent(c, w / 2, h / 2, h * 0.25, "#D21034", "#FFFFFF");
             star(c, w / 2 + h * 0.12, h / 2, h * 0.1, "#D21034");
         }},
        {"morocco", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#C1272D");
             setColor(c, hex("#006233"));
             starPath(c, w / 2, h / 2, h * 0.26, h * 0.1, 5);
             cairo_set_line_width(c, h * 0.04);
             cairo_stroke(c);
         }},
        {"egypt", [](cairo_t* c, double w, double h) {
             hbands(c, w, h, {"#CE1126", "#FFFFFF", "#000000"});
             disc(c, w / 2, h / 2, h * 0.1, "#C09300");
         }},
        {"senegal", [](cairo_t* c, double w, double h) {
             vbands(c, w, h, {"#00853F", "#FDEF42", "#E31B23"});
             star(c, w / 2, h / 2, h * 0.15, "#00853F");
         }},
        {"cameroon", [](cairo_t* c, double w, double h) {
             vbands(c, w, h, {"#007A5E", "#CE1126", "#FCD116"});
             star(c, w / 2, h / 2, h * 0.15, "#FCD116");
         }},
        {"ghana", [](cairo_t* c, double w, double h) {
             hbands(c, w, h, {"#CE1126", "#FCD116", "#006B3F"});
             star(c, w / 2, h / 2, h * 0.15, "#000000");
         }},
        {"burkina faso", [](cairo_t* c, double w, double h) {
             hbands(c, w, h, {"#EF2B2D", "#009E49"});
             star(c, w / 2, h / 2, h * 0.15, "#FCD116");
         }},
        {"cape verde", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#003893");
             // Three touching stripes fill 0.5 h to 0.74 h. The ring of stars further down is
             // centred at 0.62 h, the middle of the red stripe.
             rect(c, 0, h * 0.5, w, h * 0.08, "#FFFFFF");
             rect(c, 0, h * 0.58, w, h * 0.08, "#CF2027");
             rect(c, 0, h * 0.66, w, h * 0.08, "#FFFFFF");
             for (int i = 0; i < 10; ++i) {
                 const double a = i * 2 * M_PI / 10;
                 star(c, w * 0.38 + std::cos(a) * h * 0.22, h * 0.62 + std::sin(a) * h * 0.22, h * 0.04, "#F7D116");
             }
         }},
        {"dr congo", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#007FFF");
             setColor(c, hex("#F7D618"));
             // A wide yellow stroke followed by a narrower red one on the same diagonal leaves a
             // yellow edge of 0.06 h on each side. The line has to be laid out twice because
             // cairo_stroke clears the path.
             cairo_set_line_width(c, h * 0.3);
             cairo_move_to(c, 0, h);
             cairo_line_to(c, w, 0);
             cairo_stroke(c);
             setColor(c, hex("#CE1021"));
             cairo_set_line_width(c, h * 0.18);
             cairo_move_to(c, 0, h);
             cairo_line_to(c, w, 0);
             cairo_stroke(c);
             star(c, w * 0.15, h * 0.22, h * 0.14, "#F7D618");
         }},
        {"south africa", [](cairo_t* c, double w, double h) {
             hbands(c, w, h, {"#E03C31", "#001489"});
             setColor(c, hex("#FFFFFF"));
             // The Y shape needs two subpaths: the bent line from corner to corner and the bar
             // from the bend to the right edge. The white stroke is 0.34 h wide and the green one
             // over it 0.2 h, which leaves a white border of 0.07 h.
             cairo_set_line_width(c, h * 0.34);
             cairo_move_to(c, 0, 0);
             cairo_line_to(c, w * 0.4, h / 2);
             cairo_line_to(c, 0, h);
             cairo_move_to(c, w * 0.4, h / 2);
             cairo_line_to(c, w, h / 2);
             cairo_stroke(c);
             setColor(c, hex("#007749"));
             cairo_set_line_width(c, h * 0.2);
             cairo_move_to(c, 0, 0);
             cairo_line_to(c, w * 0.4, h / 2);
             cairo_line_to(c, 0, h);
             cairo_move_to(c, w * 0.4, h / 2);
             cairo_line_to(c, w, h / 2);
             cairo_stroke(c);
             // The triangles come last because they overlap the inner side of the two slanting
             // arms. The black one is shallower than the gold one, so a gold strip remains along
             // its edges.
             triangleHoist(c, w, h, w * 0.3, "#FFB612");
             triangleHoist(c, w, h, w * 0.24, "#000000");
         }},
        {"japan", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#FFFFFF");
             disc(c, w / 2, h / 2, h * 0.3, "#BC002D");
         }},
        {"south korea", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#FFFFFF");
             disc(c, w / 2, h / 2, h * 0.25, "#0047A0");
             setColor(c, hex("#CD2E3A"));
             // With y growing downwards, the angles from 180 to 360 degrees are the upper half, so
             // this turns the top of the blue disc red. The fill closes the half circle by itself.
             cairo_arc(c, w / 2, h / 2, h * 0.25, M_PI, 2 * M_PI);
             cairo_fill(c);
             // Two discs of half the radius, centred halfway out on either side, turn the straight
             // border into an S: red dips into the lower half on the left, blue rises into the
             // upper half on the right.
             disc(c, w / 2 - h * 0.125, h / 2, h * 0.125, "#CD2E3A");
             disc(c, w / 2 + h * 0.125, h / 2, h * 0.125, "#0047A0");
             for (double fx : {0.18, 0.82})
                 for (double fy : {0.22, 0.78})
                     rect(c, w * fx - h * 0.07, h * fy - h * 0.07, h * 0.14, h * 0.14, "#000000");
         }},
        {"china", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#EE1C25");
             star(c, w * 0.17, h * 0.27, h * 0.15, "#FFFF00");
             star(c, w * 0.33, h * 0.1, h * 0.05, "#FFFF00");
             star(c, w * 0.4, h * 0.2, h * 0.05, "#FFFF00");
             star(c, w * 0.4, h * 0.35, h * 0.05, "#FFFF00");
             star(c, w * 0.33, h * 0.45, h * 0.05, "#FFFF00");
         }},
        {"australia", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#012169");
             unionCanton(c, w / 2, h / 2);
             // This largest star stands alone below the canton, which ends at 0.5 h; the other
             // five belong to the right half.
             star(c, w * 0.25, h * 0.75, h * 0.12, "#FFFFFF");
             star(c, w * 0.75, h * 0.2, h * 0.06, "#FFFFFF");
             star(c, w * 0.65, h * 0.45, h * 0.06, "#FFFFFF");
             star(c, w * 0.85, h * 0.42, h * 0.06, "#FFFFFF");
             star(c, w * 0.75, h * 0.8, h * 0.07, "#FFFFFF");
         }},
        {"new zealand", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#012169");
             unionCanton(c, w / 2, h / 2);
             // Only the first point names std::pair. The element type of the list is deduced from
             // it, and the bare braces that follow are converted to that type.
             for (auto [fx, fy] : {std::pair{0.75, 0.22}, {0.65, 0.48}, {0.86, 0.44}, {0.75, 0.8}}) {
                 // The white star is drawn first and slightly larger, so it shows as a rim around
                 // the red one.
                 star(c, w * fx, h * fy, h * 0.08, "#FFFFFF");
                 star(c, w * fx, h * fy, h * 0.055, "#C8102E");
             }
         }},
        {"usa", [](cairo_t* c, double w, double h) {
             // Even stripes are red, so both the first and the thirteenth are red. The canton
             // covers exactly the first seven of them.
             for (int i = 0; i < 13; ++i)
                 rect(c, 0, h * i / 13.0, w, h / 13.0 + 0.5, i % 2 ? "#FFFFFF" : "#B22234");
             rect(c, 0, 0, w * 0.42, h * 7 / 13.0, "#3C3B6E");
             // A simplified field of 4 rows by 5 stars. The centres run from 0.05 w to 0.37 w and
             // from 0.07 h to 0.46 h, which keeps them inside the canton of 0.42 w by 7/13 h.
             for (int r = 0; r < 4; ++r)
                 for (int k = 0; k < 5; ++k)
                     star(c, w * (0.05 + k * 0.08), h * (0.07 + r * 0.13), h * 0.035, "#FFFFFF");
         }},
        {"united states", [](cairo_t* c, double w, double h) { flagTable().at("usa")(c, w, h); }},
        {"canada", [](cairo_t* c, double w, double h) {
             // White is listed twice to get a middle band as wide as both red ones together.
             vbands(c, w, h, {"#D80621", "#FFFFFF", "#FFFFFF", "#D80621"});
             star(c, w / 2, h * 0.48, h * 0.26, "#D80621");
             rect(c, w / 2 - h * 0.02, h * 0.55, h * 0.04, h * 0.22, "#D80621");
         }},
        {"mexico", [](cairo_t* c, double w, double h) {
             vbands(c, w, h, {"#006847", "#FFFFFF", "#CE1126"});
             disc(c, w / 2, h / 2, h * 0.13, "#8C5A2B");
             setColor(c, hex("#006847"));
             // Angles grow clockwise on screen because y points down, so 27 to 153 degrees is the
             // arc below the disc.
             cairo_arc(c, w / 2, h / 2, h * 0.17, M_PI * 0.15, M_PI * 0.85);
             cairo_set_line_width(c, h * 0.03);
             cairo_stroke(c);
         }},
        {"brazil", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#009C3B");
             setColor(c, hex("#FFDF00"));
             cairo_move_to(c, w * 0.08, h / 2);
             cairo_line_to(c, w / 2, h * 0.1);
             cairo_line_to(c, w * 0.92, h / 2);
             cairo_line_to(c, w / 2, h * 0.9);
             cairo_close_path(c);
             cairo_fill(c);
             disc(c, w / 2, h / 2, h * 0.23, "#002776");
             setColor(c, hex("#FFFFFF"));
             cairo_set_line_width(c, h * 0.04);
             cairo_arc(c, w / 2 + h * 0.05, h * 0.9, h * 0.48, M_PI * 1.3, M_PI * 1.75);
             cairo_stroke(c);
         }},
        {"argentina", [](cairo_t* c, double w, double h) {
             hbands(c, w, h, {"#74ACDF", "#FFFFFF", "#74ACDF"});
             disc(c, w / 2, h / 2, h * 0.1, "#F6B40E");
         }},
        {"uruguay", [](cairo_t* c, double w, double h) {
             for (int i = 0; i < 9; ++i)
                 rect(c, 0, h * i / 9.0, w, h / 9.0 + 0.5, i % 2 ? "#0038A8" : "#FFFFFF");
             rect(c, 0, 0, w * 0.38, h * 5 / 9.0, "#FFFFFF");
             setColor(c, hex("#FCD116"));
             // Sixteen points with an inner radius more than half the outer one read as a sun
             // rather than a star.
             starPath(c, w * 0.19, h * 0.27, h * 0.18, h * 0.1, 16);
             cairo_fill(c);
         }},
        {"paraguay", [](cairo_t* c, double w, double h) {
             hbands(c, w, h, {"#D52B1E", "#FFFFFF", "#0038A8"});
             disc(c, w / 2, h / 2, h * 0.12, "#FCD116");
             // The smaller white disc turns the yellow one into a ring 0.04 h wide, and works
             // because the band behind it is white as well.
             disc(c, w / 2, h / 2, h * 0.08, "#FFFFFF");
         }},
        {"chile", [](cairo_t* c, double w, double h) {
             hbands(c, w, h, {"#FFFFFF", "#D52B1E"});
             rect(c, 0, 0, w / 3, h / 2, "#0039A6");
             star(c, w / 6, h / 4, h * 0.12, "#FFFFFF");
         }},
        {"costa rica", [](cairo_t* c, double w, double h) {
             // Listing red twice makes the middle band double: the ratio is 1:1:2:1:1.
             hbands(c, w, h, {"#002B7F", "#FFFFFF", "#CE1126", "#CE1126", "#FFFFFF", "#002B7F"});
         }},
        {"honduras", [](cairo_t* c, double w, double h) {
             hbands(c, w, h, {"#0073CF", "#FFFFFF", "#0073CF"});
             for (auto [fx, fy] : {std::pair{0.5, 0.5}, {0.38, 0.42}, {0.38, 0.58}, {0.62, 0.42}, {0.62, 0.58}})
                 star(c, w * fx, h * fy, h * 0.05, "#0073CF");
         }},
        {"panama", [](cairo_t* c, double w, double h) {
             rect(c, 0, 0, w / 2, h / 2, "#FFFFFF");
             rect(c, w / 2, 0, w / 2, h / 2, "#DA121A");
             rect(c, 0, h / 2, w / 2, h / 2, "#072357");
             rect(c, w / 2, h / 2, w / 2, h / 2, "#FFFFFF");
             star(c, w / 4, h / 4, h * 0.12, "#072357");
             star(c, w * 0.75, h * 0.75, h * 0.12, "#DA121A");
         }},
        {"jamaica", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#009B3A");
             setColor(c, hex("#000000"));
             // Two triangles, left and right, in one path; the fill closes each of them. The
             // yellow diagonals are drawn afterwards and cover the border between black and green.
             cairo_move_to(c, 0, 0);
             cairo_line_to(c, w / 2, h / 2);
             cairo_line_to(c, 0, h);
             cairo_move_to(c, w, 0);
             cairo_line_to(c, w / 2, h / 2);
             cairo_line_to(c, w, h);
             cairo_fill(c);
             saltire(c, w, h, "#FED100", h * 0.16);
         }},
        {"saudi arabia", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#006C35");
             rect(c, w * 0.22, h * 0.62, w * 0.56, h * 0.05, "#FFFFFF");
             rect(c, w * 0.22, h * 0.35, w * 0.56, h * 0.12, "#FFFFFF");
         }},
        {"qatar", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#8A1538");
             setColor(c, hex("#FFFFFF"));
             cairo_move_to(c, 0, 0);
             cairo_line_to(c, w * 0.3, 0);
             // Each pass adds one tooth: out to 0.4 w at the middle of its ninth, then back to 0.3
             // w at its end. The ninth pass ends at the bottom edge, from where the path returns
             // along the left side.
             for (int i = 0; i < 9; ++i) {
                 cairo_line_to(c, w * 0.4, h * (i + 0.5) / 9);
                 cairo_line_to(c, w * 0.3, h * (i + 1) / 9);
             }
             cairo_line_to(c, 0, h);
             cairo_close_path(c);
             cairo_fill(c);
         }},
        {"iran", [](cairo_t* c, double w, double h) {
             hbands(c, w, h, {"#239F40", "#FFFFFF", "#DA0000"});
             disc(c, w / 2, h / 2, h * 0.1, "#DA0000");
         }},
        {"israel", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#FFFFFF");
             rect(c, 0, h * 0.1, w, h * 0.15, "#0038B8");
             rect(c, 0, h * 0.75, w, h * 0.15, "#0038B8");
             setColor(c, hex("#0038B8"));
             cairo_set_line_width(c, h * 0.035);
             // Draws two outlined triangles around the same centre, the second turned by 180
             // degrees, which together make the six-pointed star.
             for (int k = 0; k < 2; ++k) {
                 const double rot = k * M_PI;
                 for (int i = 0; i < 3; ++i) {
                     const double a = rot - M_PI / 2 + i * 2 * M_PI / 3;
                     const double px = w / 2 + h * 0.17 * std::cos(a), py = h / 2 + h * 0.17 * std::sin(a);
                     if (i == 0)
                         cairo_move_to(c, px, py);
                     else
                         cairo_line_to(c, px, py);
                 }
                 cairo_close_path(c);
                 cairo_stroke(c);
             }
         }},
        {"cyprus", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#FFFFFF");
             setColor(c, hex("#D57800"));
             cairo_save(c);
             cairo_translate(c, w / 2, h * 0.45);
             // The scale turns a unit circle into an ellipse with half axes of 0.28 w and 0.16 h.
             // The path is not part of what cairo_restore resets, so the ellipse survives and is
             // filled in the normal coordinates.
             cairo_scale(c, w * 0.28, h * 0.16);
             cairo_arc(c, 0, 0, 1, 0, 2 * M_PI);
             cairo_restore(c);
             cairo_fill(c);
         }},
        {"malta", [](cairo_t* c, double w, double h) {
             vbands(c, w, h, {"#FFFFFF", "#CF142B"});
             rect(c, w * 0.08, h * 0.1, h * 0.2, h * 0.2, "#A0A0A0");
         }},
        {"belarus", [](cairo_t* c, double w, double h) {
             // The white strip at the left is painted last so that it runs over both bands.
             rect(c, 0, 0, w, h * 2 / 3, "#C8313E");
             rect(c, 0, h * 2 / 3, w, h / 3, "#4AA657");
             rect(c, 0, 0, w * 0.12, h, "#FFFFFF");
         }},
        {"kazakhstan", [](cairo_t* c, double w, double h) {
             fillAll(c, w, h, "#00AFCA");
             disc(c, w / 2, h * 0.45, h * 0.18, "#FEC50C");
         }},
        {"india", [](cairo_t* c, double w, double h) {
             hbands(c, w, h, {"#FF9933", "#FFFFFF", "#138808"});
             setColor(c, hex("#000080"));
             cairo_arc(c, w / 2, h / 2, h * 0.12, 0, 2 * M_PI);
             cairo_set_line_width(c, h * 0.025);
             cairo_stroke(c);
         }},
        {"neutral", [](cairo_t* c, double w, double h) {
             // Not a country: drawFlag falls back to this picture for nation id 1. cairo_paint
             // fills everything the clip allows, so the drawing depends on the clip that drawFlag
             // has set.
             setVerticalGradient(c, 0, h, hex("#1E4C8F"), hex("#0B1E3F"));
             cairo_paint(c);
             drawBall(c, w / 2, h / 2, h * 0.3);
         }},
    };
    return table;
}

// Makes the lookup key for flagTable: lower case first, then the alias list, so "Korea Republic"
// becomes "korea republic" and then "south korea". A name without an alias is returned in lower
// case.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Other common names of the same countries.
    static const std::map<std::string, std::string> aliases = {
        {"china pr", "china"},           {"korea republic", "south korea"}, {"korea", "south korea"},
        {"republic of korea", "south korea"}, {"ireland republic", "ireland"}, {"eire", "ireland"},
        {"united states of america", "usa"}, {"us", "usa"},               {"czechia", "czech republic"},
        {"turkiye", "turkey"},           {"holland", "netherlands"},      {"cote d'ivoire", "ivory coast"},
        {"bosnia", "bosnia and herzegovina"}, {"macedonia", "north macedonia"}, {"congo dr", "dr congo"},
        {"cabo verde", "cape verde"},    {"ir iran", "iran"},
    };
    // The aliases are looked up once and not followed further, so each right-hand side must itself
    // be a key of flagTable; an alias that points to another alias would end up as an invented
    // flag.
    auto it = aliases.find(s);
    return it == aliases.end() ? s : it->second;
}

// A plain flag of its own for a name we have no drawing for.
void inventedFlag(cairo_t* cr, double w, double h, const std::string& key, std::uint64_t seed)
{
    static const char* palette[] = {"#C8102E", "#FFFFFF", "#0038A8", "#009B3A", "#FCD116", "#000000", "#F77F00",
                                    "#74ACDF", "#8A1538", "#006C35"};
    // The dice are seeded from the key and the build's seed, so the result does not depend on
    // which flags were drawn before. The order of the range calls is part of the design: adding or
    // moving one changes the invented flags. The bound 10 is the palette's length and must follow
    // it.
    Dice d(hashOf(key, seed));
    const char* a = palette[d.range(0, 10)];
    const char* b = palette[d.range(0, 10)];
    const char* c = palette[d.range(0, 10)];
    // The pointers all point into the palette, so comparing them compares entries. Equal
    // neighbours are pulled apart: b turns white, or blue if a is white already. Only neighbours
    // matter, so c may still equal a and give a flag such as red, white, red.
    if (b == a)
        b = a == palette[1] ? palette[2] : palette[1];
    if (c == b)
        c = b == palette[0] ? palette[3] : palette[0];
    // Four layouts: upright bands, level bands, two bands with a triangle at the left, or a single
    // colour. The third colour is used by the first three only.
    switch (d.range(0, 4)) {
    case 0: vbands(cr, w, h, {a, b, c}); break;
    case 1: hbands(cr, w, h, {a, b, c}); break;
    case 2: hbands(cr, w, h, {a, b}); triangleHoist(cr, w, h, w * 0.4, c); break;
    default: fillAll(cr, w, h, a); break;
    }
    // In the layouts with three bands the star sits on the middle one, b, so it changes from white
    // to yellow when b is white.
    star(cr, w * 0.5, h * 0.5, h * 0.18, b == palette[1] ? palette[4] : palette[1]);
}

} // namespace

// Paints in layers: shadow, the flag itself inside a rounded clip, gloss, then a dark outline. The
// flag comes from flagTable if the name is known there and otherwise from inventedFlag, so a
// picture is returned for every nation.
std::unique_ptr<Canvas> drawFlag(const NamedRow& nation, std::uint64_t seed)
{
    const int W = 150, H = 100;
    auto canvas = std::make_unique<Canvas>(W, H);
    cairo_t* cr = canvas->cr();
    // The margin leaves a flag of 142 by 92. It also makes room for the shadow, which is moved
    // down by 2 and ends at 98 of the 100 rows.
    const double m = 4, fw = W - 2 * m, fh = H - 2 * m;
    // Shadow, then the flag clipped to a softly rounded rectangle.
    roundedRect(cr, m, m + 2, fw, fh, 9);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_fill(cr);
    cairo_save(cr);
    roundedRect(cr, m, m, fw, fh, 9);
    cairo_clip(cr);
    // The clip is set in canvas coordinates before the origin moves to the flag's corner. From
    // here to the restore 0,0 is the flag's top left, which is what the functions in flagTable
    // expect.
    cairo_translate(cr, m, m);
    const std::string key = lower(nation.name);
    const auto& table = flagTable();
    auto it = table.find(key);
    // The neutral picture is only a fallback: nation 1 still gets a real flag if its name is in
    // the table.
    if (nation.id == "1" && it == table.end())
        it = table.find("neutral");
    // Unknown names go to inventedFlag with the nation id added to the key, so two unknown nations
    // with the same name are still seeded differently.
    if (it != table.end())
        it->second(cr, fw, fh);
    else
        inventedFlag(cr, fw, fh, key + "#" + nation.id, seed);
    // Cloth gloss: light at the top, shade at the bottom.
    setVerticalGradient(cr, 0, fh, {1, 1, 1}, {0, 0, 0}, 0.0);
    // The gloss runs from corner to corner: white fades out at 45% of the way and black builds up
    // from there. It is painted under the same clip, so the shadow and the margin stay as they
    // are.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, fw, fh);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.25);
    cairo_pattern_add_color_stop_rgba(p, 0.45, 1, 1, 1, 0.0);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0.22);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    // Drops the clip and the shifted origin together, which is why the outline below adds m again.
    cairo_restore(cr);
    // The inset of 0.75 is half the line width, so the stroke's outer edge lies on the flag's edge
    // and does not widen it.
    roundedRect(cr, m + 0.75, m + 0.75, fw - 1.5, fh - 1.5, 8.5);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    return canvas;
}

// ---------------------------------------------------------------- badges

std::pair<Rgb, Rgb> clubColours(const std::string& clubId, std::uint64_t seed)
{
    // Kit colours as real clubs use them: strong primaries, with white, black,
    // gold or a second strong colour as trim.
    static const char* primaries[] = {"#C8102E", "#0033A0", "#1B8F3A", "#6CABDD", "#7A263A", "#FDB913", "#000000",
                                      "#F26522", "#5B2A86", "#00A3AD", "#E4002B", "#132257", "#FFFFFF", "#A50044",
                                      "#006A4E", "#EE2737"};
    // White fills two of the seven places, which gives it more weight than any other trim colour.
    static const char* trims[] = {"#FFFFFF", "#FFFFFF", "#000000", "#FDB913", "#0B1E3F", "#C8102E", "#6CABDD"};
    // The prefix keeps this draw apart from the "badge#" one for the same club id, so colours and
    // badge shape are seeded separately. The bounds 16 and 7 below are the lengths of the two
    // lists.
    Dice d(hashOf("club#" + clubId, seed));
    const Rgb a = hex(primaries[d.range(0, 16)]);
    Rgb b = hex(trims[d.range(0, 7)]);
    // Two colours of similar brightness would make the pattern hard to see, so the trim is
    // replaced by navy on a bright primary and by white on a dark one. White with white, for
    // example, becomes white with navy.
    if (std::abs(luma(a) - luma(b)) < 0.25)
        b = luma(a) > 0.5 ? hex("#0B1E3F") : hex("#FFFFFF");
    return {a, b};
}

// Builds the badge from the outside in, using one outline at growing insets: shadow, gold edge,
// trim ring, then the patterned field, with the initials and a star on top. Colours come from
// clubColours, shape and pattern from a second set of dice, and all of them depend only on the
// club id and the seed.
std::unique_ptr<Canvas> drawClubBadge(const ClubRow& club, std::uint64_t seed)
{
    const int W = 160, H = 190;
    auto canvas = std::make_unique<Canvas>(W, H);
    cairo_t* cr = canvas->cr();
    auto [primary, secondary] = clubColours(club.id, seed);
    Dice d(hashOf("badge#" + club.id, seed));
    // Shape is drawn before pattern, and swapping the two lines would change the existing badges.
    // Shape 0 is the shield, 1 the circle and 2 a flat-topped crest with a point at the bottom.
    const int shape = d.range(0, 3);
    const int pattern = d.range(0, 6);
    const double x = 12, y = 14, w = W - 24, h = H - 26;

    // Leaves a path on the context and paints nothing; the caller fills it or clips to it. Because
    // fills and clips consume the path, it is called anew for each layer, with the inset shrinking
    // the shape on every side.
    auto outline = [&](double inset) {
        const double xi = x + inset, yi = y + inset, wi = w - 2 * inset, hi = h - 2 * inset;
        if (shape == 0) {
            badgeShieldPath(cr, xi, yi, wi, hi);
        } else if (shape == 1) {
            cairo_new_sub_path(cr);
            // The box is taller than it is wide, 136 by 164, so the smaller side sets the radius.
            // The circle is 68 in radius at inset 0 and centred in the box.
            cairo_arc(cr, xi + wi / 2, yi + hi / 2, std::min(wi, hi) / 2, 0, 2 * M_PI);
        } else {
            cairo_new_sub_path(cr);
            const double r = wi * 0.18;
            cairo_move_to(cr, xi + r, yi);
            cairo_line_to(cr, xi + wi - r, yi);
            // Rounds the top right corner, and the other arc the top left. The sides then run
            // straight down to 62% of the height, where they turn in to meet at the bottom centre.
            cairo_arc(cr, xi + wi - r, yi + r, r, -M_PI / 2, 0);
            cairo_line_to(cr, xi + wi, yi + hi * 0.62);
            cairo_line_to(cr, xi + wi / 2, yi + hi);
            cairo_line_to(cr, xi, yi + hi * 0.62);
            cairo_line_to(cr, xi, yi + r);
            cairo_arc(cr, xi + r, yi + r, r, M_PI, 3 * M_PI / 2);
            cairo_close_path(cr);
        }
    };

    // Drop shadow and the outer ring in the trim colour with a gold edge.
    fillDropShadow(cr, 4, 0.4, [&] { outline(0); });
    outline(0);
    setVerticalGradient(cr, y, y + h, hex("#FFE88A"), hex("#B88A1E"));
    cairo_fill(cr);
    // With insets of 0, 5 and 11 the gold edge is 5 units wide and the trim ring 6, each layer
    // covering the middle of the one before.
    outline(5);
    setColor(cr, secondary);
    cairo_fill(cr);

    cairo_save(cr);
    // Everything up to the restore is confined to the inner field. This is why the patterns can
    // use rectangles and strokes that run well past the badge.
    outline(11);
    cairo_clip(cr);
    setColor(cr, primary);
    cairo_paint(cr);
    setColor(cr, secondary);
    switch (pattern) {
    case 0: // vertical stripes
        // Stripes start at 0.5, 2.5, 4.5 and 6.5 sevenths of the width, each one seventh wide. The
        // last would end at 7.5 sevenths and is cut by the clip.
        for (int i = 0; i < 7; i += 2)
            cairo_rectangle(cr, x + w * (i + 0.5) / 7.0, 0, w / 7.0, H);
        cairo_fill(cr);
        break;
    case 1: // halves
        cairo_rectangle(cr, W / 2.0, 0, W, H);
        cairo_fill(cr);
        break;
    case 2: // sash
        cairo_set_line_width(cr, w * 0.28);
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, W, H);
        cairo_stroke(cr);
        break;
    case 3: // chevron
        cairo_set_line_width(cr, h * 0.14);
        // The line goes down to the middle and up again, so the chevron points downwards.
        cairo_move_to(cr, x, y + h * 0.35);
        cairo_line_to(cr, W / 2.0, y + h * 0.62);
        cairo_line_to(cr, x + w, y + h * 0.35);
        cairo_stroke(cr);
        break;
    case 4: // hoops
        // Hoops start at 0.5, 2.5 and 4.5 sixths of the height, which leaves half a sixth of the
        // primary colour above the first and below the last.
        for (int i = 0; i < 6; i += 2)
            cairo_rectangle(cr, 0, y + h * (i + 0.5) / 6.0, W, h / 6.0);
        cairo_fill(cr);
        break;
    default: // plain with a top band
        // The rectangle starts at the canvas edge, so y is added to its height to make the band
        // end 30% down the badge.
        cairo_rectangle(cr, 0, 0, W, y + h * 0.3);
        cairo_fill(cr);
        break;
    }
    // Gloss.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.3);
    cairo_pattern_add_color_stop_rgba(p, 0.5, 1, 1, 1, 0.0);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0.25);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);

    // Initials on a dark plate so they read on any pattern.
    const std::string letters = initialsOf(club.name.empty() ? club.id : club.name, 3);
    // The shields narrow towards the bottom, so their plate sits a little above the middle; the
    // circle is symmetric and takes the exact middle.
    const double ty = y + h * (shape == 1 ? 0.5 : 0.46);
    roundedRect(cr, x + w * 0.14, ty - h * 0.15, w * 0.72, h * 0.3, 10);
    cairo_set_source_rgba(cr, 0.02, 0.05, 0.12, 0.72);
    cairo_fill(cr);
    // Three letters start from a smaller font than one or two. The fitting width of 0.64 w is less
    // than the plate's 0.72 w, which keeps a margin at both ends.
    setFont(cr, Font::Display, letters.size() > 2 ? 50 : 60);
    setColor(cr, hex("#FFFFFF"));
    drawTextFit(cr, letters, W / 2.0, ty + 1, Align::Centre, w * 0.64);
    // A star over the plate for flair.
    starPath(cr, W / 2.0, y + h * (shape == 1 ? 0.16 : 0.14), 9, 3.6, 5);
    setColor(cr, hex("#FFDB57"));
    cairo_fill(cr);
    return canvas;
}

// Paints concentric discs from large to small, so each leaves only a ring of the one before it:
// gold from radius 72 to 66, the league's colour from 66 to 50, and a dark centre. Stars, ball and
// initials go on top. Only the ring colour is drawn by dice, from the league id and the seed.
std::unique_ptr<Canvas> drawLeagueLogo(const NamedRow& league, std::uint64_t seed)
{
    const int S = 160;
    auto canvas = std::make_unique<Canvas>(S, S);
    cairo_t* cr = canvas->cr();
    static const char* rings[] = {"#3D7BFF", "#E4002B", "#1B8F3A", "#7F3FBF", "#F26522", "#00A3AD", "#C99A2E",
                                  "#132257"};
    Dice d(hashOf("league#" + league.id, seed));
    // The bound 8 is the number of ring colours and has to change with the list.
    const Rgb ring = hex(rings[d.range(0, 8)]);
    const double c = S / 2.0, r = S / 2.0 - 8;
    cairo_arc(cr, c, c + 3, r, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
    cairo_fill(cr);
    cairo_arc(cr, c, c, r, 0, 2 * M_PI);
    // All three gradients span the full disc from c - r to c + r, so the shading of the rings and
    // the centre lines up even though the discs differ in size.
    setVerticalGradient(cr, c - r, c + r, hex("#FFE88A"), hex("#B88A1E"));
    cairo_fill(cr);
    cairo_arc(cr, c, c, r - 6, 0, 2 * M_PI);
    setVerticalGradient(cr, c - r, c + r, lighten(ring, 0.15), darken(ring, 0.45));
    cairo_fill(cr);
    cairo_arc(cr, c, c, r - 22, 0, 2 * M_PI);
    setVerticalGradient(cr, c - r, c + r, hex("#13305C"), hex("#050D1E"));
    cairo_fill(cr);
    // Stars around the top of the ring.
    for (int i = 0; i < 5; ++i) {
        // Five stars 0.32 radians apart, two on each side of the top one. Their distance r - 14 is
        // the middle of the coloured ring, and a radius of 6 fits into the 8 units on either side.
        const double a = -M_PI / 2 + (i - 2) * 0.32;
        starPath(cr, c + (r - 14) * std::cos(a), c + (r - 14) * std::sin(a), 6, 2.4, 5);
        setColor(cr, hex("#FFFFFF"));
        cairo_fill(cr);
    }
    // The ball is centred about 30 below the middle and reaches about 43 with its radius of 13, so
    // it stays inside the dark centre of radius 50.
    drawBall(cr, c, c + r * 0.42, 13);
    const std::string letters = initialsOf(league.name.empty() ? league.id : league.name, 3);
    setFont(cr, Font::Display, 52);
    setColor(cr, hex("#FFDB57"));
    // The letters are placed 6 above the middle to make room for the ball. The width limit of 1.2
    // r is about 86, less than the dark centre's 100 across.
    drawTextFit(cr, letters, c, c - 6, Align::Centre, r * 1.2);
    return canvas;
}

} // namespace tavrin::art
