// Easing curves for tweens. Each maps progress t in [0, 1] to an eased
// progress with f(0) = 0 and f(1) = 1; back and elastic leave [0, 1] on the
// way (that overshoot is the point of them).
#pragma once

namespace tavrin {

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
};

double applyEase(Ease ease, double t);

} // namespace tavrin
