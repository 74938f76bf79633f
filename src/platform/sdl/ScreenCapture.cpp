// The process-wide screen capture slot.
#include "platform/sdl/ScreenCapture.h"

namespace tavrin {

namespace {

// Keeps one process-wide capture object in a function-local static, so global() has something to
// dereference from the first call on; installing null puts back the version that returns an empty
// picture.
class NoCapture : public ScreenCapture {
public:
    RgbaPicture capture() override { return {}; }
};

std::shared_ptr<ScreenCapture>& slot() {
    static std::shared_ptr<ScreenCapture> c = std::make_shared<NoCapture>();
    return c;
}

} // namespace

ScreenCapture& ScreenCapture::global() { return *slot(); }

void ScreenCapture::install(std::shared_ptr<ScreenCapture> capture) {
    slot() = capture ? std::move(capture) : std::make_shared<NoCapture>();
}

} // namespace tavrin
