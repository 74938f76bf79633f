// The rich-text label: markup text (<b>, <color=...>, <size=N>,
// <sprite=N>, line breaks) drawn inside its view's rectangle with a font
// size, colour, alignment and wrapping. Backends parse the markup for
// drawing; plainText() gives what a reader sees.
#pragma once

#include "platform/view/Color.h"
#include "platform/view/Component.h"
#include "platform/view/Geometry.h"

#include <string>
#include <string_view>

namespace tavrin {

enum class TextAlign {
    TopLeft, Top, TopRight,
    Left, Center, Right,
    BottomLeft, Bottom, BottomRight,
};

// Horizontal part: 0 left, 1 centre, 2 right. Vertical part: 0 top, 1 middle, 2 bottom.
inline int horizontalPart(TextAlign a) { return static_cast<int>(a) % 3; }
inline int verticalPart(TextAlign a) { return static_cast<int>(a) / 3; }

class Label : public Component {
public:
    Label() = default;
    explicit Label(std::string text) : text_(std::move(text)) {}

    std::string typeName() const override { return "Label"; }
    std::string describe() const override;

    const std::string& text() const { return text_; }
    // Markup: tags in it style the text.
    void setText(std::string text) { text_ = std::move(text); }
    // Shown exactly as it stands, tags and all (escapeMarkup): for text a
    // player typed or a peer sent.
    void setLiteralText(std::string_view text);
    // The text without markup; sprites show as nothing.
    std::string plainText() const;

    float fontSize() const { return fontSize_; }
    void setFontSize(float s) { fontSize_ = s; }
    const Color& color() const { return color_; }
    void setColor(const Color& c) { color_ = c; }
    float alpha() const { return color_.a; }
    void setAlpha(float a) { color_.a = a; }
    TextAlign alignment() const { return alignment_; }
    void setAlignment(TextAlign a) { alignment_ = a; }
    bool wrap() const { return wrap_; }
    void setWrap(bool w) { wrap_ = w; }
    bool bold() const { return bold_; }
    void setBold(bool b) { bold_ = b; }
    // A text wider (or, wrapped, taller) than its rectangle is fitted: the
    // font shrinks in whole steps down to the minimum size; when even that
    // is too wide for one line and the rectangle has room for more lines, a
    // label that does not wrap wraps at word boundaries. 0 = the default
    // minimum (kDefaultShrink of the font size, at least kSmallestSize or
    // the font size when it is smaller).
    static constexpr float kDefaultShrink = 0.6f;
    static constexpr float kSmallestSize = 20.f;
    float minFontSize() const { return minFontSize_; }
    void setMinFontSize(float s) { minFontSize_ = s; }
    float smallestFontSize() const;

    struct Fit {
        float fontSize = 0.f; // what the text is drawn at
        bool wrap = false;    // whether it is drawn wrapped at the width
        bool fits = true;     // false: too long even at the smallest size
        Vec2 size;            // the drawn text's size at that fit
    };
    // The fit for the current text and rectangle (kept until one of them,
    // the font settings or the measurer changes). A view without an area
    // yet (0 wide or high) fits as set.
    Fit fit() const;
    // The font size the text is drawn at, after shrinking to fit.
    float effectiveFontSize() const { return fit().fontSize; }
    bool effectiveWrap() const { return fit().wrap; }

    // Labels are tap surfaces only when asked (a tappable text link), so
    // text over a button never hides the button from the hit test; a hit on
    // a label's view still reaches its ancestors' handlers.
    bool raycastTarget() const { return raycastTarget_; }
    void setRaycastTarget(bool r) { raycastTarget_ = r; }
    bool isTapSurface() const override { return raycastTarget_; }
    DrawSummary drawSummary() const override;

    // Measured by the process-wide text measurer; wraps at the view's width
    // when wrapping is on.
    Vec2 preferredSize() const override;

private:
    std::string text_;
    float fontSize_ = 40.f;
    Color color_ = colors::white;
    TextAlign alignment_ = TextAlign::Center;
    bool wrap_ = true;
    bool bold_ = false;
    float minFontSize_ = 0.f;
    bool raycastTarget_ = false;

    struct FitKey {
        std::string text;
        Vec2 box;
        float fontSize = -1.f, minFontSize = 0.f;
        bool wrap = false, bold = false;
        const void* measurer = nullptr;
        bool operator==(const FitKey&) const = default;
    };
    mutable FitKey fitKey_;
    mutable Fit fit_;
};

} // namespace tavrin
