// View tweens: each one a getter and setter pair on the generic engine.
#include "platform/anim/ViewTweens.h"

#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "platform/view/View.h"

namespace tavrin {

// Builds tweens that animate a view, or a picture, label or opacity group, from its present value
// to a given end value. Each builder pairs a getter with a setter and hands them to the manager;
// the getter runs when the tween starts, after any delay, so changes made while it waits are
// picked up. The lambdas hold raw pointers, guarded by the target made here from the view's
// address and lifetime. tweenValue differs: its start value is fixed at the call.
TweenTarget tweenTargetOf(const View& view) {
    return TweenTarget::of(&view, view.ref());
}

Tween tweenScale(View& view, Vec2 scale, double duration, TweenManager& m) {
    View* v = &view;
    return m.to(
        tweenTargetOf(view), [v] { return v->localScale(); }, [v](Vec2 s) { v->setLocalScale(s); },
        scale, duration);
}

Tween tweenScale(View& view, float scale, double duration, TweenManager& m) {
    return tweenScale(view, Vec2{scale, scale}, duration, m);
}

Tween tweenLocalMove(View& view, Vec2 position, double duration, TweenManager& m) {
    View* v = &view;
    return m.to(
        tweenTargetOf(view), [v] { return v->localPosition(); },
        [v](Vec2 p) { v->setLocalPosition(p); }, position, duration);
}

Tween tweenAnchoredMove(View& view, Vec2 position, double duration, TweenManager& m) {
    View* v = &view;
    return m.to(
        tweenTargetOf(view), [v] { return v->anchoredPosition(); },
        [v](Vec2 p) { v->setAnchoredPosition(p); }, position, duration);
}

// Degrees are interpolated as plain numbers, without taking the shorter way round: from 350 to 10,
// eased progress 0.5 gives 350 - 340 * 0.5 = 180.
Tween tweenRotation(View& view, float degrees, double duration, TweenManager& m) {
    View* v = &view;
    return m.to(
        tweenTargetOf(view), [v] { return v->rotation(); }, [v](float d) { v->setRotation(d); },
        degrees, duration);
}

namespace {
// Pictures, labels and opacity groups share the alpha pair.
template <class Faded>
Tween fadeAlpha(Faded& faded, float alpha, double duration, TweenManager& m) {
    // The target is the view, not this object, so it must live as long as its view. For the same
    // reason killTarget() needs the view's address to stop a fade.
    Faded* f = &faded;
    return m.to(
        tweenTargetOf(faded.view()), [f] { return f->alpha(); }, [f](float a) { f->setAlpha(a); },
        alpha, duration);
}
} // namespace

Tween tweenFade(Picture& picture, float alpha, double duration, TweenManager& m) {
    return fadeAlpha(picture, alpha, duration, m);
}

Tween tweenFade(Label& label, float alpha, double duration, TweenManager& m) {
    return fadeAlpha(label, alpha, duration, m);
}

Tween tweenFade(OpacityGroup& group, float alpha, double duration, TweenManager& m) {
    return fadeAlpha(group, alpha, duration, m);
}

Tween tweenFill(Picture& picture, float amount, double duration, TweenManager& m) {
    Picture* p = &picture;
    return m.to(
        tweenTargetOf(picture.view()), [p] { return p->fillAmount(); },
        [p](float f) { p->setFillAmount(f); }, amount, duration);
}

Tween tweenColor(Picture& picture, Color color, double duration, TweenManager& m) {
    Picture* p = &picture;
    // Color has no arithmetic type, so lerpValue uses the lerp overload found beside Color.
    return m.to(
        tweenTargetOf(picture.view()), [p] { return p->color(); },
        [p](const Color& c) { p->setColor(c); }, color, duration);
}

Tween tweenColor(Label& label, Color color, double duration, TweenManager& m) {
    Label* l = &label;
    return m.to(
        tweenTargetOf(label.view()), [l] { return l->color(); },
        [l](const Color& c) { l->setColor(c); }, color, duration);
}

Tween tweenValue(View& owner, double from, double to, double duration,
                 std::function<void(double)> onUpdate, TweenManager& m) {
    return m.fromTo(tweenTargetOf(owner), from, to, duration, [f = std::move(onUpdate)](double v) {
        // Calling an empty std::function throws; with this check the tween can serve as a plain
        // timer.
        if (f)
            f(v);
    });
}

} // namespace tavrin
