// Real-font text measuring with a memo; see SdlTextMeasurer.h.
#include "platform/sdl/SdlTextMeasurer.h"

#include <cmath>

namespace tavrin::sdl {

// Answers from a memo and lays the text out only on a miss, holding the lock throughout.
Vec2 SdlTextMeasurer::measure(std::string_view markup, float fontSize, bool bold, float maxWidth) const {
    // Size and width are keyed in hundredths: 18.5 bold at width 120 gives 1850b12000| and then
    // the markup.
    std::string key = std::to_string(std::lround(fontSize * 100.f)) + (bold ? "b" : "r") +
                      std::to_string(std::lround(std::max(0.f, maxWidth) * 100.f)) + "|" + std::string(markup);
    std::lock_guard lock(mutex_);
    if (auto it = memo_.find(key); it != memo_.end()) return it->second;
    TextStyle style;
    style.family = labelFamily(bold);
    style.fontSize = fontSize;
    style.bold = bold;
    style.wrapWidth = maxWidth;
    Vec2 size = layoutText(markup, style, metrics_, 1.f).size;
    // Emptying the whole memo bounds its memory when texts keep changing.
    if (memo_.size() > 8192) memo_.clear();
    memo_.emplace(std::move(key), size);
    return size;
}

} // namespace tavrin::sdl
