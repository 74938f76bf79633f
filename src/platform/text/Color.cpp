// HTML colour parsing and colour arithmetic.
#include "platform/text/Color.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace tavrin {

namespace {

// Converts colours between float channels, bytes and HTML text. parseHtmlColor pairs hex digits
// into bytes or finds a name in a table of packed values, and both routes end in rgba8, which
// scales bytes to floats. The way back runs through toByte, which clamps before it rounds, so
// channels that lerp pushed outside 0 to 1 still give a valid byte.
std::uint8_t toByte(float channel) {
    const float c = std::clamp(channel, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(std::lround(c * 255.0f));
}

// Gives -1 for a character that is no hex digit, which parseHtmlColor tests before it builds
// bytes.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The value is packed with red in the top byte and alpha in the lowest, the order in which
// parseHtmlColor shifts it out.
struct NamedColor {
    std::string_view name;
    std::uint32_t rgba;
};

// The CSS names a layout author is likely to write.
constexpr std::array<NamedColor, 28> kNames{{
    {"black", 0x000000FF},       {"white", 0xFFFFFFFF},     {"red", 0xFF0000FF},
    {"green", 0x008000FF},       {"blue", 0x0000FFFF},      {"yellow", 0xFFFF00FF},
    {"orange", 0xFFA500FF},      {"grey", 0x808080FF},      {"gray", 0x808080FF},
    {"cyan", 0x00FFFFFF},        {"aqua", 0x00FFFFFF},      {"magenta", 0xFF00FFFF},
    {"fuchsia", 0xFF00FFFF},     {"purple", 0x800080FF},    {"lime", 0x00FF00FF},
    {"brown", 0xA52A2AFF},       {"silver", 0xC0C0C0FF},    {"navy", 0x000080FF},
    {"teal", 0x008080FF},        {"maroon", 0x800000FF},    {"olive", 0x808000FF},
    {"pink", 0xFFC0CBFF},        {"gold", 0xFFD700FF},      {"lightblue", 0xADD8E6FF},
    {"darkblue", 0x00008BFF},    {"lightgrey", 0xD3D3D3FF}, {"clear", 0x00000000},
    {"transparent", 0x00000000},
}};

// Folds only a, and only ASCII letters, so b must already be lower case; names added to kNames
// have to be.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i])
            return false;
    }
    return true;
}

} // namespace

Color Color::rgba8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return Color{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

std::uint8_t Color::r8() const {
    return toByte(r);
}
std::uint8_t Color::g8() const {
    return toByte(g);
}
std::uint8_t Color::b8() const {
    return toByte(b);
}
std::uint8_t Color::a8() const {
    return toByte(a);
}

std::string Color::hex() const {
    char buf[10];
    // Nine characters and the terminating null fill buf exactly.
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", r8(), g8(), b8(), a8());
    return buf;
}

std::optional<Color> parseHtmlColor(std::string_view text) {
    if (!text.empty() && text.front() == '#') {
        const std::string_view digits = text.substr(1);
        std::array<int, 8> v{};
        for (std::size_t i = 0; i < digits.size(); ++i) {
            // Tested before the write, so a ninth digit is rejected instead of running past v.
            if (i >= v.size())
                return std::nullopt;
            v[i] = hexDigit(digits[i]);
            if (v[i] < 0)
                return std::nullopt;
        }
        auto byte = [&](int hi, int lo) { return static_cast<std::uint8_t>(hi * 16 + lo); };
        switch (digits.size()) {
        case 3:
            // Digits are doubled: #F80 gives 15 * 16 + 15 = 255, 8 * 16 + 8 = 136 and 0, with
            // alpha left at its default of 255.
            return Color::rgba8(byte(v[0], v[0]), byte(v[1], v[1]), byte(v[2], v[2]));
        case 6:
            return Color::rgba8(byte(v[0], v[1]), byte(v[2], v[3]), byte(v[4], v[5]));
        case 8:
            return Color::rgba8(byte(v[0], v[1]), byte(v[2], v[3]), byte(v[4], v[5]),
                                byte(v[6], v[7]));
        default:
            return std::nullopt;
        }
    }
    for (const auto& named : kNames) {
        if (equalsIgnoreCase(text, named.name)) {
            const std::uint32_t c = named.rgba;
            // The casts keep the low byte of each shift: orange, 0xFFA500FF, gives 0xFF, 0xA5,
            // 0x00 and 0xFF.
            return Color::rgba8(static_cast<std::uint8_t>(c >> 24),
                                static_cast<std::uint8_t>(c >> 16),
                                static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c));
        }
    }
    return std::nullopt;
}

Color lerp(const Color& from, const Color& to, double t) {
    // Going from 0 to 1 with t = 1.2, a channel becomes 1.2, which r8() later clamps to 255.
    auto mix = [t](float a, float b) { return static_cast<float>(a + (b - a) * t); };
    return Color{mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b), mix(from.a, to.a)};
}

} // namespace tavrin
