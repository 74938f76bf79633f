// Screenshot composition and sharing.
#include "shell/screenShotShare.h"

#include "platform/core/Log.h"
#include "platform/sdl/ScreenCapture.h"
#include "platform/task/TaskScheduler.h"

#include <algorithm>

namespace tavrin {

RgbaPicture composeSharePicture(const RgbaPicture& screenshot, Color background) {
    if (screenshot.width <= 0 || screenshot.height <= 0)
        return {};
    RgbaPicture shot;
    // Points at the original unless it is scaled, which avoids a copy. `shot` is declared outside
    // the branch because src may point to it until the end.
    const RgbaPicture* src = &screenshot;
    if (screenshot.height > 1080) {
        // For example, 3840 x 2160 becomes 1920 x 1080. A picture 1 wide and 2400 high would
        // truncate to width 0, so the width is held at 1 or more.
        int w = static_cast<int>(1080.0 / screenshot.height * screenshot.width);
        shot = scaleBilinear(screenshot, std::max(1, w), 1080);
        src = &shot;
    }
    const int side = src->height;
    RgbaPicture out(side, side);
    const std::uint8_t bg[4] = {background.r8(), background.g8(), background.b8(), background.a8()};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            std::copy(bg, bg + 4, out.at(x, y));
    // A 1920 x 1080 picture gives side 1080 and shift 270, so its first 810 columns are kept and
    // the rest cut. One 486 wide fills columns 270 to 755, with background on both sides.
    const int shift = side / 4;
    const int width = std::min(src->width, side - shift);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* s = src->at(x, y);
            std::uint8_t* d = out.at(x + shift, y);
            const float a = std::clamp(s[3] / 255.f, 0.f, 1.f);
            // The added 0.5 turns truncation into rounding: 200 at opacity 128 over 11 gives
            // 105.87, stored as 106.
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<std::uint8_t>(s[c] * a + d[c] * (1.f - a) + 0.5f);
            d[3] = static_cast<std::uint8_t>(std::min(255.f, s[3] + d[3] * (1.f - a) + 0.5f));
        }
    }
    return out;
}

namespace {

// The name is taken by value because the task outlives the call that starts it; a reference could
// dangle after the first wait.
Task shareTask(std::string name) {
    co_await endOfFrame();
    RgbaPicture shot = ScreenCapture::global().capture();
    if (shot.width <= 0 || shot.height <= 0) {
        log::error("ScreenshotFailed: nothing could be captured");
        co_return;
    }
    ShareSheet::global().share(composeSharePicture(shot), name, "", "");
}

} // namespace

void screenShotShare::declare(ControllerDecl& s) {
    s.field("screenshotName", screenshotName);
    s.operation("OneStepSharing", [this] { OneStepSharing(); });
}

void screenShotShare::OneStepSharing() {
    tasks().start(view().ref(), shareTask(screenshotName));
}

} // namespace tavrin
