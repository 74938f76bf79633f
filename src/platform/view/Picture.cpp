// Picture component: sprite keys, aspect fitting and the alpha hit test.
#include "platform/view/Picture.h"

#include "platform/view/Draw.h"

#include "platform/view/View.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

std::string Picture::describe() const {
    std::string d = "sprite='" + spriteName() + "'";
    if (fillMethod_ != FillMethod::None) d += " fill=" + std::to_string(fillAmount_);
    if (color_.a < 1.f) d += " alpha=" + std::to_string(color_.a);
    return d;
}

bool Picture::setSpriteKey(std::string_view key) {
    PictureRef p = assets::picture(key);
    if (!p) return false;
    sprite_ = std::move(p);
    return true;
}

std::string Picture::spriteName() const { return sprite_ ? sprite_->name() : std::string(); }

void Picture::setNativeSize() {
    if (sprite_) view().setSize(sprite_->nativeSize());
}

void Picture::setFillAmount(float f) { fillAmount_ = std::clamp(f, 0.f, 1.f); }

Component::DrawSummary Picture::drawSummary() const {
    std::uint64_t h = drawHashMix(0xB1C7u, sprite_ ? sprite_->id() : 0u);
    for (float f : {color_.r, color_.g, color_.b, color_.a, fillAmount_}) h = drawHashMix(h, f);
    // The fields are packed side by side: clockwise in bit 0, the origin from bit 1, the method
    // from bit 4 and preserveAspect in bit 8. They stay distinct while the origin is below 8 and
    // the method below 16.
    h = drawHashMix(h, static_cast<std::uint64_t>(fillMethod_) * 16u + static_cast<std::uint64_t>(fillOrigin_) * 2u +
                           (fillClockwise_ ? 1u : 0u) + (preserveAspect_ ? 256u : 0u));
    // Setting the lowest bit keeps the hash from ever being zero.
    return {h | 1u, 0.f};
}

Rect Picture::drawnRect() const {
    Rect r = view().rect();
    // Empty sprites and rectangles leave here, so the divisions below have non-zero divisors.
    if (!preserveAspect_ || !sprite_ || sprite_->width() <= 0 || sprite_->height() <= 0 || r.width <= 0.f ||
        r.height <= 0.f)
        return r;
    float aspect = static_cast<float>(sprite_->width()) / static_cast<float>(sprite_->height());
    float w = r.width, h = r.height;
    // The side with room to spare shrinks. A 200 x 100 sprite in a 300 x 300 rectangle becomes 300
    // x 150, placed 75 up from the bottom.
    if (w / h > aspect) w = h * aspect;
    else h = w / aspect;
    return {r.x + (r.width - w) * 0.5f, r.y + (r.height - h) * 0.5f, w, h};
}

// Testing against the drawn rectangle keeps the empty bands beside an aspect-fitted sprite from
// taking taps.
bool Picture::containsLocal(Vec2 local) const {
    Rect r = drawnRect();
    if (!r.contains(local)) return false;
    if (alphaHitThreshold_ <= 0.f || !sprite_ || r.width <= 0.f || r.height <= 0.f) return true;
    float u = (local.x - r.x) / r.width;
    float v = 1.f - (local.y - r.y) / r.height; // pictures store rows top first
    // A coordinate of exactly 1 would index one past the last pixel, hence the clamps.
    int px = std::clamp(static_cast<int>(u * static_cast<float>(sprite_->width())), 0, sprite_->width() - 1);
    int py = std::clamp(static_cast<int>(v * static_cast<float>(sprite_->height())), 0, sprite_->height() - 1);
    return assets::sampleAlpha(*sprite_, px, py) >= alphaHitThreshold_;
}

Vec2 Picture::preferredSize() const {
    // Negative values mean no preferred size.
    if (!sprite_) return {-1.f, -1.f};
    return sprite_->nativeSize();
}

} // namespace tavrin
