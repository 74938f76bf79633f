// The picture component: a sprite drawn over its view's rectangle, tinted by
// a colour, optionally filled partly (progress bars, radial timers), and a
// tap surface whose transparent pixels can let taps through.
#pragma once

#include "platform/view/Assets.h"
#include "platform/view/Color.h"
#include "platform/view/Component.h"

#include <string>

namespace tavrin {

enum class FillMethod {
    None,       // the whole picture
    Horizontal, // fillOrigin 0 = from the left, 1 = from the right
    Vertical,   // fillOrigin 0 = from the bottom, 1 = from the top
    Radial360,  // fillOrigin 0 = from the bottom, 1 right, 2 top, 3 left
};

class Picture : public Component {
public:
    Picture() = default;
    explicit Picture(PictureRef sprite) : sprite_(std::move(sprite)) {}

    std::string typeName() const override { return "Picture"; }
    std::string describe() const override;

    // A null sprite draws a plain rectangle of the colour.
    const PictureRef& sprite() const { return sprite_; }
    void setSprite(PictureRef sprite) { sprite_ = std::move(sprite); }
    // Loads the packaged picture of the key; false (sprite unchanged) when
    // it does not exist.
    bool setSpriteKey(std::string_view key);
    // The sprite's name ("" without a sprite).
    std::string spriteName() const;
    // Sets the view's size to the sprite's native size.
    void setNativeSize();

    const Color& color() const { return color_; }
    void setColor(const Color& c) { color_ = c; }
    float alpha() const { return color_.a; }
    void setAlpha(float a) { color_.a = a; }

    FillMethod fillMethod() const { return fillMethod_; }
    void setFillMethod(FillMethod m) { fillMethod_ = m; }
    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float f);
    int fillOrigin() const { return fillOrigin_; }
    void setFillOrigin(int o) { fillOrigin_ = o; }
    bool fillClockwise() const { return fillClockwise_; }
    void setFillClockwise(bool c) { fillClockwise_ = c; }

    // Keeps the sprite's aspect ratio inside the rectangle (centred).
    bool preserveAspect() const { return preserveAspect_; }
    void setPreserveAspect(bool p) { preserveAspect_ = p; }
    // The rectangle actually covered, in the view's space (preserve aspect
    // applied).
    Rect drawnRect() const;

    // Taps on pixels whose alpha is below the threshold pass through;
    // 0 = the whole rectangle takes taps.
    float alphaHitThreshold() const { return alphaHitThreshold_; }
    void setAlphaHitThreshold(float t) { alphaHitThreshold_ = t; }
    bool raycastTarget() const { return raycastTarget_; }
    void setRaycastTarget(bool r) { raycastTarget_ = r; }

    bool isTapSurface() const override { return raycastTarget_; }
    DrawSummary drawSummary() const override;
    bool containsLocal(Vec2 local) const override;
    Vec2 preferredSize() const override;

private:
    PictureRef sprite_;
    Color color_ = colors::white;
    FillMethod fillMethod_ = FillMethod::None;
    float fillAmount_ = 1.f;
    int fillOrigin_ = 0;
    bool fillClockwise_ = true;
    bool preserveAspect_ = false;
    float alphaHitThreshold_ = 0.f;
    bool raycastTarget_ = true;
};

} // namespace tavrin
