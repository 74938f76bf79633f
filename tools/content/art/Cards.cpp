// Card backgrounds: one shield-shaped card per quality, full (640 x 900) and
// small (300 x 420). The game draws rating, position, name, attributes, flag,
// badge and face on top, so the card leaves calm areas where those sit and
// puts its ornament around them.
#include "Draw.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tavrin::art {

namespace {

// The haystack is copied and lowercased, but the needle is compared as it stands, so callers must
// pass it in lower case. The cast through unsigned char matters because std::tolower is undefined
// for negative values, which a plain char can hold in non-ASCII names.
bool contains(std::string haystack, const char* needle)
{
    std::transform(haystack.begin(), haystack.end(), haystack.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return haystack.find(needle) != std::string::npos;
}

struct MetalColours {
    Rgb light, dark;
};
// Silver and Bronze return their own pair; Gold and None share the gold pair after the switch. A
// style without a metal therefore still gets usable colours.
MetalColours metalColours(CardStyle::Metal metal)
{
    switch (metal) {
    case CardStyle::Metal::Silver:
        return {hex("#E6E9EE"), hex("#8E96A3")};
    case CardStyle::Metal::Bronze:
        return {hex("#D79A5B"), hex("#7A4A1E")};
    case CardStyle::Metal::Gold:
    case CardStyle::Metal::None:
        break;
    }
    return {hex("#F4D27A"), hex("#B88A1E")};
}

// Derives all six colours from the metal alone, so s.metal must be settled before the call. The
// rim spreads the pair apart, lighter than light and darker than dark, so that it stands out from
// a body made of the plain pair.
void setMetalStyle(CardStyle& s)
{
    const auto m = metalColours(s.metal);
    s.top = m.light;
    s.bottom = m.dark;
    s.rimLight = lighten(m.light, 0.35);
    s.rimDark = darken(m.dark, 0.25);
    s.trim = darken(m.dark, 0.35);
    s.band = darken(m.dark, 0.15);
}

} // namespace

// Works in three steps: choose the metal, choose the kind, then colour by kind on top of the
// metal's defaults. The same row gives the same style on each run, because even the free hue of
// Other comes from a hash of the row's texts.
CardStyle cardStyleFor(const QualityRow& q)
{
    CardStyle s;
    const std::string& code = q.id;
    // Name and code together form the hash text for Other, so two qualities that share a name but
    // differ in code are hashed from different texts.
    const std::string text = q.name + " " + code;
    // Metal from the name first, then from the code's first letter.
    if (contains(q.name, "silver") || (!code.empty() && code[0] == 's' && code != "ts"))
        s.metal = CardStyle::Metal::Silver;
    else if (contains(q.name, "bronze") || (!code.empty() && code[0] == 'b'))
        s.metal = CardStyle::Metal::Bronze;
    // The space stands in for codes shorter than two characters and matches none of the letter
    // tests below, so such codes are judged by name and sortQuality.
    const char second = code.size() > 1 ? code[1] : ' ';

    // The first match wins, so the specific looks come before the letter tests. Code "ic" has 'c'
    // as its second letter and would end as Common if the Icon test ran later. A code such as "gi"
    // passes the first four tests, unless name or sortQuality matches one, and becomes InForm
    // through its 'i'.
    if (q.sortQuality == "-1" || contains(q.name, "reward"))
        s.kind = CardStyle::Kind::Reward;
    else if (code == "ic" || code == "im" || contains(q.name, "icon") || contains(q.name, "legend"))
        s.kind = CardStyle::Kind::Icon;
    else if (code == "ty" || contains(q.name, "year"))
        s.kind = CardStyle::Kind::Year;
    else if (code == "ts" || contains(q.name, "season"))
        s.kind = CardStyle::Kind::Season;
    else if (contains(q.name, "form") || contains(q.name, "week") || second == 'i')
        s.kind = CardStyle::Kind::InForm;
    else if (contains(q.name, "common") || second == 'c' || q.sortQuality == "1")
        s.kind = CardStyle::Kind::Common;
    else if (contains(q.name, "rare") || second == 'r' || q.sortQuality == "2")
        s.kind = CardStyle::Kind::Rare;
    else
        s.kind = CardStyle::Kind::Other;

    // Must run before the switch: Common and Rare adjust just one colour and keep the other five
    // from here, while the remaining kinds overwrite all six.
    setMetalStyle(s);
    switch (s.kind) {
    case CardStyle::Kind::Common:
        s.top = mix(s.top, s.bottom, 0.15);
        break;
    case CardStyle::Kind::Rare:
        s.rimLight = lighten(s.rimLight, 0.5);
        break;
    case CardStyle::Kind::InForm: {
        // An in-form card keeps its metal only in rim and trim. The pair is fetched afresh because
        // s.rimLight and s.trim already hold shifted shades, not the plain metal colours.
        const auto m = metalColours(s.metal);
        s.top = hex("#2A2A2E");
        s.bottom = hex("#050507");
        s.rimLight = lighten(m.light, 0.2);
        s.rimDark = m.dark;
        s.trim = m.light;
        s.band = hex("#000000");
        break;
    }
    case CardStyle::Kind::Icon:
        // Setting the metal here does not recolour anything, since setMetalStyle has already run.
        // It only records the metal in the returned style; the colours are the literals below.
        s.metal = CardStyle::Metal::Gold;
        s.top = hex("#FBF4E2");
        s.bottom = hex("#E2CFA0");
        s.rimLight = hex("#FFF1B8");
        s.rimDark = hex("#B88A1E");
        s.trim = hex("#B88A1E");
        s.band = hex("#C99A2E");
        // Only the two body colours change for "im"; rim, trim and band stay those of the other
        // icon cards.
        if (code == "im") { // the second icon look: warmer, richer
            s.top = hex("#F6E7C1");
            s.bottom = hex("#CFA553");
        }
        break;
    case CardStyle::Kind::Season:
        s.metal = CardStyle::Metal::Silver;
        s.top = hex("#2F5FD0");
        s.bottom = hex("#0E2A78");
        s.rimLight = hex("#F2F5FA");
        s.rimDark = hex("#8E96A3");
        s.trim = hex("#DCE3EE");
        s.band = hex("#0A1F5C");
        break;
    case CardStyle::Kind::Year:
        s.metal = CardStyle::Metal::Gold;
        s.top = hex("#1B2A55");
        s.bottom = hex("#050B1E");
        s.rimLight = hex("#FFE88A");
        s.rimDark = hex("#B88A1E");
        s.trim = hex("#FFDB57");
        s.band = hex("#040916");
        break;
    case CardStyle::Kind::Reward:
        s.metal = CardStyle::Metal::None;
        s.top = hex("#9B5CF0");
        s.bottom = hex("#3A1378");
        s.rimLight = hex("#E7D4FF");
        s.rimDark = hex("#5B2BA6");
        s.trim = hex("#E7D4FF");
        s.band = hex("#2A0C5A");
        break;
    case CardStyle::Kind::Other: {
        // A special of its own: a deep colour from the code with gold trim.
        Dice d(hashOf(text, 7));
        const double hue = d.unit();
        // Standard HSV to RGB with all values in 0..1: i is the sixth of the colour wheel and f
        // the position inside it. For hue 0.5, saturation 0.75 and value 0.75, h * 6 is 3, so i =
        // 3, f = 0, p = 0.1875 and qv = 0.75, which gives (0.1875, 0.75, 0.75), a cyan. The % 6
        // folds a hue of exactly 1 back to the first sixth.
        auto hsv = [](double h, double sat, double v) {
            const double i = std::floor(h * 6), f = h * 6 - i;
            const double p = v * (1 - sat), qv = v * (1 - f * sat), t = v * (1 - (1 - f) * sat);
            switch (static_cast<int>(i) % 6) {
            case 0: return Rgb{v, t, p};
            case 1: return Rgb{qv, v, p};
            case 2: return Rgb{p, v, t};
            case 3: return Rgb{p, qv, v};
            case 4: return Rgb{t, p, v};
            default: return Rgb{v, p, qv};
            }
        };
        // Both ends of the body share one hue and differ in saturation and value, so the gradient
        // deepens without shifting colour.
        s.top = hsv(hue, 0.75, 0.75);
        s.bottom = hsv(hue, 0.85, 0.25);
        s.rimLight = hex("#FFE88A");
        s.rimDark = hex("#B88A1E");
        s.trim = hex("#FFDB57");
        s.band = darken(s.bottom, 0.4);
        break;
    }
    }
    return s;
}

// Needs no quality row. Kind Common means drawCard adds no ornament, second rim or jewel, and uses
// the narrower rim.
CardStyle fallbackCardStyle()
{
    CardStyle s;
    s.metal = CardStyle::Metal::None;
    s.kind = CardStyle::Kind::Common;
    s.top = hex("#4F6B93");
    s.bottom = hex("#1B2C4A");
    s.rimLight = hex("#A9B8D4");
    s.rimDark = hex("#2B3F63");
    s.trim = hex("#A9B8D4");
    s.band = hex("#13233D");
    return s;
}

namespace {

// Draws V-shaped lines across the full width, each dipping by 0.18 of w at the centre. It does not
// limit itself to the card, so the caller's clip has to trim it.
void chevrons(cairo_t* cr, double w, double h, double step, Rgb ink, double alpha)
{
    cairo_save(cr);
    setColor(cr, ink, alpha);
    cairo_set_line_width(cr, step * 0.18);
    // Starting a full width above the top and ending one below covers the whole height despite the
    // dip. All lines are gathered into one path and stroked once, so translucent ink does not
    // build up where strokes touch.
    for (double y = -w; y < h + w; y += step) {
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, w / 2, y + w * 0.18);
        cairo_line_to(cr, w, y);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Each ray is a triangle from the centre whose gradient reaches zero alpha at its far corners, so
// the straight outer edge does not show.
void rays(cairo_t* cr, double cx, double cy, double length, int count, Rgb ink, double alpha)
{
    cairo_save(cr);
    for (int i = 0; i < count; ++i) {
        const double a = 2 * M_PI * i / count;
        // Half the angle of one ray. With 24 rays the spacing is 15 degrees and the half angle
        // 3.375, so each ray is 6.75 degrees wide and the rays cover 45% of the circle.
        const double spread = M_PI / count * 0.45;
        cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, length);
        cairo_pattern_add_color_stop_rgba(p, 0, ink.r, ink.g, ink.b, alpha);
        cairo_pattern_add_color_stop_rgba(p, 1, ink.r, ink.g, ink.b, 0);
        cairo_set_source(cr, p);
        cairo_move_to(cr, cx, cy);
        cairo_line_to(cr, cx + length * std::cos(a - spread), cy + length * std::sin(a - spread));
        cairo_line_to(cr, cx + length * std::cos(a + spread), cy + length * std::sin(a + spread));
        cairo_close_path(cr);
        cairo_fill(cr);
        // Cairo's context holds its own reference to the current source, so dropping ours here is
        // correct and keeps the loop from leaking one pattern per ray.
        cairo_pattern_destroy(p);
    }
    cairo_restore(cr);
}

// Paints the whole clip area, not a disc. Cairo pads a gradient with its last stop, which has zero
// alpha here, so pixels beyond the radius stay unchanged.
void glow(cairo_t* cr, double cx, double cy, double radius, Rgb ink, double alpha)
{
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius);
    cairo_pattern_add_color_stop_rgba(p, 0, ink.r, ink.g, ink.b, alpha);
    cairo_pattern_add_color_stop_rgba(p, 1, ink.r, ink.g, ink.b, 0);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
}

void sparkles(cairo_t* cr, double w, double h, std::uint64_t seed, Rgb ink, int count, double scale)
{
    // Each star takes four draws in a fixed order: x, y, size, alpha. Changing that order or
    // adding a draw rearranges every later star for the same seed. Positions are fractions of w
    // and h, so a small card with 14 stars repeats the relative places of the first 14 of a full
    // card's 26.
    Dice d(seed);
    for (int i = 0; i < count; ++i) {
        const double x = d.between(0.08, 0.92) * w, y = d.between(0.05, 0.9) * h;
        const double r = d.between(2, 6) * scale;
        setColor(cr, ink, d.between(0.25, 0.7));
        starPath(cr, x, y, r * 2.2, r * 0.4, 4);
        cairo_fill(cr);
    }
}

} // namespace

// Paints back to front: shadow, metal rim, then the body and its ornament, shading and plates
// inside a clip, and finally the outlines and accents outside it. Later layers rely on covering
// earlier ones, so the order matters. The caller owns the returned canvas.
std::unique_ptr<Canvas> drawCard(const CardStyle& s, bool full)
{
    const int W = full ? 640 : 300, H = full ? 900 : 420;
    auto canvas = std::make_unique<Canvas>(W, H);
    cairo_t* cr = canvas->cr();
    // Lengths in pixels are written for the 640-wide card and multiplied by u, which is 1 for full
    // and 0.46875 for small.
    const double u = W / 640.0; // unit scale
    const double m = 6 * u;     // outer margin for the drop shadow

    // Soft shadow under the card.
    cairo_save(cr);
    // Four nested translucent shapes, largest first, fake a blur. Where all overlap, the alpha is
    // 1 - 0.94^4, about 0.22, and it thins outwards. On a full card the largest starts at y = 12
    // and is 888 high, so it ends exactly at the surface's bottom edge, 900.
    for (int i = 4; i >= 1; --i) {
        cardShieldPath(cr, m - i * u, m + i * 1.5 * u, W - 2 * m + 2 * i * u, H - 2 * m);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.06);
        cairo_fill(cr);
    }
    cairo_restore(cr);

    // The extra 4 * u off the height leaves room for the shadow: a full card is 884 high from y =
    // 6 and ends at 890.
    const double x0 = m, y0 = m, w = W - 2 * m, h = H - 2 * m - 4 * u;

    // Outer rim in metal.
    cardShieldPath(cr, x0, y0, w, h);
    {
        cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x0 + w, y0 + h);
        cairo_pattern_add_color_stop_rgb(p, 0.0, s.rimLight.r, s.rimLight.g, s.rimLight.b);
        cairo_pattern_add_color_stop_rgb(p, 0.35, s.rimDark.r, s.rimDark.g, s.rimDark.b);
        cairo_pattern_add_color_stop_rgb(p, 0.55, s.rimLight.r, s.rimLight.g, s.rimLight.b);
        cairo_pattern_add_color_stop_rgb(p, 1.0, s.rimDark.r, s.rimDark.g, s.rimDark.b);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }

    // Body, inset from the rim.
    const bool rich = s.kind != CardStyle::Kind::Common;
    const double rim = (rich ? 14 : 10) * u;
    // On a full rich card the rim is 14, giving a body at (20, 20) of 600 by 851.8. The factor
    // 1.15 leaves 18.2 below the body against 14 above it, so the base point keeps a visible rim.
    const double bx = x0 + rim, by = y0 + rim, bw = w - 2 * rim, bh = h - 2 * rim * 1.15;
    // This clip lasts until the matching restore after the plates. The full-surface paints and
    // oversized rectangles in between depend on it to stay within the body.
    cairo_save(cr);
    cardShieldPath(cr, bx, by, bw, bh);
    cairo_clip(cr);
    {
        cairo_pattern_t* p = cairo_pattern_create_linear(bx, by, bx + bw * 0.4, by + bh);
        cairo_pattern_add_color_stop_rgb(p, 0, s.top.r, s.top.g, s.top.b);
        const Rgb midc = mix(s.top, s.bottom, 0.55);
        cairo_pattern_add_color_stop_rgb(p, 0.55, midc.r, midc.g, midc.b);
        cairo_pattern_add_color_stop_rgb(p, 1, s.bottom.r, s.bottom.g, s.bottom.b);
        cairo_set_source(cr, p);
        cairo_paint(cr);
        cairo_pattern_destroy(p);
    }

    // The centre shared by rays and glows. On the small card it sits at half the body height, as
    // there is no name band to keep clear of.
    const double faceX = bx + bw * 0.56, faceY = by + bh * (full ? 0.38 : 0.5);
    // Ornament stays behind the face and the top texts; on a full card the
    // name band and attributes below keep a calm ground.
    cairo_save(cr);
    if (full) {
        // The factor 0.575 must equal the one in bandY below, or ornament would spill under the
        // band or stop short of it. Cairo intersects this clip with the body clip, and the inner
        // restore lifts it again.
        cairo_rectangle(cr, 0, 0, W, by + bh * 0.575);
        cairo_clip(cr);
    }
    switch (s.kind) {
    case CardStyle::Kind::Common:
        break;
    case CardStyle::Kind::Rare:
        chevrons(cr, W, H, 18 * u, lighten(s.top, 0.7), 0.26);
        glow(cr, faceX, faceY, bw * 0.55, lighten(s.top, 0.7), 0.55);
        break;
    case CardStyle::Kind::InForm:
        chevrons(cr, W, H, 22 * u, s.trim, 0.07);
        glow(cr, faceX, faceY, bw * 0.6, s.trim, 0.28);
        break;
    case CardStyle::Kind::Icon:
        rays(cr, faceX, faceY, bh * 0.7, 24, hex("#FFFFFF"), 0.6);
        glow(cr, faceX, faceY, bw * 0.55, hex("#FFFFFF"), 0.6);
        break;
    case CardStyle::Kind::Season:
        chevrons(cr, W, H, 26 * u, hex("#FFFFFF"), 0.06);
        glow(cr, faceX, faceY, bw * 0.65, hex("#7FB2FF"), 0.55);
        sparkles(cr, W, H, 11, hex("#FFFFFF"), full ? 26 : 14, u * 1.4);
        break;
    case CardStyle::Kind::Year:
        rays(cr, faceX, faceY, bh * 0.7, 22, hex("#FFDB57"), 0.22);
        glow(cr, faceX, faceY, bw * 0.55, hex("#FFDB57"), 0.35);
        sparkles(cr, W, H, 5, hex("#FFE88A"), full ? 30 : 16, u * 1.4);
        break;
    case CardStyle::Kind::Reward:
        glow(cr, faceX, faceY, bw * 0.6, hex("#E7D4FF"), 0.45);
        sparkles(cr, W, H, 17, hex("#FFFFFF"), full ? 34 : 18, u * 1.4);
        break;
    case CardStyle::Kind::Other:
        rays(cr, faceX, faceY, bh * 0.7, 16, lighten(s.top, 0.5), 0.3);
        glow(cr, faceX, faceY, bw * 0.55, lighten(s.top, 0.5), 0.45);
        break;
    }

    cairo_restore(cr);

    // Depth: the body darkens towards its edges.
    {
        // The gradient runs between two circles: nothing darkens inside the inner one, around the
        // face, and the shade grows towards the outer one.
        cairo_pattern_t* v = cairo_pattern_create_radial(bx + bw * 0.5, by + bh * 0.38, bw * 0.3, bx + bw * 0.5,
                                                         by + bh * 0.45, bh * 0.75);
        cairo_pattern_add_color_stop_rgba(v, 0, 0, 0, 0, 0);
        cairo_pattern_add_color_stop_rgba(v, 1, 0, 0, 0, s.kind == CardStyle::Kind::Common ? 0.18 : 0.3);
        cairo_set_source(cr, v);
        cairo_paint(cr);
        cairo_pattern_destroy(v);
    }

    // Diagonal shine across the top.
    {
        cairo_pattern_t* p = cairo_pattern_create_linear(bx, by, bx + bw, by + bh * 0.55);
        // The zero stops shape two separate streaks, a strong one peaking at 0.46 and a weaker one
        // at 0.58. The zeros at both ends also keep the padding outside the gradient transparent.
        cairo_pattern_add_color_stop_rgba(p, 0.0, 1, 1, 1, 0);
        cairo_pattern_add_color_stop_rgba(p, 0.38, 1, 1, 1, 0);
        cairo_pattern_add_color_stop_rgba(p, 0.46, 1, 1, 1, rich ? 0.28 : 0.16);
        cairo_pattern_add_color_stop_rgba(p, 0.52, 1, 1, 1, 0.0);
        cairo_pattern_add_color_stop_rgba(p, 0.58, 1, 1, 1, rich ? 0.12 : 0.06);
        cairo_pattern_add_color_stop_rgba(p, 0.64, 1, 1, 1, 0);
        cairo_set_source(cr, p);
        cairo_paint(cr);
        cairo_pattern_destroy(p);
    }

    if (full) {
        // Name band, attributes plate, and the fine lines between.
        const double bandY = by + bh * 0.575, bandH = bh * 0.085;
        setVerticalGradient(cr, bandY, bandY + bandH, lighten(s.band, 0.08), s.band, 0.55);
        cairo_rectangle(cr, bx, bandY, bw, bandH);
        cairo_fill(cr);
        setColor(cr, s.trim, 0.9);
        cairo_set_line_width(cr, 2.5 * u);
        for (double ly : {bandY, bandY + bandH}) {
            cairo_move_to(cr, bx + bw * 0.08, ly);
            cairo_line_to(cr, bx + bw * 0.92, ly);
        }
        cairo_stroke(cr);
        // Attribute plate, slightly darker, with a centre divider.
        setVerticalGradient(cr, bandY + bandH, by + bh, darken(s.bottom, 0.05), darken(s.bottom, 0.25), 0.25);
        // The height bh runs well past the card's base; the body clip cuts it to the pointed
        // outline.
        cairo_rectangle(cr, bx, bandY + bandH, bw, bh);
        cairo_fill(cr);
        setColor(cr, s.trim, 0.55);
        cairo_set_line_width(cr, 2 * u);
        cairo_move_to(cr, bx + bw / 2, bandY + bandH + bh * 0.03);
        cairo_line_to(cr, bx + bw / 2, by + bh * 0.90);
        cairo_stroke(cr);
        // Short rule under the rating and position, above the flag and badge.
        cairo_move_to(cr, bx + bw * 0.07, by + bh * 0.30);
        // Still uses the ink and line width set for the divider, so changing those changes this
        // rule too.
        cairo_line_to(cr, bx + bw * 0.27, by + bh * 0.30);
        cairo_stroke(cr);
    } else {
        // A small plate at the base gives the face something to stand on.
        const double plateY = by + bh * 0.80;
        setVerticalGradient(cr, plateY, by + bh, darken(s.band, 0.0), darken(s.band, 0.3), 0.45);
        cairo_rectangle(cr, bx, plateY, bw, bh);
        cairo_fill(cr);
        setColor(cr, s.trim, 0.85);
        // The factor 2.1 roughly undoes the small scale: 2 * 0.46875 * 2.1 is about 1.97 pixels,
        // where plain scaling would give less than one.
        cairo_set_line_width(cr, 2 * u * 2.1);
        cairo_move_to(cr, bx + bw * 0.12, plateY);
        cairo_line_to(cr, bx + bw * 0.88, plateY);
        cairo_stroke(cr);
    }
    // Ends the body clip before the outlines, which are centred on the body's edge and would
    // otherwise lose their outer half. Clipping also consumed the path, so the outline is built
    // again.
    cairo_restore(cr);

    // Inner hairline and, for rare and special looks, a second bright rim.
    cardShieldPath(cr, bx, by, bw, bh);
    setColor(cr, s.trim, 0.95);
    cairo_set_line_width(cr, (rich ? 3.0 : 2.0) * u * (full ? 1 : 1.6));
    cairo_stroke(cr);
    if (rich) {
        cardShieldPath(cr, x0 + 2 * u, y0 + 2 * u, w - 4 * u, h - 4 * u);
        setColor(cr, lighten(s.rimLight, 0.6), 0.85);
        cairo_set_line_width(cr, 2.0 * u * (full ? 1 : 1.6));
        cairo_stroke(cr);
        // A jewel at the base point.
        const double jx = x0 + w / 2, jy = y0 + h - rim * 0.55;
        // The centre lies slightly above the rim's lowest point. On a full card it is y = 882.3
        // with a radius of 11.9, so the jewel ends near 894 and stays on the surface.
        starPath(cr, jx, jy, rim * 0.85, rim * 0.32, 4);
        setColor(cr, s.rimLight);
        cairo_fill(cr);
    }
    // Notch accent at the top.
    setColor(cr, s.rimLight, 0.9);
    // Drawn for every kind. The preceding fill or stroke has cleared the path; with a current
    // point left over, cairo_arc would join it to the circle with a line.
    cairo_arc(cr, x0 + w / 2, y0 + h * 0.022 + rim * 0.55, rim * 0.32, 0, 2 * M_PI);
    cairo_fill(cr);
    return canvas;
}

} // namespace tavrin::art
