// Sharing the screen: once the current frame is drawn, the screen is
// captured, brought down to at most 1080 pixels high, composed onto a square
// picture as tall as it (shifted right by a quarter of the side) and handed
// to the share sheet under `screenshotName`.
#pragma once

#include "platform/layout/Controller.h"
#include "platform/services/SharePicture.h"
#include "platform/view/Color.h"

#include <string>

namespace tavrin {

// The square picture shared for a screenshot. A screenshot taller than 1080
// pixels is first scaled (bilinear) to a height of 1080 and a width of
// 1080 / height * width, truncated. The square's side is the (scaled) height;
// each screenshot pixel lands at its own position shifted right by a quarter
// of the side (pixels past the right edge are cut), blended over
// `background` by its opacity. An empty screenshot gives an empty picture.
RgbaPicture composeSharePicture(const RgbaPicture& screenshot,
                                Color background = Color::rgba8(11, 30, 63));

class screenShotShare : public Controller {
public:
    std::string screenshotName = "TavrinScreenshot";

    void declare(ControllerDecl& decl) override;
    // Starts the two-frame sharing task, owned by this object's view. When
    // nothing can be captured the failure is logged and nothing is shared.
    void OneStepSharing();
};

} // namespace tavrin
