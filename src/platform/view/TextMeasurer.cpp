// The deterministic measurer and the process-wide measurer slot.
#include "platform/view/TextMeasurer.h"

#include "platform/text/RichText.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tavrin {

namespace {

// Estimates text size from character counts alone and holds the measurer shared by the whole
// process. The slot is a function-local static, so it is filled with a SimpleTextMeasurer on first
// use and is never null. textMeasurer() hands out a reference into it, and setTextMeasurer() swaps
// the object behind it, so a reference should be fetched for each use and not kept across a swap.
std::shared_ptr<const TextMeasurer>& slot() {
    static std::shared_ptr<const TextMeasurer> m = std::make_shared<SimpleTextMeasurer>();
    return m;
}

// Code points of a UTF-8 text (continuation bytes are not counted).
std::size_t codepoints(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace

// Empty text still counts as one line, and a trailing line break adds an empty line: "a\n" is two
// lines high.
Vec2 SimpleTextMeasurer::measure(std::string_view markup, float fontSize, bool bold, float maxWidth) const {
    std::string plain = stripMarkup(markup);
    float advance = fontSize * (bold ? 0.55f : 0.5f);
    float lineHeight = fontSize * 1.2f;
    float widest = 0.f;
    int lines = 0;
    std::size_t start = 0;
    while (start <= plain.size()) {
        auto end = plain.find('\n', start);
        if (end == std::string::npos) end = plain.size();
        std::string_view line(plain.data() + start, end - start);
        float width = static_cast<float>(codepoints(line)) * advance;
        if (maxWidth > 0.f && width > maxWidth) {
            // Greedy word wrap; words longer than a line are broken.
            float cur = 0.f;
            int wrapped = 1;
            std::size_t i = 0;
            while (i < line.size()) {
                std::size_t sp = line.find(' ', i);
                if (sp == std::string_view::npos) sp = line.size();
                float w = static_cast<float>(codepoints(line.substr(i, sp - i))) * advance;
                float space = cur > 0.f ? advance : 0.f;
                // At font size 10 (advance 5) and maxWidth 22, "aaa bbb" needs 15 + 5 + 15 = 35,
                // so the second word wraps and the result is 15 x 24.
                if (cur > 0.f && cur + space + w > maxWidth) {
                    widest = std::max(widest, cur);
                    ++wrapped;
                    cur = 0.f;
                    space = 0.f;
                }
                // A word 50 wide with maxWidth 20 fills two lines and leaves 10 in cur for the
                // next word to follow.
                while (w > maxWidth) {
                    ++wrapped;
                    w -= maxWidth;
                    widest = std::max(widest, maxWidth);
                }
                cur += space + w;
                i = sp + 1;
            }
            widest = std::max(widest, cur);
            lines += wrapped;
        } else {
            widest = std::max(widest, width);
            ++lines;
        }
        start = end + 1;
    }
    return {widest, static_cast<float>(lines) * lineHeight};
}

const TextMeasurer& textMeasurer() { return *slot(); }

void setTextMeasurer(std::shared_ptr<const TextMeasurer> measurer) {
    // Null puts the simple measurer back, which keeps the dereference in textMeasurer() valid.
    slot() = measurer ? std::move(measurer) : std::make_shared<SimpleTextMeasurer>();
}

} // namespace tavrin
