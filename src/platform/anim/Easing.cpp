// The easing curves, written from their textbook formulas.
#include "platform/anim/Easing.h"

#include <cmath>
#include <numbers>

namespace tavrin {

// Turns linear tween progress into eased progress: the ends are pinned first, then one closed
// formula per curve runs on the open interval. TweenerNode::play passes mirrored progress on
// backward yoyo loops, so a curve retraces itself there.
double applyEase(Ease ease, double t) {
    constexpr double pi = std::numbers::pi;
    constexpr double back = 1.70158; // ~10% overshoot
    constexpr double backInOut = back * 1.525;
    // Pinning keeps the ends exact; the InElastic formula alone would give about -0.0005 at t = 0.
    if (t <= 0.0)
        return 0.0;
    if (t >= 1.0)
        return 1.0;
    switch (ease) {
    case Ease::Linear:
        return t;
    case Ease::InQuad:
        return t * t;
    case Ease::OutQuad:
        return 1.0 - (1.0 - t) * (1.0 - t);
    case Ease::InOutQuad:
        // The halves meet at 0.5; t = 0.75 gives 1 - 0.25 / 2 = 0.875.
        return t < 0.5 ? 2.0 * t * t : 1.0 - std::pow(-2.0 * t + 2.0, 2) / 2.0;
    case Ease::InCubic:
        return t * t * t;
    case Ease::OutCubic:
        return 1.0 - std::pow(1.0 - t, 3);
    case Ease::InOutCubic:
        return t < 0.5 ? 4.0 * t * t * t : 1.0 - std::pow(-2.0 * t + 2.0, 3) / 2.0;
    case Ease::InSine:
        return 1.0 - std::cos(t * pi / 2.0);
    case Ease::OutSine:
        return std::sin(t * pi / 2.0);
    case Ease::InOutSine:
        return -(std::cos(pi * t) - 1.0) / 2.0;
    case Ease::InBack:
        // Dips below zero first: t = 0.5 gives about -0.088.
        return (back + 1.0) * t * t * t - back * t * t;
    case Ease::OutBack: {
        const double u = t - 1.0;
        return 1.0 + (back + 1.0) * u * u * u + back * u * u;
    }
    case Ease::InOutBack: {
        const double u = 2.0 * t;
        if (t < 0.5)
            return (u * u * ((backInOut + 1.0) * u - backInOut)) / 2.0;
        // v runs from -1 to 0, and v = -1 yields 0.5, joining the first half.
        const double v = u - 2.0;
        return (v * v * ((backInOut + 1.0) * v + backInOut) + 2.0) / 2.0;
    }
    case Ease::InElastic: {
        constexpr double c = 2.0 * pi / 3.0;
        return -std::pow(2.0, 10.0 * t - 10.0) * std::sin((10.0 * t - 10.75) * c);
    }
    case Ease::OutElastic: {
        constexpr double c = 2.0 * pi / 3.0;
        // The swing shrinks as 2^(-10t), to 1/32 by t = 0.5.
        return std::pow(2.0, -10.0 * t) * std::sin((10.0 * t - 0.75) * c) + 1.0;
    }
    case Ease::InOutElastic: {
        constexpr double c = 2.0 * pi / 4.5;
        if (t < 0.5)
            return -(std::pow(2.0, 20.0 * t - 10.0) * std::sin((20.0 * t - 11.125) * c)) / 2.0;
        return (std::pow(2.0, -20.0 * t + 10.0) * std::sin((20.0 * t - 11.125) * c)) / 2.0 + 1.0;
    }
    }
    // Reached only by a value outside the enumerators, which plays linearly.
    return t;
}

} // namespace tavrin
