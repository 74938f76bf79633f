// Label component: plain text and measuring.
#include "platform/view/Label.h"

#include "platform/view/Draw.h"

#include "platform/text/RichText.h"
#include "platform/view/TextMeasurer.h"
#include "platform/view/View.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

std::string Label::describe() const {
    std::string plain = plainText();
    if (plain.size() > 60) plain = plain.substr(0, 57) + "...";
    return "text='" + plain + "'";
}

std::string Label::plainText() const { return stripMarkup(text_); }

void Label::setLiteralText(std::string_view text) { text_ = escapeMarkup(text); }

Component::DrawSummary Label::drawSummary() const {
    if (text_.empty()) return {};
    std::uint64_t h = drawHashMix(0x1AB3u, std::string_view(text_));
    for (float f : {fontSize_, minFontSize_, color_.r, color_.g, color_.b, color_.a}) h = drawHashMix(h, f);
    h = drawHashMix(h, static_cast<std::uint64_t>(alignment_) * 4u + (wrap_ ? 2u : 0u) + (bold_ ? 1u : 0u));
    // A text may run past its rectangle (the renderer draws it whole).
    return {h | 1u, 1.f};
}

Vec2 Label::preferredSize() const {
    float maxWidth = wrap_ ? view().size().x : 0.f;
    return textMeasurer().measure(text_, fontSize_, bold_, maxWidth);
}

float Label::smallestFontSize() const {
    if (minFontSize_ > 0.f) return std::min(minFontSize_, fontSize_);
    return std::min(fontSize_, std::max(kSmallestSize, std::floor(fontSize_ * kDefaultShrink)));
}

namespace {

constexpr float kTolerance = 0.5f;

// The widest word of the text at the size (a wrapped text breaks a word
// wider than its line in the middle, which the fit never accepts).
float widestWord(const std::string& plain, float size, bool bold) {
    float widest = 0.f;
    std::size_t i = 0;
    while (i < plain.size()) {
        const std::size_t start = plain.find_first_not_of(" \n\t", i);
        if (start == std::string::npos) break;
        std::size_t end = plain.find_first_of(" \n\t", start);
        if (end == std::string::npos) end = plain.size();
        widest = std::max(widest, textMeasurer().measure(escapeMarkup(plain.substr(start, end - start)), size,
                                                         bold, 0.f).x);
        i = end;
    }
    return widest;
}

} // namespace

Label::Fit Label::fit() const {
    const Vec2 box = view().size();
    FitKey key{text_, box, fontSize_, minFontSize_, wrap_, bold_, &textMeasurer()};
    if (key == fitKey_) return fit_;
    fitKey_ = std::move(key);
    const auto measureAt = [&](float size, bool wrap) {
        return textMeasurer().measure(text_, size, bold_, wrap ? box.x : 0.f);
    };
    if (text_.empty() || box.x <= 0.f || box.y <= 0.f) {
        fit_ = {fontSize_, wrap_, true, text_.empty() ? Vec2{} : measureAt(fontSize_, wrap_)};
        return fit_;
    }
    const std::string plain = plainText();
    // A line's ink is lower than its line height: a single line a little
    // taller than a tight rectangle still reads as inside it.
    const auto fitsAt = [&](float size, bool wrap, Vec2& measured) {
        measured = measureAt(size, wrap);
        if (measured.x > box.x + kTolerance || measured.y > box.y + size * 0.3f + kTolerance) return false;
        return !wrap || widestWord(plain, size, bold_) <= box.x + kTolerance;
    };
    const float smallest = smallestFontSize();
    for (bool wrap : {wrap_, true}) {
        if (wrap != wrap_ && wrap_) break; // a wrapping label has tried it
        for (float size = fontSize_;; size = std::max(smallest, size - 1.f)) {
            Vec2 measured;
            if (fitsAt(size, wrap, measured)) {
                fit_ = {size, wrap, true, measured};
                return fit_;
            }
            if (size <= smallest) break;
        }
    }
    fit_ = {smallest, wrap_, false, measureAt(smallest, wrap_)};
    return fit_;
}

} // namespace tavrin
