// Colour helpers of the view tree on top of the text module's Color (HTML
// colour parsing lives there): named constants and gradients read at a
// value from 0 to 1 (rating colours, progress bars).
#pragma once

#include "platform/text/Color.h"

#include <initializer_list>
#include <vector>

namespace tavrin {

namespace colors {
inline constexpr Color white{1.f, 1.f, 1.f, 1.f};
inline constexpr Color black{0.f, 0.f, 0.f, 1.f};
inline constexpr Color clear{0.f, 0.f, 0.f, 0.f};
} // namespace colors

// Colour stops at positions 0..1, kept sorted by position. Reading before
// the first or after the last stop gives that stop's colour; between two
// stops the colour is blended linearly; an empty gradient is white.
class Gradient {
public:
    struct Stop {
        float position;
        Color color;
    };
    Gradient() = default;
    Gradient(std::initializer_list<Stop> stops);
    void addStop(float position, const Color& color);
    Color evaluate(float t) const;
    const std::vector<Stop>& stops() const { return stops_; }

private:
    std::vector<Stop> stops_;
};

} // namespace tavrin
