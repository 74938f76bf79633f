// Player portraits for the face server. Each FACE name gets its own look
// (skin, hair, beard, brows, shirt in the colours of the player's club),
// chosen from a hash of the name, so a player keeps his face across builds
// and across his cards. Backgrounds are transparent: the card shows through.
#include "Draw.h"

#include <algorithm>
#include <cmath>

namespace tavrin::art {

namespace {

const char* kSkins[] = {"#F7D7C4", "#EEC1A2", "#E0AC84", "#C98E62", "#A86F47", "#8A5634", "#6B3F24", "#4E2C19"};
const char* kHairs[] = {"#15110E", "#2B1D14", "#4A3121", "#6E4A2E", "#A87A48", "#D9B26F", "#9C4A22", "#8D8D8D"};

struct Look {
    Rgb skin, hair, shirt, trim, eye;
    int hairStyle;  // 0 crop, 1 buzz, 2 quiff, 3 curls, 4 long, 5 bald, 6 side part
    int beard;      // 0 none, 1 stubble, 2 full, 3 goatee, 4 moustache
    int shirtStyle; // 0 plain, 1 stripes, 2 halves, 3 sash
    double faceWidth, jaw, browTilt, noseSize;
    bool headband;
};

Look lookFor(const FaceRow& face, std::uint64_t seed)
{
    // The large picture of a player ("p" + his small picture's name) shows the same man.
    const std::string person = (!face.face.empty() && face.face[0] == 'p') ? face.face.substr(1) : face.face;
    Dice d(hashOf("face#" + person, seed));
    Look l;
    // The nation nudges the skin range a little so squads look varied but plausible.
    Dice nationDice(hashOf("nation#" + face.nation, seed));
    const int base = nationDice.range(0, 5);
    const int skin = std::clamp(base + d.range(-1, 4), 0, 7);
    l.skin = hex(kSkins[skin]);
    int hair = d.range(0, 8);
    if (skin >= 5 && hair >= 4 && hair != 7)
        hair = d.range(0, 3); // darker hair with darker skin, mostly
    l.hair = hex(kHairs[hair]);
    auto [primary, secondary] = clubColours(face.club, seed);
    l.shirt = primary;
    l.trim = secondary;
    l.eye = hex(d.unit() < 0.7 ? "#3B2414" : (d.unit() < 0.5 ? "#3A6A8F" : "#4F6B3A"));
    l.hairStyle = d.range(0, 7);
    if (hair == 7 && d.unit() < 0.5)
        l.hairStyle = 5;
    l.beard = d.unit() < 0.45 ? 0 : d.range(1, 5);
    l.shirtStyle = d.range(0, 4);
    l.faceWidth = d.between(0.92, 1.08);
    l.jaw = d.between(0.85, 1.1);
    l.browTilt = d.between(-0.08, 0.12);
    l.noseSize = d.between(0.85, 1.2);
    l.headband = d.unit() < 0.06;
    return l;
}

void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry)
{
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

// Head outline in design units (box 100 x 100, head centre near (50, 40)).
void headPath(cairo_t* cr, const Look& l)
{
    const double w = 19 * l.faceWidth, top = 18, jawY = 60 * (0.97 + 0.03 * l.jaw);
    cairo_new_sub_path(cr);
    cairo_move_to(cr, 50, top);
    cairo_curve_to(cr, 50 + w * 1.05, top, 50 + w * 1.08, 30, 50 + w, 44);
    cairo_curve_to(cr, 50 + w * 0.95, 52, 50 + w * 0.62 * l.jaw, jawY - 2, 50, jawY);
    cairo_curve_to(cr, 50 - w * 0.62 * l.jaw, jawY - 2, 50 - w * 0.95, 52, 50 - w, 44);
    cairo_curve_to(cr, 50 - w * 1.08, 30, 50 - w * 1.05, top, 50, top);
    cairo_close_path(cr);
}

void drawBust(cairo_t* cr, const Look& l)
{
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const Rgb skinShade = darken(l.skin, 0.18);

    // Long hair falls behind the shoulders.
    if (l.hairStyle == 4) {
        setColor(cr, darken(l.hair, 0.1));
        cairo_move_to(cr, 28, 30);
        cairo_curve_to(cr, 26, 50, 28, 64, 33, 72);
        cairo_line_to(cr, 67, 72);
        cairo_curve_to(cr, 72, 64, 74, 50, 72, 30);
        cairo_close_path(cr);
        cairo_fill(cr);
    }

    // Shirt: shoulders and chest.
    cairo_new_path(cr);
    cairo_move_to(cr, 4, 100);
    cairo_curve_to(cr, 4, 82, 12, 74, 30, 70);
    cairo_line_to(cr, 70, 70);
    cairo_curve_to(cr, 88, 74, 96, 82, 96, 100);
    cairo_close_path(cr);
    cairo_save(cr);
    cairo_clip_preserve(cr);
    setVerticalGradient(cr, 68, 100, lighten(l.shirt, 0.12), darken(l.shirt, 0.3));
    cairo_fill(cr);
    setColor(cr, l.trim, 0.9);
    switch (l.shirtStyle) {
    case 1:
        for (double x = 14; x < 96; x += 16)
            cairo_rectangle(cr, x, 60, 6, 45);
        cairo_fill(cr);
        break;
    case 2:
        cairo_rectangle(cr, 50, 60, 50, 45);
        cairo_fill(cr);
        break;
    case 3:
        cairo_set_line_width(cr, 10);
        cairo_move_to(cr, 20, 66);
        cairo_line_to(cr, 84, 104);
        cairo_stroke(cr);
        break;
    default:
        break;
    }
    // Sleeve seams and shading.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.18);
    cairo_set_line_width(cr, 1.2);
    cairo_move_to(cr, 22, 74);
    cairo_curve_to(cr, 20, 84, 19, 92, 18, 100);
    cairo_move_to(cr, 78, 74);
    cairo_curve_to(cr, 80, 84, 81, 92, 82, 100);
    cairo_stroke(cr);
    cairo_restore(cr);

    // Neck with a shadow under the jaw.
    cairo_new_path(cr);
    cairo_move_to(cr, 41, 52);
    cairo_line_to(cr, 41, 71);
    cairo_curve_to(cr, 45, 75, 55, 75, 59, 71);
    cairo_line_to(cr, 59, 52);
    cairo_close_path(cr);
    setColor(cr, skinShade);
    cairo_fill(cr);
    // Shadow of the jaw on the neck.
    ellipse(cr, 50, 58, 10, 4.5);
    setColor(cr, darken(l.skin, 0.35), 0.45);
    cairo_fill(cr);
    // A small crest on the chest.
    badgeShieldPath(cr, 63, 82, 7, 8.5);
    setColor(cr, l.trim);
    cairo_fill_preserve(cr);
    setColor(cr, darken(l.shirt, 0.4), 0.8);
    cairo_set_line_width(cr, 0.6);
    cairo_stroke(cr);
    // Collar: a V neck in the trim colour.
    setColor(cr, l.trim);
    cairo_move_to(cr, 38, 69);
    cairo_line_to(cr, 50, 82);
    cairo_line_to(cr, 62, 69);
    cairo_line_to(cr, 58, 69);
    cairo_line_to(cr, 50, 77);
    cairo_line_to(cr, 42, 69);
    cairo_close_path(cr);
    cairo_fill(cr);

    // Ears.
    const double w = 19 * l.faceWidth;
    for (int side : {-1, 1}) {
        ellipse(cr, 50 + side * (w + 1), 40, 3.4, 5.6);
        setColor(cr, skinShade);
        cairo_fill(cr);
    }
    // Head with soft light from the upper left.
    headPath(cr, l);
    {
        cairo_pattern_t* p = cairo_pattern_create_radial(44, 32, 2, 50, 40, 30);
        const Rgb hi = lighten(l.skin, 0.12);
        cairo_pattern_add_color_stop_rgb(p, 0, hi.r, hi.g, hi.b);
        cairo_pattern_add_color_stop_rgb(p, 0.7, l.skin.r, l.skin.g, l.skin.b);
        cairo_pattern_add_color_stop_rgb(p, 1, skinShade.r, skinShade.g, skinShade.b);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }

    // Warmth on the cheeks and a shade under the hairline.
    for (int side : {-1, 1}) {
        if (luma(l.skin) < 0.55)
            break; // on deeper skin the warm tint reads as a smudge
        ellipse(cr, 50 + side * 11, 46, 4.5, 2.6);
        setColor(cr, hex("#E0806A"), 0.12);
        cairo_fill(cr);
    }
    if (l.hairStyle != 5 && l.hairStyle != 1) {
        cairo_save(cr);
        headPath(cr, l);
        cairo_clip(cr);
        cairo_pattern_t* sh = cairo_pattern_create_linear(0, 24, 0, 32);
        cairo_pattern_add_color_stop_rgba(sh, 0, 0, 0, 0, 0.22);
        cairo_pattern_add_color_stop_rgba(sh, 1, 0, 0, 0, 0);
        cairo_set_source(cr, sh);
        cairo_rectangle(cr, 0, 24, 100, 8);
        cairo_fill(cr);
        cairo_pattern_destroy(sh);
        cairo_restore(cr);
    }

    // Beard under the features.
    if (l.beard == 1 || l.beard == 2) {
        cairo_save(cr);
        headPath(cr, l);
        cairo_clip(cr);
        cairo_new_path(cr);
        cairo_move_to(cr, 28, 40);
        cairo_curve_to(cr, 34, 46, 38, 50, 44, 49);
        cairo_line_to(cr, 56, 49);
        cairo_curve_to(cr, 62, 50, 66, 46, 72, 40);
        cairo_line_to(cr, 72, 70);
        cairo_line_to(cr, 28, 70);
        cairo_close_path(cr);
        setColor(cr, l.hair, l.beard == 1 ? 0.28 : 0.92);
        cairo_fill(cr);
        cairo_restore(cr);
        // Keep the lips clear.
        ellipse(cr, 50, 53.2, 5, 1.9);
        setColor(cr, mix(l.skin, hex("#A0524A"), 0.35), l.beard == 2 ? 1 : 0);
        cairo_fill(cr);
    } else if (l.beard == 3) {
        ellipse(cr, 50, 57, 5.5, 4);
        setColor(cr, l.hair, 0.9);
        cairo_fill(cr);
    }
    if (l.beard == 2 || l.beard == 4 || l.beard == 3) {
        cairo_move_to(cr, 43.5, 51.2);
        cairo_curve_to(cr, 46, 49.4, 54, 49.4, 56.5, 51.2);
        setColor(cr, l.hair, 0.95);
        cairo_set_line_width(cr, 2.2);
        cairo_stroke(cr);
    }

    // Eyes, brows, nose, mouth.
    for (int side : {-1, 1}) {
        const double ex = 50 + side * 7.5, ey = 38.5;
        ellipse(cr, ex, ey, 3.3, 2.0);
        setColor(cr, hex("#FFFFFF"));
        cairo_fill(cr);
        cairo_arc(cr, ex + 0.2, ey, 1.55, 0, 2 * M_PI);
        setColor(cr, l.eye);
        cairo_fill(cr);
        cairo_arc(cr, ex + 0.2, ey, 0.7, 0, 2 * M_PI);
        setColor(cr, hex("#000000"));
        cairo_fill(cr);
        cairo_arc(cr, ex - 0.4, ey - 0.6, 0.45, 0, 2 * M_PI);
        setColor(cr, hex("#FFFFFF"));
        cairo_fill(cr);
        // Upper lid line.
        cairo_move_to(cr, ex - 3.5, ey - 0.2);
        cairo_curve_to(cr, ex - 2, ey - 2.5, ex + 2, ey - 2.5, ex + 3.5, ey - 0.2);
        setColor(cr, darken(l.skin, 0.55));
        cairo_set_line_width(cr, 0.8);
        cairo_stroke(cr);
        // Brow.
        const double by = 33.5;
        cairo_move_to(cr, ex - side * 4, by + 0.6 + side * 0.0);
        cairo_line_to(cr, ex + side * 4.2, by - 0.4 - l.browTilt * 8 * 0.5);
        setColor(cr, darken(l.hair, 0.15));
        cairo_set_line_width(cr, 1.9);
        cairo_stroke(cr);
    }
    cairo_move_to(cr, 50, 40);
    cairo_curve_to(cr, 49, 44, 47.5 - l.noseSize, 46.5, 48.5, 47.5);
    cairo_line_to(cr, 51.5, 47.5);
    setColor(cr, darken(l.skin, 0.3));
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_move_to(cr, 45.5, 52.8);
    cairo_curve_to(cr, 48, 54.2, 52, 54.2, 54.5, 52.8);
    setColor(cr, mix(darken(l.skin, 0.45), hex("#7A2E2A"), 0.4));
    cairo_set_line_width(cr, 1.1);
    cairo_stroke(cr);

    // Hair on top.
    setColor(cr, l.hair);
    const double hw = w * 1.06;
    switch (l.hairStyle) {
    case 0: // crop
    case 6: // side part
        cairo_move_to(cr, 50 - hw, 36);
        cairo_curve_to(cr, 50 - hw * 1.05, 20, 44, 13, 50, 13);
        cairo_curve_to(cr, 56, 13, 50 + hw * 1.05, 20, 50 + hw, 36);
        cairo_curve_to(cr, 50 + hw * 0.9, 28, 50 + hw * 0.6, 25, 50, 25.5);
        cairo_curve_to(cr, 50 - hw * 0.6, 25, 50 - hw * 0.9, 28, 50 - hw, 36);
        cairo_close_path(cr);
        cairo_fill(cr);
        if (l.hairStyle == 6) {
            cairo_move_to(cr, 42, 16);
            cairo_curve_to(cr, 40, 20, 39, 23, 39, 26);
            setColor(cr, lighten(l.skin, 0.05), 0.7);
            cairo_set_line_width(cr, 0.9);
            cairo_stroke(cr);
        }
        break;
    case 1: // buzz: a thin shadow of hair
        cairo_save(cr);
        headPath(cr, l);
        cairo_clip(cr);
        cairo_rectangle(cr, 0, 0, 100, 27);
        setColor(cr, l.hair, 0.55);
        cairo_fill(cr);
        cairo_restore(cr);
        break;
    case 2: // quiff
        cairo_move_to(cr, 50 - hw, 34);
        cairo_curve_to(cr, 50 - hw * 1.1, 18, 40, 8, 54, 8.5);
        cairo_curve_to(cr, 64, 9, 50 + hw * 1.1, 18, 50 + hw, 34);
        cairo_curve_to(cr, 50 + hw * 0.8, 26, 58, 23, 50, 24);
        cairo_curve_to(cr, 44, 24, 50 - hw * 0.85, 27, 50 - hw, 34);
        cairo_close_path(cr);
        cairo_fill(cr);
        break;
    case 3: // curls
        for (int i = 0; i < 15; ++i) {
            const double a = M_PI * (1.0 + i / 14.0);
            const double cx = 50 + std::cos(a) * hw * 0.95, cy = 30 + std::sin(a) * 15;
            cairo_new_sub_path(cr);
            cairo_arc(cr, cx, cy, 5.2, 0, 2 * M_PI);
        }
        cairo_fill(cr);
        ellipse(cr, 50, 20, hw * 0.8, 7);
        cairo_fill(cr);
        break;
    case 4: // long, parted in the middle
        cairo_move_to(cr, 50 - hw * 1.1, 48);
        cairo_curve_to(cr, 50 - hw * 1.2, 16, 44, 12, 50, 12);
        cairo_curve_to(cr, 56, 12, 50 + hw * 1.2, 16, 50 + hw * 1.1, 48);
        cairo_curve_to(cr, 50 + hw * 0.95, 36, 50 + hw * 0.7, 25, 50, 22);
        cairo_curve_to(cr, 50 - hw * 0.7, 25, 50 - hw * 0.95, 36, 50 - hw * 1.1, 48);
        cairo_close_path(cr);
        cairo_fill(cr);
        break;
    default: // bald: a sheen
        ellipse(cr, 45, 22, 5, 2.5);
        setColor(cr, hex("#FFFFFF"), 0.25);
        cairo_fill(cr);
        break;
    }
    // Sheen on the hair.
    if (l.hairStyle == 0 || l.hairStyle == 2 || l.hairStyle == 4 || l.hairStyle == 6) {
        cairo_move_to(cr, 50 - hw * 0.55, 19);
        cairo_curve_to(cr, 46, 15.5, 54, 15, 50 + hw * 0.4, 17);
        setColor(cr, lighten(l.hair, 0.45), 0.35);
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
    }
    if (l.headband) {
        cairo_rectangle(cr, 50 - hw, 25, hw * 2, 3.2);
        setColor(cr, l.trim);
        cairo_fill(cr);
    }
}

} // namespace

std::unique_ptr<Canvas> drawFace(const FaceRow& face, std::uint64_t seed)
{
    const bool large = !face.face.empty() && face.face[0] == 'p';
    const int W = large ? 485 : 180, H = large ? 567 : 180;
    auto canvas = std::make_unique<Canvas>(W, H);
    cairo_t* cr = canvas->cr();
    const Look look = lookFor(face, seed);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD); // faces are many; the finest setting buys nothing visible
    cairo_save(cr);
    if (large) {
        cairo_translate(cr, 0, H - W);
        cairo_scale(cr, W / 100.0, W / 100.0);
    } else {
        cairo_scale(cr, W / 100.0, H / 100.0);
    }
    drawBust(cr, look);
    cairo_restore(cr);
    if (large) {
        // The full card places large pictures so that their lowest fifth would
        // cover the name band: the shirt fades out there instead.
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
        cairo_pattern_t* fade = cairo_pattern_create_linear(0, H * 0.72, 0, H * 0.86);
        cairo_pattern_add_color_stop_rgba(fade, 0, 0, 0, 0, 1);
        cairo_pattern_add_color_stop_rgba(fade, 1, 0, 0, 0, 0);
        cairo_set_source(cr, fade);
        cairo_paint(cr);
        cairo_pattern_destroy(fade);
    }
    return canvas;
}

} // namespace tavrin::art
