// The icons of rich text (<sprite=N>): square cells of one sprite sheet,
// left to right, at the packaged picture "UI/inlineSprites" (cell 0 the
// coin, cell 1 the video icon). Until that sheet exists, or for a cell it
// lacks, the two icons are drawn here in code so texts never lose them.
#pragma once

#include "platform/sdl/Surfaces.h"

#include <string_view>

namespace tavrin::sdl {

inline constexpr std::string_view kInlineSpriteSheet = "UI/inlineSprites";

// The icon's pixels at their own size (ARGB8888); nullptr for an index the
// sheet does not have and that has no drawn stand-in.
SharedSurface inlineSprite(int index);
// The icon resampled to side x side pixels, kept for reuse (texts with the
// coin are rasterised often: every balance change).
SharedSurface inlineSpriteAt(int index, int side);
// Forgets the loaded sheet (tests that change the packaged folder).
void resetInlineSprites();

} // namespace tavrin::sdl
