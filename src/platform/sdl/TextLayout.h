// Rich text laid out into lines: the runs of a marked-up text are cut into
// words, wrapped greedily at spaces inside a width (a word longer than a line
// is broken between characters), then each line's words of one style are
// joined into segments with their positions. Line breaks are decided with
// the metrics of the text at its own size in canvas units, so a text wraps
// the same way whatever scale it is drawn at; positions and sizes are given
// at the drawing scale (pixels). Inline sprites are square icons one font
// size high that sit on the baseline like capitals.
#pragma once

#include "platform/sdl/Fonts.h"
#include "platform/text/Color.h"
#include "platform/text/RichText.h"
#include "platform/view/Geometry.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavrin::sdl {

// Glyph measures of a face at a size (canvas units or pixels alike).
class FontMetrics {
public:
    virtual ~FontMetrics() = default;
    virtual float width(std::string_view text, FontFamily family, bool bold, float size) const = 0;
    // Ascent above and descent below the baseline (both positive), and the
    // distance between baselines.
    virtual float ascent(FontFamily family, bool bold, float size) const = 0;
    virtual float descent(FontFamily family, bool bold, float size) const = 0;
    virtual float lineHeight(FontFamily family, bool bold, float size) const = 0;
};

// Metrics of the real fonts (SDL_ttf at the size rounded to whole pixels).
class TtfMetrics : public FontMetrics {
public:
    float width(std::string_view text, FontFamily family, bool bold, float size) const override;
    float ascent(FontFamily family, bool bold, float size) const override;
    float descent(FontFamily family, bool bold, float size) const override;
    float lineHeight(FontFamily family, bool bold, float size) const override;
};

struct TextStyle {
    FontFamily family = FontFamily::Body;
    float fontSize = 40.f;
    bool bold = false;
    Color color{1.f, 1.f, 1.f, 1.f};
    int horizontal = 1;     // 0 left, 1 centre, 2 right (lines inside the block)
    float wrapWidth = 0.f;  // canvas units; <= 0: break only at line breaks
};

struct TextPiece {
    enum class Kind { Text, Sprite };
    Kind kind = Kind::Text;
    std::string text; // Text: the segment, spaces included
    int sprite = -1;  // Sprite: icon index
    bool bold = false;
    Color color;
    float size = 0.f; // font size at the drawing scale (pixels)
    float x = 0.f;    // left edge in the block
    float top = 0.f;  // top edge in the block (y down)
    float width = 0.f;
    float height = 0.f;
};

struct TextLine {
    float top = 0.f;
    float height = 0.f;
    float baseline = 0.f; // from the block's top
    float width = 0.f;    // trailing spaces not counted
    std::vector<TextPiece> pieces;
};

struct TextLayout {
    std::vector<TextLine> lines;
    Vec2 size; // the block: widest line by the sum of line heights (pixels)
};

// Lays the text out. `scale` is pixels per canvas unit. An empty text has
// no lines and a zero size.
TextLayout layoutText(const RichText& text, const TextStyle& style, const FontMetrics& metrics, float scale = 1.f);
TextLayout layoutText(std::string_view markup, const TextStyle& style, const FontMetrics& metrics, float scale = 1.f);

} // namespace tavrin::sdl
