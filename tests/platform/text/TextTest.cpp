// Colour parsing, rich-text runs and number formatting.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/text/Color.h"
#include "platform/text/NumberFormat.h"
#include "platform/text/RichText.h"
#include "platform/text/TextCase.h"

namespace tavrin {
namespace {

TEST(ColorTest, ParsesHtmlForms) {
    struct Case {
        const char* text;
        const char* hex; // nullptr: rejected
    };
    // Three digits are each doubled, so #F80 becomes FF 88 00, and a missing alpha is FF. Names
    // ignore case but must match whole: "greenish" and a leading space are rejected, as are digits
    // without "#".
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
            // ASSERT leaves the test here, so the empty optional is not dereferenced on the next
            // line.
            ASSERT_TRUE(color.has_value()) << c.text;
            EXPECT_EQ(color->hex(), c.hex) << c.text;
        }
    }
}

TEST(ColorTest, LerpDoesNotClampOvershoot) {
    const Color a{0, 0, 0, 1}, b{1, 0.5f, 0, 1};
    EXPECT_EQ(lerp(a, b, 0.5), (Color{0.5f, 0.25f, 0, 1}));
    // 0 + (1 - 0) * 1.2 stays 1.2, so an animation may overshoot its target colour; only the
    // conversion to a byte limits it to 255.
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
        // Suffixes come in a fixed order, bold, colour, then size, so expected strings must follow
        // it: bold green "g" is [g]*#008000FF. They are added for icons and line breaks too.
        if (r.bold)
            s += "*";
        if (r.color)
            s += r.color->hex();
        // The size is cut to a whole number, so a fraction would not show in the description.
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
    // Icons vanish from the plain text but the space before them stays, and both break forms
    // become a newline. When an opening tag is malformed, its closing tag is text as well. A tag
    // left open holds to the end.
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
    // Both functions get the same markup, so they must agree on what is a tag and what is text.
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
        // Stripping the escaped text must give back exactly the original, including pieces that
        // look like tags.
        EXPECT_EQ(stripMarkup(escapeMarkup(t)), t) << t;
        // The whole text must be one run without style; an empty text gives no run.
        EXPECT_EQ(describe(parseRichText(escapeMarkup(t))), *t ? std::string("[") + t + "]" : "") << t;
        // A "</color>" inside the text must not end the colour around it: the text keeps #FFDB57
        // and only the "!" after it is plain. With an empty text the two plain parts join into one
        // run.
        EXPECT_EQ(describe(parseRichText("Saved as <color=#FFDB57>" + escapeMarkup(t) + "</color>!")),
                  *t ? std::string("[Saved as ][") + t + "]#FFDB57FF[!]" : "[Saved as !]")
            << t;
    }
}

// An empty text has no lines; otherwise the count is the breaks plus one, so two breaks make three
// lines.
TEST(RichTextTest, CountsLines) {
    EXPECT_EQ(parseRichText("").lineCount(), 0);
    EXPECT_EQ(parseRichText("one").lineCount(), 1);
    EXPECT_EQ(parseRichText("one<br>two\nthree").lineCount(), 3);
}

TEST(NumberFormatTest, GroupsWithAtLeastTwoDigits) {
    struct Case {
        std::int64_t value;
        const char* text;
    };
    // Short numbers are padded to two digits and the sign is not counted, so -5 is -05. The
    // smallest 64-bit value is listed because its magnitude does not fit the signed type, and
    // simply negating it would overflow.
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
    // A half rounds away from zero here: 2.5 becomes 3 and is then padded. Rounding to even would
    // give 02.
    EXPECT_EQ(formatGrouped(2.5), "03");
    EXPECT_EQ(formatGrouped(-1234.4), "-1,234");
}

TEST(NumberFormatTest, FollowsTheLocaleSeparator) {
    // The number locale is shared by the process; the default set further down brings the comma
    // back for later tests.
    setNumberLocale({"."});
    EXPECT_EQ(formatGrouped(std::int64_t{1234567}), "1.234.567");
    EXPECT_EQ(format("{0:0,0}", "20000"), "20.000");
    // This separator takes three bytes in UTF-8, so it has to be handled as a string and not as
    // one char.
    setNumberLocale({"\u202F"});
    EXPECT_EQ(formatGrouped(std::int64_t{1234}), "1\u202F234");
    setNumberLocale({});
    EXPECT_EQ(formatGrouped(std::int64_t{1234}), "1,234");

    struct Case {
        const char* tag;
        const char* separator;
    };
    // Tags match in either letter case, with "-" or "_" and with an encoding after a dot. An empty
    // or unknown tag gets the comma.
    const Case cases[] = {
        {"en", ","},      {"EN-us", ","}, {"de-DE", "."}, {"pt_BR", "."}, {"fr_FR.UTF-8", "\u202F"},
        {"ru", "\u00A0"}, {"", ","},      {"zz", ","}};
    for (const auto& c : cases)
        EXPECT_EQ(NumberLocale::forLanguage(c.tag).groupSeparator, c.separator) << c.tag;
}

TEST(NumberFormatTest, PluralFormsPickTheBranchOfTheCount) {
    struct Case {
        const char* pattern;
        FormatArg arg;
        const char* expected;
    };
    const char* cards = "{0, plural, =0 {no cards} one {# card} other {# cards}}";
    // An exact =0 branch wins over "other", and a count of 1 uses "other" when there is no "one".
    // 1.5 is shown rounded, as 2. A pattern that cannot be resolved, such as one with unbalanced
    // braces or a count that is not a number, is returned unchanged.
    const Case cases[] = {
        {cards, 0, "no cards"},
        {cards, 1, "1 card"},
        {cards, 2, "2 cards"}, // "#" is grouped, not padded
        {cards, 1234, "1,234 cards"},
        {cards, "1", "1 card"}, // decimal text counts too
        {cards, 1.5, "2 cards"},
        {"{0, plural, one {# Karte} other {# Karten}} von {1}", 3, "3 Karten von {1}"},
        {"{0, plural, other {only other}}", 1, "only other"},
        {"{0, plural, one {# card}}", 5, "{0, plural, one {# card}}"}, // no branch: as written
        {"{0, plural, one {# card} other {# cards}", 5, "{0, plural, one {# card} other {# cards}"},
        {"{0, plural, one {# card} other {# cards}}", "many", "{0, plural, one {# card} other {# cards}}"},
        {"{0, select, one {a}}", 1, "{0, select, one {a}}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatList(c.pattern, {c.arg}), c.expected) << c.pattern;
    // Other placeholders inside a branch are filled as well.
    EXPECT_EQ(format("{0, plural, one {# card for {1}} other {# cards for {1}}}", 1, "you"), "1 card for you");
}

TEST(NumberFormatTest, DecimalsPercentsAndDatesFollowTheLanguage) {
    const NumberLocale en = NumberLocale::forLanguage("en");
    const NumberLocale de = NumberLocale::forLanguage("de_DE.UTF-8");
    const NumberLocale es = NumberLocale::forLanguage("es-MX");
    EXPECT_EQ(formatDecimal(1234.56, 1, en), "1,234.6");
    EXPECT_EQ(formatDecimal(1234.56, 1, de), "1.234,6");
    // -0.04 rounds to zero at one decimal, and the minus sign must go with it.
    EXPECT_EQ(formatDecimal(-0.04, 1, de), "0,0");
    EXPECT_EQ(formatDecimal(-12.5, 2, es), "-12,50");
    EXPECT_EQ(formatDecimal(7, 0, en), "7");
    // formatPercent is called without a locale and follows the shared one, so that is switched
    // here. German puts a no-break space before the sign; English is set again below for later
    // tests.
    setNumberLocale(de);
    EXPECT_EQ(formatPercent(12.5, 1), "12,5\u00A0%");
    setNumberLocale(en);
    EXPECT_EQ(formatPercent(12.5, 1), "12.5%");

    struct Case {
        const char* stored;
        const NumberLocale* locale;
        const char* shown;
    };
    // Seconds are optional in the stored form and not shown. A Spanish day below ten loses its
    // zero, so 03 becomes 3. A date without a time is returned as stored.
    const Case cases[] = {
        {"2026-12-24 18:05:09", &en, "24 Dec 2026, 18:05"},
        {"2026-12-24 18:05:09", &de, "24.12.2026, 18:05"},
        {"2026-12-24 18:05", &es, "24 dic 2026, 18:05"},
        {"2026-01-03 00:00:00", &es, "3 ene 2026, 00:00"},
        {"2026-13-24 18:05:09", &de, "2026-13-24 18:05:09"}, // not a moment: as stored
        {"yesterday", &de, "yesterday"},
        {"2026-12-24", &en, "2026-12-24"},
        {"", &en, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatStoredDateTime(c.stored, *c.locale), c.shown) << c.stored;
}

TEST(TextCaseTest, RaisesTheLettersOfTheGamesLanguages) {
    struct Case {
        const char* in;
        const char* out;
    };
    // In UTF-8 these accented capitals lie 0x20 below their small letters: ä is C3 A4 and Ä is C3
    // 84. The division sign, C3 B7, sits among the small letters, so shifting the whole range
    // would turn it into something else.
    const Case cases[] = {
        {"save pack", "SAVE PACK"},
        {"formation ändern", "FORMATION ÄNDERN"},
        {"müller öl über", "MÜLLER ÖL ÜBER"},
        {"año récord él así", "AÑO RÉCORD ÉL ASÍ"},
        {"straße", "STRAßE"},        // no single capital in use
        {"3 ÷ 4", "3 ÷ 4"},          // a sign, not a letter
        {"名前 zoë", "名前 ZOË"},    // other scripts as they are
        {"\xC3", "\xC3"},          // a cut sequence is kept
    };
    for (const auto& c : cases)
        EXPECT_EQ(upperCase(c.in), c.out) << c.in;
}

TEST(NumberFormatTest, FillsPlaceholders) {
    struct Case {
        // The results are made while the table is built, since the calls differ in the number and
        // types of their arguments. They expect the comma, so the shared number locale must be the
        // default or English here.
        std::string result;
        const char* expected;
    };
    // Doubled braces stand for literal ones, so {{0}} shows {0}. Decimal text is rounded like a
    // number, 12.5 to 13. An unknown format such as zz is ignored, while a name or an unclosed
    // brace stays as written.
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
