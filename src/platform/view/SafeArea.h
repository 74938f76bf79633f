// The advert banner's strip: a band along the bottom of the 1080 x 1920
// canvas that the banner advert covers on every screen. Layouts keep it free
// (a safe-area view, View::setSafeArea, is placed above it), the house
// banner is drawn in it, and the layout check of every scene finds anything
// a player must tap or read inside it.
#pragma once

#include "platform/view/Geometry.h"

namespace tavrin::safearea {

inline constexpr float kCanvasWidth = 1080.f;
inline constexpr float kCanvasHeight = 1920.f;
// Tall enough for the standard banner sizes scaled to the canvas width.
inline constexpr float kBannerHeight = 160.f;

// The banner's rectangle in canvas units (y up, origin bottom-left).
constexpr Rect bannerRect() { return Rect(0.f, 0.f, kCanvasWidth, kBannerHeight); }

} // namespace tavrin::safearea
