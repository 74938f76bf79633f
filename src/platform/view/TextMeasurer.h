// Text measuring, the one thing the view tree needs from a font system:
// label preferred sizes for layouts and fitters. The SDL backend measures
// with real fonts; headless runs without fonts use the deterministic
// measurer below, so layout results do not depend on the machine.
#pragma once

#include "platform/view/Geometry.h"

#include <memory>
#include <string_view>

namespace tavrin {

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // Size of `markup` (rich text, tags are not drawn) at the font size.
    // maxWidth > 0 wraps at word boundaries (a word longer than a line is
    // broken); maxWidth <= 0 breaks lines only at line breaks.
    virtual Vec2 measure(std::string_view markup, float fontSize, bool bold, float maxWidth) const = 0;
};

// Every character of the plain text advances 0.5 x the font size (0.55 x
// bold), a line is 1.2 x the font size high.
class SimpleTextMeasurer : public TextMeasurer {
public:
    Vec2 measure(std::string_view markup, float fontSize, bool bold, float maxWidth) const override;
};

// The process-wide measurer; the simple one until a backend installs its own.
const TextMeasurer& textMeasurer();
void setTextMeasurer(std::shared_ptr<const TextMeasurer> measurer);

} // namespace tavrin
