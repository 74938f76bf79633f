// The view tree's text measurer backed by the real fonts: label sizes for
// layouts, fitters and shrink-to-fit come from the same layout the renderer
// draws (at one pixel per canvas unit). Results are memoised, since the
// layout pass asks for the same texts every frame.
#pragma once

#include "platform/sdl/TextLayout.h"
#include "platform/view/TextMeasurer.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace tavrin::sdl {

class SdlTextMeasurer : public TextMeasurer {
public:
    // Measures in the face labels are drawn in (labelFamily).
    Vec2 measure(std::string_view markup, float fontSize, bool bold, float maxWidth) const override;

private:
    TtfMetrics metrics_;
    mutable std::mutex mutex_;
    mutable std::unordered_map<std::string, Vec2> memo_;
};

} // namespace tavrin::sdl
