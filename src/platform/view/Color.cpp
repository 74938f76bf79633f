// Gradient evaluation.
#include "platform/view/Color.h"

#include <algorithm>

namespace tavrin {

// Builds a colour ramp and reads it at a position. Stops go in through addStop, which keeps them
// sorted, and evaluate relies on that order to find the pair around t.
Gradient::Gradient(std::initializer_list<Stop> stops) {
    for (const auto& s : stops) addStop(s.position, s.color);
}

void Gradient::addStop(float position, const Color& color) {
    // A stop at an already used position goes after the existing one.
    auto it = std::upper_bound(stops_.begin(), stops_.end(), position,
                               [](float p, const Stop& s) { return p < s.position; });
    stops_.insert(it, Stop{position, color});
}

Color Gradient::evaluate(float t) const {
    if (stops_.empty()) return colors::white;
    if (t <= stops_.front().position) return stops_.front().color;
    if (t >= stops_.back().position) return stops_.back().color;
    for (std::size_t i = 1; i < stops_.size(); ++i) {
        const Stop& hi = stops_[i];
        if (t <= hi.position) {
            const Stop& lo = stops_[i - 1];
            float span = hi.position - lo.position;
            // With stops at 0.2 and 0.6, t = 0.3 gives k = 0.25.
            float k = span > 0.f ? (t - lo.position) / span : 1.f;
            return lerp(lo.color, hi.color, k);
        }
    }
    return stops_.back().color;
}

} // namespace tavrin
