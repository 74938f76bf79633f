// Label component: plain text and measuring.
#include "platform/view/Label.h"

#include "platform/view/Draw.h"

#include "platform/text/RichText.h"
#include "platform/view/TextMeasurer.h"
#include "platform/view/View.h"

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

float Label::effectiveFontSize() const {
    if (minFontSize_ <= 0.f || minFontSize_ >= fontSize_) return fontSize_;
    Vec2 box = view().size();
    float size = fontSize_;
    // Whole steps down from the font size, as shrink-to-fit texts do.
    while (size > minFontSize_) {
        Vec2 m = textMeasurer().measure(text_, size, bold_, wrap_ ? box.x : 0.f);
        if (m.x <= box.x + 0.01f && m.y <= box.y + 0.01f) return size;
        size -= 1.f;
    }
    return minFontSize_;
}

} // namespace tavrin
