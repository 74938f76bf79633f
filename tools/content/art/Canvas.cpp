// Cairo helpers of the art build. Fonts come from Debian's font packages
// through fontconfig and cairo's FreeType backend.
#include "Canvas.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <zlib.h>

#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tavrin::art {

// Turns colour texts, seeds, fonts and shape measurements into pixels on a cairo surface, then
// into PNG files. The path helpers only lay an outline on the context; the caller sets a source
// and fills or strokes it, while the text helpers draw at once with the font chosen beforehand
// through setFont. Random choices start from hashOf, whose result seeds a Dice, so equal inputs
// repeat the same sequence. The font table is shared by all threads and filled on first use.
// Canvas owns its surface and context, and savePng encodes the pixels without changing them.
Rgb hex(std::string_view text)
{
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    // A bad digit gives -1 rather than 0, so the check after parsing can tell it from a real zero.
    auto nib = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    int v[6];
    // Short form doubles each digit: "f80" fills v with f,f,8,8,0,0, the same as "ff8800".
    if (text.size() == 3) {
        for (int i = 0; i < 3; ++i)
            v[2 * i] = v[2 * i + 1] = nib(text[i]);
    } else if (text.size() >= 6) {
        // Digits past the sixth are ignored, so an eight-digit text loses its last pair. Lengths
        // of four or five fall through to black.
        for (int i = 0; i < 6; ++i)
            v[i] = nib(text[i]);
    } else {
        return {};
    }
    // Must run before the pairs are combined, or a -1 would be folded into a channel value.
    for (int x : v)
        if (x < 0)
            return {};
    return {(v[0] * 16 + v[1]) / 255.0, (v[2] * 16 + v[3]) / 255.0, (v[4] * 16 + v[5]) / 255.0};
}

// Blends each channel in a straight line: t = 0 gives a, t = 1 gives b. t is not clamped, so a
// value outside 0..1 can push channels out of range.
Rgb mix(Rgb a, Rgb b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb lighten(Rgb c, double t) { return mix(c, {1, 1, 1}, t); }
Rgb darken(Rgb c, double t) { return mix(c, {0, 0, 0}, t); }
// The weights add up to 1, so white gives 1 and black 0; green counts most.
double luma(Rgb c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

void setColor(cairo_t* cr, Rgb c, double alpha)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// The seed alters the starting value, then each byte is xored in and multiplied, so the order of
// characters matters. The closing shifts and multiply spread late bytes over all 64 bits, which
// matters for texts that differ only at the end.
std::uint64_t hashOf(std::string_view text, std::uint64_t seed)
{
    std::uint64_t h = 1469598103934665603ull ^ (seed * 0x9E3779B97F4A7C15ull);
    // Reading as unsigned char keeps bytes above 127 from being sign-extended where char is
    // signed, which would change the hash between platforms.
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

std::uint64_t Dice::next()
{
    // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
// Keeps the top 53 bits, as many as a double holds exactly, and scales by 2^-53, so the largest
// result stays just below 1.
double Dice::unit() { return (next() >> 11) * (1.0 / 9007199254740992.0); }
// The upper bound is excluded, unlike Rng::between: range(0, 3) gives 0, 1 or 2. An empty range
// returns without drawing a number, so it does not advance the sequence.
int Dice::range(int lo, int hi)
{
    if (hi <= lo)
        return lo;
    return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo));
}
// Draws one number even when lo equals hi, so later choices do not shift when a range shrinks to
// nothing.
double Dice::between(double lo, double hi) { return lo + (hi - lo) * unit(); }

namespace {

// Both arrays are indexed by the value of Font, so their order and size must follow that enum.
struct FontSet {
    cairo_font_face_t* faces[4] = {};
    std::string files[4];
};

// Finds a font file by fontconfig pattern, e.g. "Bebas Neue:style=Bold".
std::string findFont(const char* pattern)
{
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    // The configuration's rules and then the defaults have to be filled in before matching, since
    // FcFontMatch expects a completed pattern. It returns the closest font, which can be of
    // another family than the one asked for.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    std::string file;
    FcChar8* path = nullptr;
    // The path belongs to the match, so it is copied into file before the match is destroyed.
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
        file = reinterpret_cast<const char*>(path);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pat);
    return file;
}

// The static set is built empty and filled inside call_once, so threads arriving together wait
// until all faces are ready. Later calls only read it.
const FontSet& fonts()
{
    static FontSet set;
    static std::once_flag once;
    std::call_once(once, [] {
        FcInit();
        const char* patterns[4] = {"Bebas Neue:style=Bold", "Roboto Condensed:style=Bold", "Roboto:style=Regular",
                                   "Roboto:style=Bold"};
        for (int i = 0; i < 4; ++i) {
            set.files[i] = findFont(patterns[i]);
            // The face is built from the file already found, not from the family name again, so
            // the paths reported are those of the faces drawn with.
            FcPattern* pat = FcPatternCreate();
            FcPatternAddString(pat, FC_FILE, reinterpret_cast<const FcChar8*>(set.files[i].c_str()));
            FcPatternAddInteger(pat, FC_INDEX, 0);
            set.faces[i] = cairo_ft_font_face_create_for_pattern(pat);
            FcPatternDestroy(pat);
        }
        // The faces, cairo's caches and fontconfig's go back when the
        // build ends, so a leak checker sees nothing left over.
        std::atexit([] {
            for (auto*& face : set.faces) {
                cairo_font_face_destroy(face);
                face = nullptr;
            }
            cairo_debug_reset_static_data();
            FcFini();
        });
    });
    return set;
}

} // namespace

void setFont(cairo_t* cr, Font font, double size)
{
    cairo_set_font_face(cr, fonts().faces[static_cast<int>(font)]);
    cairo_set_font_size(cr, size);
}

std::string fontReport()
{
    const auto& set = fonts();
    std::string out;
    for (const auto& f : set.files)
        out += (out.empty() ? "" : ", ") + (f.empty() ? std::string("(missing)") : f);
    return out;
}

// Missing fonts keep their place as empty paths, so an index still matches Font.
std::vector<std::filesystem::path> fontFiles()
{
    const auto& set = fonts();
    return {set.files[0], set.files[1], set.files[2], set.files[3]};
}

// Uses the advance, not the inked width, so trailing spaces count. The copy supplies the ending
// zero that cairo needs and a string_view may lack.
double textWidth(cairo_t* cr, std::string_view text)
{
    const std::string s(text);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, s.c_str(), &ext);
    return ext.x_advance;
}

void drawText(cairo_t* cr, std::string_view text, double x, double y, Align align)
{
    const std::string s(text);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, s.c_str(), &ext);
    cairo_font_extents_t fext;
    cairo_font_extents(cr, &fext);
    double left = x;
    if (align == Align::Centre)
        left = x - ext.x_advance / 2;
    else if (align == Align::Right)
        left = x - ext.x_advance;
    // Centre on the cap height (about 0.7 of the font size for these faces).
    cairo_matrix_t m;
    cairo_get_font_matrix(cr, &m);
    // The font matrix's yy is the size given to setFont. At size 40 the capitals are taken as 28
    // high, so the baseline goes 14 below y.
    const double cap = m.yy * 0.7;
    cairo_move_to(cr, left, y + cap / 2);
    cairo_show_text(cr, s.c_str());
    // Showing text leaves a current point behind; clearing it stops the next shape from starting
    // with a line from the end of the text.
    cairo_new_path(cr);
}

void drawTextFit(cairo_t* cr, std::string_view text, double x, double y, Align align, double maxWidth)
{
    cairo_matrix_t m;
    cairo_get_font_matrix(cr, &m);
    const double size = m.yy;
    const double w = textWidth(cr, text);
    // Width grows in proportion to size, so one step is enough: size 40 and width 200 with
    // maxWidth 150 gives size 30. Text that already fits is never enlarged.
    if (w > maxWidth && w > 0)
        cairo_set_font_size(cr, size * maxWidth / w);
    drawText(cr, text, x, y, align);
    // Puts the caller's size back, so one long label does not shrink those drawn after it.
    cairo_set_font_size(cr, size);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    // Limits the radius to half the shorter side, or opposite corners would overlap: a 100 by 20
    // box asked for radius 30 gets 10.
    r = std::min({r, w / 2, h / 2});
    // Starts afresh, because cairo_arc would otherwise draw a line from the current point to the
    // first corner.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Runs clockwise from the top left, with all measures as shares of w and h so the outline scales.
// At 200 by 300 the corner radius is 18, the notch spans x 74 to 126 and is 6.6 deep, the sides
// turn in at 240 and the lower corners sit at 283.5.
void cardShieldPath(cairo_t* cr, double x, double y, double w, double h)
{
    const double r = w * 0.09;          // top corner radius
    const double notchW = w * 0.26;     // notch at the top centre
    const double notchD = h * 0.022;
    const double shoulder = h * 0.80;   // where the sides turn in
    const double tip = h * 0.055;       // how far the base point drops below the lower corners
    cairo_new_sub_path(cr);
    cairo_move_to(cr, x + r, y);
    cairo_line_to(cr, x + w / 2 - notchW / 2, y);
    cairo_curve_to(cr, x + w / 2 - notchW / 4, y, x + w / 2 - notchW / 4, y + notchD, x + w / 2, y + notchD);
    cairo_curve_to(cr, x + w / 2 + notchW / 4, y + notchD, x + w / 2 + notchW / 4, y, x + w / 2 + notchW / 2, y);
    cairo_line_to(cr, x + w - r, y);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_line_to(cr, x + w, y + shoulder);
    cairo_curve_to(cr, x + w, y + shoulder + (h - shoulder) * 0.3, x + w * 0.86, y + h - tip * 1.4, x + w * 0.72,
                   y + h - tip);
    cairo_curve_to(cr, x + w * 0.62, y + h - tip * 0.7, x + w * 0.55, y + h - tip * 0.2, x + w / 2, y + h);
    // Mirrors the right half: each x share here is 1 minus its partner above, such as 0.45 for
    // 0.55. Change both together or the card becomes lopsided.
    cairo_curve_to(cr, x + w * 0.45, y + h - tip * 0.2, x + w * 0.38, y + h - tip * 0.7, x + w * 0.28, y + h - tip);
    cairo_curve_to(cr, x + w * 0.14, y + h - tip * 1.4, x, y + shoulder + (h - shoulder) * 0.3, x, y + shoulder);
    cairo_line_to(cr, x, y + r);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The top edge starts 0.06 of h below y and rises to y in the middle. The sides run straight to
// 0.45 of h, then curve in to meet at the bottom centre; left and right use mirrored shares.
void badgeShieldPath(cairo_t* cr, double x, double y, double w, double h)
{
    cairo_new_sub_path(cr);
    cairo_move_to(cr, x, y + h * 0.06);
    cairo_curve_to(cr, x + w * 0.25, y + h * 0.08, x + w * 0.38, y, x + w / 2, y - h * 0.0);
    cairo_curve_to(cr, x + w * 0.62, y, x + w * 0.75, y + h * 0.08, x + w, y + h * 0.06);
    cairo_line_to(cr, x + w, y + h * 0.45);
    cairo_curve_to(cr, x + w, y + h * 0.75, x + w * 0.75, y + h * 0.9, x + w / 2, y + h);
    cairo_curve_to(cr, x + w * 0.25, y + h * 0.9, x, y + h * 0.75, x, y + h * 0.45);
    cairo_close_path(cr);
}

void starPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double rotation)
{
    cairo_new_sub_path(cr);
    for (int i = 0; i < points * 2; ++i) {
        // Outer and inner corners alternate, half a point apart: five points give ten corners 36
        // degrees apart. Subtracting a quarter turn puts the first tip straight up, as y grows
        // downwards.
        const double a = rotation - M_PI / 2 + i * M_PI / points;
        const double r = (i % 2 == 0) ? outer : inner;
        if (i == 0)
            cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
        else
            cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    }
    cairo_close_path(cr);
}

// Both ends share x = 0, so the colour depends on y alone. Above y0 and below y1 the end colours
// continue.
void setVerticalGradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha)
{
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, alpha);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, alpha);
    cairo_set_source(cr, p);
    // The context keeps its own reference to the pattern, so ours is released here.
    cairo_pattern_destroy(p);
}

// The context is created from the surface, so surface_ must stay declared before cr_ in the class:
// members are initialised in that order.
Canvas::Canvas(int width, int height)
    : width_(width), height_(height), surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_))
{
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_BEST);
}

Canvas::~Canvas()
{
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

namespace {

// Writes the high byte first, as PNG requires on any machine: 300 becomes 0, 0, 1, 44.
void putU32(std::string& out, std::uint32_t v)
{
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

// The length counts only the data, while the checksum covers the type and the data. An empty chunk
// such as IEND still gets both.
void chunk(std::string& out, const char* type, const std::string& data)
{
    putU32(out, static_cast<std::uint32_t>(data.size()));
    std::string body(type, 4);
    body += data;
    out += body;
    putU32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

} // namespace

// Cairo's own PNG writer compresses hard; thousands of faces make that the
// slowest step of the build, so pictures are written with a quick zlib level
// and straight (un-premultiplied) RGBA, which every PNG reader accepts.
bool Canvas::savePng(const std::filesystem::path& path) const
{
    std::error_code ec;
    // The error is not checked here: if the folder is missing, opening the side file fails and the
    // result is false.
    std::filesystem::create_directories(path.parent_path(), ec);
    // Pending drawing must reach the pixels before they are read directly.
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    // Straight RGBA with the "Sub" filter on every row, built in one pass:
    // flat and gradient areas become runs of small values that deflate
    // quickly at its fastest level.
    const size_t rowBytes = 1 + 4 * static_cast<size_t>(width_);
    const size_t rawSize = rowBytes * static_cast<size_t>(height_);
    // Buffers are kept per thread: fresh megabyte allocations per picture
    // cost more in page faults than the encoding itself.
    thread_local std::vector<unsigned char> rawBuf, packedBuf;
    // The buffers only grow, so they may be larger than this picture needs; the code below uses
    // rawSize and total_out, never the buffer size.
    if (rawBuf.size() < rawSize)
        rawBuf.resize(rawSize);
    unsigned char* raw = rawBuf.data();
    for (int y = 0; y < height_; ++y) {
        unsigned char* o = raw + static_cast<size_t>(y) * rowBytes;
        *o++ = 1;
        // Rows are stride bytes apart, which may exceed four bytes per pixel. Each pixel is read
        // as one native 32-bit value, so alpha is in the top byte whatever the byte order.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(y) * stride);
        // The previous pixel counts as zero at the start of each row, as the Sub filter defines
        // it.
        unsigned pr = 0, pg = 0, pb = 0, pa = 0;
        for (int x = 0; x < width_; ++x) {
            const std::uint32_t p = row[x];
            const unsigned a = p >> 24;
            unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (a == 0) {
                r = g = b = 0;
            } else if (a != 255) {
                // Cairo stores colours multiplied by alpha; this divides it out with rounding. A
                // stored 64 at alpha 128 gives (16320 + 64) / 128 = 128. The clamp stops a channel
                // above its alpha from wrapping.
                r = std::min(255u, (r * 255 + a / 2) / a);
                g = std::min(255u, (g * 255 + a / 2) / a);
                b = std::min(255u, (b * 255 + a / 2) / a);
            }
            *o++ = static_cast<unsigned char>(r - pr);
            *o++ = static_cast<unsigned char>(g - pg);
            *o++ = static_cast<unsigned char>(b - pb);
            *o++ = static_cast<unsigned char>(a - pa);
            // Differences wrap modulo 256 and the reader adds them back the same way: from 250 to
            // 10 is stored as 16.
            pr = r, pg = g, pb = b, pa = a;
        }
    }
    z_stream z{};
    // Z_RLE looks only for repeats of the preceding byte, which suits the runs of zeros that flat
    // areas leave after filtering.
    if (deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK)
        return false;
    // An output buffer of this size lets a single deflate call finish, so no loop is needed.
    const size_t bound = deflateBound(&z, rawSize);
    if (packedBuf.size() < bound)
        packedBuf.resize(bound);
    z.next_in = raw;
    z.avail_in = static_cast<uInt>(rawSize);
    z.next_out = packedBuf.data();
    z.avail_out = static_cast<uInt>(bound);
    const int rc = deflate(&z, Z_FINISH);
    // Only total_out bytes are valid, and the count is read before deflateEnd. The stream is then
    // freed before the result is tested, so a failure does not leak it.
    const std::string packed(reinterpret_cast<const char*>(packedBuf.data()), z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        return false;

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    putU32(ihdr, static_cast<std::uint32_t>(width_));
    putU32(ihdr, static_cast<std::uint32_t>(height_));
    // The explicit length is needed because the text contains zero bytes, which would otherwise
    // end it early.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA, deflate, no filter set, no interlace
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});

    // Write to a side file and rename, so a reader never sees half a picture.
    auto tmp = path;
    // The thread's id in the name keeps two threads saving the same picture from writing into one
    // side file.
    tmp += ".tmp" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(png.data(), static_cast<std::streamsize>(png.size()));
        if (!out)
            return false;
    }
    // The stream has been closed by the end of its block. The side file is in the same folder, so
    // the rename replaces an older picture in one step.
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

} // namespace tavrin::art
