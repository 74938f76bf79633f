// Colours as the engine stores them: four floats from 0 to 1, straight (not
// premultiplied) alpha. Texts in layouts, rich-text tags and the catalogue
// write colours the HTML way, so parsing follows that form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

struct Color {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;

    static Color rgba8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);
    // Channels as bytes, rounded and clamped (drawing and comparison in tests).
    std::uint8_t r8() const;
    std::uint8_t g8() const;
    std::uint8_t b8() const;
    std::uint8_t a8() const;
    // "#RRGGBBAA", upper case.
    std::string hex() const;

    bool operator==(const Color&) const = default;
};

// Parses "#RGB", "#RRGGBB", "#RRGGBBAA" (hex digits in either case) and the
// common colour names, case-insensitive ("green" is #008000, "orange" #FFA500,
// "grey" and "gray" #808080, "clear" and "transparent" are transparent black).
// Anything else, including a name with surrounding spaces, gives nullopt.
std::optional<Color> parseHtmlColor(std::string_view text);

// Channel-wise blend; t is not clamped, so eased values that overshoot (back,
// elastic) overshoot the colour too and the caller clamps when drawing.
Color lerp(const Color& from, const Color& to, double t);

} // namespace tavrin
