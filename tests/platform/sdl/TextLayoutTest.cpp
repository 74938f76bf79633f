// Rich-text line breaking and placement with fixed glyph metrics (every
// character half the font size wide, bold a little wider), so expected
// positions are exact; and a check against the real fonts that measuring
// agrees with what is drawn.
#include "platform/sdl/SdlSystem.h"
#include "platform/sdl/SdlTextMeasurer.h"
#include "platform/sdl/TextLayout.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::sdl;

namespace {

class FixedMetrics : public FontMetrics {
public:
    float width(std::string_view text, FontFamily, bool bold, float size) const override {
        float n = 0;
        for (unsigned char c : text)
            if ((c & 0xC0) != 0x80) ++n;
        return n * size * (bold ? 0.6f : 0.5f);
    }
    float ascent(FontFamily, bool, float size) const override { return size * 0.8f; }
    float descent(FontFamily, bool, float size) const override { return size * 0.2f; }
    float lineHeight(FontFamily, bool, float size) const override { return size * 1.2f; }
};

// Lines as text, icons as "[N]", lines joined by "|".
std::string lines(const TextLayout& layout) {
    std::string out;
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        if (i) out += '|';
        for (const auto& p : layout.lines[i].pieces)
            out += p.kind == TextPiece::Kind::Sprite ? "[" + std::to_string(p.sprite) + "]" : p.text;
    }
    return out;
}

} // namespace

TEST(TextLayout, BreaksAndMeasures) {
    struct Case {
        const char* markup;
        float wrap;
        float scale;
        const char* expectLines;
        float width;
        float height;
    };
    // Font size 10: a character is 5 wide, a line 12 high.
    const Case cases[] = {
        {"hello world", 0, 1, "hello world", 55, 12},
        {"hello world", 40, 1, "hello|world", 25, 24},
        // The space where a line wraps belongs to neither line.
        {"ab cd ef", 25, 1, "ab cd|ef", 25, 24},
        // A word longer than the line breaks between characters.
        {"abcdefghij", 20, 1, "abcd|efgh|ij", 20, 36},
        {"a\nb", 0, 1, "a|b", 5, 24},
        {"a<br><br>b", 0, 1, "a||b", 5, 36},
        // A bigger run makes its line taller.
        {"<size=20>A</size>b", 0, 1, "Ab", 15, 24},
        {"<b>ab</b>c", 0, 1, "abc", 17, 12},
        // An icon is one font size wide and stays with the word it touches.
        {"10 <sprite=0>", 0, 1, "10 [0]", 25, 12},
        {"aa 100<sprite=0>", 30, 1, "aa|100[0]", 25, 24},
        // Trailing spaces do not count.
        {"ab   ", 0, 1, "ab   ", 10, 12},
        // Breaks are decided in canvas units; sizes come at the drawing scale.
        {"hello world", 40, 2, "hello|world", 50, 48},
        {"", 0, 1, "", 0, 0},
    };
    FixedMetrics m;
    for (const auto& c : cases) {
        TextStyle style;
        style.fontSize = 10;
        style.wrapWidth = c.wrap;
        style.horizontal = 0;
        TextLayout layout = layoutText(c.markup, style, m, c.scale);
        EXPECT_EQ(lines(layout), c.expectLines) << c.markup;
        EXPECT_FLOAT_EQ(layout.size.x, c.width) << c.markup;
        EXPECT_FLOAT_EQ(layout.size.y, c.height) << c.markup;
    }
}

TEST(TextLayout, AlignsLinesAndPlacesIcons) {
    FixedMetrics m;
    TextStyle style;
    style.fontSize = 10;
    struct Case {
        int horizontal;
        float firstLineX;
    };
    // "ab" (10 wide) above "abcd" (20 wide).
    for (auto c : {Case{0, 0}, Case{1, 5}, Case{2, 10}}) {
        style.horizontal = c.horizontal;
        TextLayout layout = layoutText("ab\nabcd", style, m);
        ASSERT_EQ(layout.lines.size(), 2u);
        EXPECT_FLOAT_EQ(layout.lines[0].pieces[0].x, c.firstLineX) << c.horizontal;
        EXPECT_FLOAT_EQ(layout.lines[1].pieces[0].x, 0) << c.horizontal;
        EXPECT_FLOAT_EQ(layout.lines[1].top, 12);
    }
    style.horizontal = 0;
    TextLayout coin = layoutText("<color=#FF0000>5</color> <sprite=0>", style, m);
    ASSERT_EQ(coin.lines.size(), 1u);
    const auto& pieces = coin.lines[0].pieces;
    ASSERT_EQ(pieces.size(), 3u); // "5", " ", the icon: colours differ
    EXPECT_EQ(pieces[0].color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(pieces[2].kind, TextPiece::Kind::Sprite);
    EXPECT_FLOAT_EQ(pieces[2].x, 10);
    EXPECT_FLOAT_EQ(pieces[2].width, 10);
    // The icon sits on the baseline, most of it above.
    EXPECT_LT(pieces[2].top, coin.lines[0].baseline);
    EXPECT_GT(pieces[2].top + pieces[2].height, coin.lines[0].baseline);
}

TEST(TextLayout, RealFontsMeasureWhatIsDrawn) {
    SdlSystem sdl;
    ASSERT_TRUE(sdl.fontsReady());
    SdlTextMeasurer measurer;
    TtfMetrics metrics;
    Vec2 one = measurer.measure("BUY PACK", 44, true, 0);
    EXPECT_GT(one.x, 44 * 2);
    EXPECT_LT(one.x, 44 * 8);
    EXPECT_GT(one.y, 44 * 0.9f);
    // Wrapping makes it taller and no wider than the width.
    Vec2 wrapped = measurer.measure("Open packs, collect players and build the best squad", 36, false, 300);
    EXPECT_LE(wrapped.x, 300.f);
    EXPECT_GE(wrapped.y, 3 * 36.f);
    // The drawing scale changes sizes, not line breaks.
    TextStyle style;
    style.fontSize = 36;
    style.wrapWidth = 300;
    auto at1 = layoutText("Open packs, collect players and build the best squad", style, metrics, 1.f);
    auto at2 = layoutText("Open packs, collect players and build the best squad", style, metrics, 2.f);
    EXPECT_EQ(lines(at1), lines(at2));
    EXPECT_NEAR(at2.size.x, at1.size.x * 2, at1.size.x * 0.05);
}
