// Colour parsing, rich-text runs and number formatting.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/text/Color.h"
#include "platform/text/NumberFormat.h"
#include "platform/text/RichText.h"

namespace tavrin {
namespace {

TEST(ColorTest, ParsesHtmlForms) {
    struct Case {
        const char* text;
        const char* hex; // nullptr: rejected
    };
    // Three digits are doubled one by one, so #F80 becomes FF, 88, 00, and alpha is FF when not
    // given. Names match in any case but only as a whole: "greenish" and " red" are rejected, and
    // hex digits need their #.
    const Case cases[] = {
        {"#FF8000", "#FF8000FF"},   {"#ff8000", "#FF8000FF"}, {"#F80", "#FF8800FF"},
        {"#11223344", "#11223344"}, {"green", "#008000FF"},   {"orange", "#FFA500FF"},
        {"Gray", "#808080FF"},      {"grey", "#808080FF"},    {"RED", "#FF0000FF"},
        {"clear", "#00000000"},     {"#", nullptr},           {"#12345", nullptr},
        {"#GG0000", nullptr},       {"#112233445", nullptr},  {"", nullptr},
        {"greenish", nullptr},      {" red", nullptr},        {"FF0000", nullptr},
    };
    for (const auto& c : cases) {
        auto color = parseHtmlColor(c.text);
        if (c.hex == nullptr) {
            EXPECT_FALSE(color.has_value()) << c.text;
        } else {
            // Stops the test here, since reading an empty optional on the next line would be
            // undefined.
            ASSERT_TRUE(color.has_value()) << c.text;
            EXPECT_EQ(color->hex(), c.hex) << c.text;
        }
    }
}

TEST(ColorTest, LerpDoesNotClampOvershoot) {
    const Color a{0, 0, 0, 1}, b{1, 0.5f, 0, 1};
    EXPECT_EQ(lerp(a, b, 0.5), (Color{0.5f, 0.25f, 0, 1}));
    // 0 + (1 - 0) * 1.2 = 1.2: the float channel keeps the overshoot, and only the conversion to a
    // byte limits it.
    EXPECT_FLOAT_EQ(lerp(a, b, 1.2).r, 1.2f);
    EXPECT_EQ(lerp(a, b, 1.2).r8(), 255); // bytes clamp
}

// Compact description of runs: text in [], bold as *, colour/size suffix.
std::string describe(const RichText& rt) {
    std::string s;
    for (const auto& r : rt.runs) {
        switch (r.kind) {
        case RichRun::Kind::Text:
            s += "[" + r.text + "]";
            break;
        case RichRun::Kind::Sprite:
            s += "(sprite " + std::to_string(r.sprite) + ")";
            break;
        case RichRun::Kind::LineBreak:
            s += "/";
            break;
        }
        if (r.bold)
            s += "*";
        if (r.color)
            s += r.color->hex();
        // The fraction is cut off, so sizes that differ only after the point look the same here.
        if (r.size)
            s += "@" + std::to_string(static_cast<int>(*r.size));
    }
    return s;
}

TEST(RichTextTest, ParsesRunsAndStripsMarkup) {
    struct Case {
        const char* markup;
        const char* runs;
        const char* plain;
    };
    // Plain text drops sprites but keeps the space before them, and turns <br> into a newline.
    // When an opening tag is rejected, its closing tag has nothing to close and stays as text too.
    const Case cases[] = {
        {"", "", ""},
        {"plain", "[plain]", "plain"},
        {"a<b>b</b>c", "[a][b]*[c]", "abc"},
        {"1,234 <sprite=0>", "[1,234 ](sprite 0)", "1,234 "},
        {"<color=#FF0000>red</color>", "[red]#FF0000FF", "red"},
        {"<color=#00FF0080>x</color>", "[x]#00FF0080", "x"},
        {"<color=green><b>g</b></color>", "[g]*#008000FF", "g"},
        {"<size=40>big</size>n", "[big]@40[n]", "bign"},
        {"a\nb<br>c", "[a]/[b]/[c]", "a\nb\nc"},
        // nesting: the inner colour wins, the outer one comes back
        {"<color=red>r<color=blue>b</color>r</color>", "[r]#FF0000FF[b]#0000FFFF[r]#FF0000FF",
         "rbr"},
        // malformed tags are text
        {"<color=nope>x</color>", "[<color=nope>x</color>]", "<color=nope>x</color>"},
        {"<size=-3>x", "[<size=-3>x]", "<size=-3>x"},
        {"<sprite=a>", "[<sprite=a>]", "<sprite=a>"},
        {"<i>x</i>", "[<i>x</i>]", "<i>x</i>"},
        {"</b>x", "[</b>x]", "</b>x"},
        {"a < b <b>c</b>", "[a < b ][c]*", "a < b c"},
        {"open <b", "[open <b]", "open <b"},
        {"<b>unclosed", "[unclosed]*", "unclosed"},
        {"<>", "[<>]", "<>"},
    };
    // Each markup goes through both functions, so the runs and the plain text cannot drift apart
    // in how they treat a tag.
    for (const auto& c : cases) {
        EXPECT_EQ(describe(parseRichText(c.markup)), c.runs) << c.markup;
        EXPECT_EQ(stripMarkup(c.markup), c.plain) << c.markup;
    }
}

// Escaped text shows exactly as it stands, alone or inside the game's own
// markup: nothing in it opens a tag or closes one of the game's.
TEST(RichTextTest, EscapedTextShowsAsItStands) {
    const char* texts[] = {
        "<b>Owls</b>",
        "<color=red>Red</color> Army",
        "</color><size=200>big",
        "<sprite=0> coins",
        "a<br>b",
        "<lt> and <<b>",
        "Owls <3",
        "<",
        "",
    };
    for (const char* t : texts) {
        EXPECT_EQ(stripMarkup(escapeMarkup(t)), t) << t;
        // Empty text must give no run at all, not an empty one. Any other text must come back as a
        // single run, so escaping may not split it.
        EXPECT_EQ(describe(parseRichText(escapeMarkup(t))), *t ? std::string("[") + t + "]" : "") << t;
        // If the text closed the colour, its tail would lose the suffix; if it left a tag open,
        // the "!" would gain one. With empty text the colour pair leaves nothing behind, and the
        // words on both sides join into one run.
        EXPECT_EQ(describe(parseRichText("Saved as <color=#FFDB57>" + escapeMarkup(t) + "</color>!")),
                  *t ? std::string("[Saved as ][") + t + "]#FFDB57FF[!]" : "[Saved as !]")
            << t;
    }
}

TEST(RichTextTest, CountsLines) {
    // Empty text has no lines; otherwise the count is the breaks plus one, whether written as <br>
    // or as a newline.
    EXPECT_EQ(parseRichText("").lineCount(), 0);
    EXPECT_EQ(parseRichText("one").lineCount(), 1);
    EXPECT_EQ(parseRichText("one<br>two\nthree").lineCount(), 3);
}

TEST(NumberFormatTest, GroupsWithAtLeastTwoDigits) {
    struct Case {
        std::int64_t value;
        const char* text;
    };
    // The sign does not count as a digit, so -5 is padded to -05. The smallest 64-bit value has no
    // positive counterpart in the type, so simply negating it would overflow.
    const Case cases[] = {
        {0, "00"},
        {5, "05"},
        {-5, "-05"},
        {42, "42"},
        {999, "999"},
        {1000, "1,000"},
        {-1234, "-1,234"},
        {123456, "123,456"},
        {1234567, "1,234,567"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatGrouped(c.value), c.text) << c.value;
    // A half is rounded away from zero and then padded; rounding to even would give 02.
    EXPECT_EQ(formatGrouped(2.5), "03");
    EXPECT_EQ(formatGrouped(-1234.4), "-1,234");
}

TEST(NumberFormatTest, FollowsTheLocaleSeparator) {
    // The locale is shared by all formatting, including format() below, so it has to be set back
    // before the test ends.
    setNumberLocale({"."});
    EXPECT_EQ(formatGrouped(std::int64_t{1234567}), "1.234.567");
    EXPECT_EQ(format("{0:0,0}", "20000"), "20.000");
    // This separator takes more than one byte in UTF-8, so it must be inserted as a string, not as
    // a single char.
    setNumberLocale({"\u202F"});
    EXPECT_EQ(formatGrouped(std::int64_t{1234}), "1\u202F234");
    // An empty locale brings back the comma, which the tests of grouped numbers rely on.
    setNumberLocale({});
    EXPECT_EQ(formatGrouped(std::int64_t{1234}), "1,234");

    struct Case {
        const char* tag;
        const char* separator;
    };
    // Tags come with - or _, in either case and with an encoding behind a dot. An empty or unknown
    // language falls back to the comma.
    const Case cases[] = {
        {"en", ","},      {"EN-us", ","}, {"de-DE", "."}, {"pt_BR", "."}, {"fr_FR.UTF-8", "\u202F"},
        {"ru", "\u00A0"}, {"", ","},      {"zz", ","}};
    for (const auto& c : cases)
        EXPECT_EQ(NumberLocale::forLanguage(c.tag).groupSeparator, c.separator) << c.tag;
}

TEST(NumberFormatTest, FillsPlaceholders) {
    struct Case {
        std::string result;
        const char* expected;
    };
    // The calls run while this table is built, so they use the locale in force at that moment.
    // Text that reads as a number is grouped and rounded like one, so "12.5" gives 13. Doubled
    // braces give literal ones, an unclosed placeholder stays as written, and an unknown format
    // such as zz falls back to the plain value.
    const Case cases[] = {
        {format("{0} of {1}", 3, 11), "3 of 11"},
        {format("{1}{0}{1}", "a", "b"), "bab"},
        {format("{0:0,0} <sprite=0>", 20000), "20,000 <sprite=0>"},
        {format("{0:0,0}", "1234567"), "1,234,567"}, // decimal text
        {format("{0:0,0}", "12.5"), "13"},
        {format("{0:0,0}", "abc"), "abc"}, // not a number: as it is
        {format("{0}", 0.5), "0.5"},
        {format("{0}", std::string("text")), "text"},
        {format("{{0}} {0}", 1), "{0} 1"},
        {format("{2} {0}", 1), "{2} 1"}, // missing argument stays visible
        {format("{x} {0", 1), "{x} {0"},
        {format("{0:zz}", 7), "7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.expected);
}

} // namespace
} // namespace tavrin
