// Tweens of views and their components: the forms the screens use (panels
// that scale and fade, cards that fly, loaders that turn, bars that fill).
//
// Every tween here is bound to the view (killTarget(&view) stops the tweens
// of the view and of its components) and dies with it. Each starts from the
// value the property has when the tween starts (after its delay), so tweens
// can be chained in sequences. The manager defaults to the process-wide one.
#pragma once

#include <functional>

#include "platform/anim/TweenManager.h"
#include "platform/text/Color.h"
#include "platform/view/Geometry.h"

namespace tavrin {

class View;
class Picture;
class Label;
class OpacityGroup;

TweenTarget tweenTargetOf(const View& view);

// Blend of two points, so Vec2 values can be tweened with TweenManager::to.
inline Vec2 lerp(Vec2 from, Vec2 to, double t) {
    return Vec2::lerp(from, to, static_cast<float>(t));
}

Tween tweenScale(View& view, Vec2 scale, double duration, TweenManager& manager = tweens());
Tween tweenScale(View& view, float scale, double duration, TweenManager& manager = tweens());
// The pivot's position in the parent's space.
Tween tweenLocalMove(View& view, Vec2 position, double duration, TweenManager& manager = tweens());
Tween tweenAnchoredMove(View& view, Vec2 position, double duration,
                        TweenManager& manager = tweens());
// Z rotation in degrees, taken literally: from 0 to -180 turns half a turn
// clockwise, from 10 to 370 a full turn.
Tween tweenRotation(View& view, float degrees, double duration, TweenManager& manager = tweens());

Tween tweenFade(Picture& picture, float alpha, double duration, TweenManager& manager = tweens());
Tween tweenFade(Label& label, float alpha, double duration, TweenManager& manager = tweens());
Tween tweenFade(OpacityGroup& group, float alpha, double duration,
                TweenManager& manager = tweens());
Tween tweenFill(Picture& picture, float amount, double duration, TweenManager& manager = tweens());
Tween tweenColor(Picture& picture, Color color, double duration, TweenManager& manager = tweens());
Tween tweenColor(Label& label, Color color, double duration, TweenManager& manager = tweens());

// A plain value from `from` to `to` handed to onUpdate, owned by `owner`
// (counters that roll up, custom properties).
Tween tweenValue(View& owner, double from, double to, double duration,
                 std::function<void(double)> onUpdate, TweenManager& manager = tweens());

} // namespace tavrin
