// Screen capture: the frame as drawn, as a picture (the share feature). The
// desktop form reads the window's frame before it is shown; the offscreen
// form draws the engine's trees on a surface on request, so headless runs
// capture real pixels too.
#pragma once

#include "platform/services/SharePicture.h"

#include <memory>

namespace tavrin {

class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    // The canvas area of the current frame; an empty picture when nothing
    // can be captured. Call after the frame has been drawn (at the end of
    // the frame).
    virtual RgbaPicture capture() = 0;

    // Without an installed one, capture() gives an empty picture.
    static ScreenCapture& global();
    static void install(std::shared_ptr<ScreenCapture> capture);
};

} // namespace tavrin
