// The pack draw: odds bounds and their statistics, the same-name redraw and
// its bound, the guarantee, the best card, reveal kinds, grid sizes, and the
// faults that stop a pack from being filled.
#include "packs/PackDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <random>
#include <set>

using namespace tavrin;
using namespace tavrin::packs;

namespace {

// Cell 0 holds the code and cell 2 the sort text from which the draw groups are made, so a test
// steers the grouping through sort alone. No test here checks the name or the colours.
data::Record qualityRow(std::string code, std::string sort) { return {code, code + " name", sort, "#000000", "#FFFFFF", "#888888"}; }

// gr (1), gc (1), si (2), gi (3), ic (0), ts (0), rw (-1).
RecordList standardQualities() {
    return {qualityRow("gr", "1"), qualityRow("gc", "1"), qualityRow("si", "2"), qualityRow("gi", "3"),
            qualityRow("ic", "0"), qualityRow("ts", "7"), qualityRow("rw", "-1")};
}

// Goes through decodePlayer instead of filling a PlayerRecord by hand, so a test card carries its
// rating and worth as the decoder yields them, including a worth such as "x" that is no number.
PlayerRecord card(std::string id, std::string quality, std::string name, int rating, std::string worth = "1") {
    data::Record r(PlayerRecord::catalogueCells);
    r[PlayerRecord::Id] = id;
    r[PlayerRecord::Quality] = quality;
    r[PlayerRecord::Name] = name;
    r[PlayerRecord::Rating] = std::to_string(rating);
    r[PlayerRecord::ClassWorth] = worth;
    r[PlayerRecord::Value] = "100";
    return data::decodePlayer(r);
}

// The defaults describe a pack without a guarantee: no quality in column 3 and rating 0 in column
// 4. The odds stay plain text, so faulty ones such as "0:0" reach drawPack instead of failing
// here.
PackRecord packRow(std::string id, int count, std::string odds, std::string gq = "", int gr = 0) {
    data::Record r(data::packColumns);
    r[0] = id;
    r[1] = id;
    r[2] = std::to_string(count);
    r[3] = gq;
    r[4] = std::to_string(gr);
    r[6] = odds;
    return data::decodePack(r);
}

// Cards by quality; draws uniformly among them with the given random source.
struct TableSource : CardSource {
    std::map<std::string, std::vector<PlayerRecord>> cards;
    RandomSource random;
    int guaranteeCalls = 0;
    // Matches on quality alone; the other three arguments have no effect. An unknown quality or an
    // empty list returns before random is called, so a scripted source loses no value on it.
    std::optional<PlayerRecord> randomCard(std::string_view q, std::string_view, std::string_view,
                                           std::string_view) override {
        auto it = cards.find(std::string(q));
        if (it == cards.end() || it->second.empty()) return std::nullopt;
        return it->second[static_cast<std::size_t>(random(0, static_cast<int>(it->second.size())))];
    }
    // The band includes both ends: a rating of 84 accepts 84 to 88. The counter goes up before the
    // search, so a query that finds nothing still counts.
    std::optional<PlayerRecord> guaranteedCard(std::string_view q, int rating) override {
        ++guaranteeCalls;
        std::vector<PlayerRecord> band;
        // The lookup adds an empty list for an unknown quality, which randomCard treats the same
        // as an absent one.
        for (const auto& c : cards[std::string(q)]) {
            int r = std::stoi(c.rating.text);
            if (r >= rating && r <= rating + 4) band.push_back(c);
        }
        if (band.empty()) return std::nullopt;
        return band[static_cast<std::size_t>(random(0, static_cast<int>(band.size())))];
    }
};

// The engine sits behind a shared_ptr so that copies of the returned source advance one common
// stream; an engine held by value would make each copy replay the same numbers.
RandomSource seeded(std::uint64_t seed) {
    auto engine = std::make_shared<std::mt19937_64>(seed);
    return [engine](int lo, int hi) {
        // The upper bound is exclusive, so random(0, size) is a valid index. An empty range
        // returns lo, because uniform_int_distribution requires its lower bound not to exceed its
        // upper one.
        return hi <= lo ? lo : std::uniform_int_distribution<int>(lo, hi - 1)(*engine);
    };
}

// Hands out scripted values first, then falls back to a seeded source.
RandomSource scripted(std::deque<int> values, std::uint64_t seed = 3) {
    auto q = std::make_shared<std::deque<int>>(std::move(values));
    auto rest = seeded(seed);
    return [q, rest](int lo, int hi) {
        if (q->empty()) return rest(lo, hi);
        // A scripted value is returned without regard to lo and hi. A script must therefore list
        // its values in the exact order of the calls, each within the range that its caller
        // expects.
        int v = q->front();
        q->pop_front();
        return v;
    };
}

// Many distinct names in every drawn quality.
TableSource richSource(const RandomSource& random) {
    TableSource s;
    s.random = random;
    // The id runs on across the qualities, so no two cards share one. Ratings go from 60 to 94 and
    // start again at 60 for the last five cards of each quality.
    int id = 1;
    for (const char* q : {"gr", "gc", "si", "gi", "ic", "ts"})
        for (int i = 0; i < 40; ++i, ++id)
            s.cards[q].push_back(card(std::to_string(id), q, std::string(q) + " player " + std::to_string(i), 60 + i % 35));
    return s;
}

} // namespace

TEST(QualitySelect, RollBoundsPickTheGroupsTheOddsName) {
    struct Case {
        const char* odds;
        std::array<int, 4> rollsPerGroup; // over the 400 possible rolls
    };
    // The three odds are cumulative bounds on a roll of 1 to 400, taken in the group order 0, 3,
    // 2, with group 1 getting the rest. For 12:70:350 that is 12 rolls for group 0, 70 - 12 = 58
    // for group 3, 350 - 70 = 280 for group 2 and 400 - 350 = 50 for group 1.
    const Case cases[] = {
        {"0:0:0", {0, 400, 0, 0}},      // only group 1
        {"0:2:40", {0, 360, 38, 2}},    // no group 0
        {"12:70:350", {12, 50, 280, 58}},
        {"10:60:400", {10, 0, 340, 50}}, // p2 of 400: never group 1
        {"1:8:450", {1, 0, 392, 7}},    // p2 past 400 as well
        {" 4 : 26 : 270 ", {4, 130, 244, 22}},
    };
    RecordList qualities = standardQualities();
    QualityGroups groups = groupQualities(qualities);
    for (const auto& c : cases) {
        auto odds = parseOdds(c.odds);
        ASSERT_TRUE(odds) << c.odds;
        std::array<int, 4> seen{};
        for (int roll = 1; roll <= 400; ++roll) {
            int group = -1;
            // The first scripted value is the roll and the second the index within the group, so
            // the roll alone decides the group that is counted.
            const Record* q = qualitySelect(groups, *odds, scripted({roll, 0}), &group);
            ASSERT_NE(q, nullptr);
            EXPECT_EQ(drawGroupOf(*q), group) << c.odds << " roll " << roll;
            ++seen[static_cast<std::size_t>(group)];
        }
        const std::array<int, 4>& want = c.rollsPerGroup;
        EXPECT_EQ(seen, want) << c.odds;
        auto chances = groupChances(*odds);
        // The computed chances must agree with the counted rolls, so a change to the bounds has to
        // be made in both qualitySelect and groupChances.
        for (std::size_t g = 0; g < 4; ++g) EXPECT_DOUBLE_EQ(chances[g], want[g] / 400.0) << c.odds << " group " << g;
    }
}

TEST(QualitySelect, MatchesTheStatedOddsWithAFixedSeed) {
    // Group 0 holds ic and ts (sortQuality 0 and 7), group 1 gr and gc,
    // group 2 si, group 3 gi; rw (-1) is never drawn. Every quality of a
    // group is equally likely, whatever the group's size.
    RecordList qualities = standardQualities();
    QualityGroups groups = groupQualities(qualities);
    Odds odds = *parseOdds("20:80:300");
    // Group 0 has 20 rolls shared by two qualities, hence 10 each; group 3 has 80 - 20 = 60, group
    // 2 has 300 - 80 = 220, and the last 100 are split between gr and gc. The six shares add up to
    // 400.
    const std::map<std::string, double> expected = {
        {"ic", 10 / 400.0}, {"ts", 10 / 400.0}, {"gi", 60 / 400.0},
        {"si", 220 / 400.0}, {"gr", 50 / 400.0}, {"gc", 50 / 400.0}};
    const int n = 200000;
    std::map<std::string, int> counts;
    RandomSource random = seeded(20261223);
    for (int i = 0; i < n; ++i) ++counts[data::text(*qualitySelect(groups, odds, random), 0)];
    EXPECT_EQ(counts.count("rw"), 0u);
    double chi2 = 0;
    for (const auto& [code, p] : expected) {
        // For ic this is 200000 * 10 / 400 = 5000, with a standard deviation of about 70, so the
        // check below allows roughly 279 either way.
        double want = p * n;
        double diff = counts[code] - want;
        chi2 += diff * diff / want;
        // Each share within four standard deviations.
        EXPECT_NEAR(counts[code], want, 4 * std::sqrt(n * p * (1 - p))) << code;
    }
    // Five degrees of freedom: 20.5 is the 0.1 % tail.
    EXPECT_LT(chi2, 20.5);
}

TEST(QualitySelect, AnEmptyGroupGivesNoQualityAndMalformedOddsDoNotParse) {
    RecordList qualities = {qualityRow("gr", "1")};
    QualityGroups groups = groupQualities(qualities);
    int group = -1;
    // With all bounds at 400 every roll lands in group 0, which has no quality here. The group is
    // still reported beside the null result, so a caller can say which one was empty.
    EXPECT_EQ(qualitySelect(groups, Odds{400, 400, 400}, scripted({1}), &group), nullptr);
    EXPECT_EQ(group, 0);
    // Covers too few and too many parts, an empty part, letters, and a digit followed by a letter.
    // Blanks around the numbers are accepted, as the " 4 : 26 : 270 " case above shows.
    for (const char* bad : {"", "1:2", "1:2:3:4", "a:b:c", "1::3", "1:2:3x"}) EXPECT_FALSE(parseOdds(bad)) << bad;
}

TEST(SameNamePlayer, ExactCaseSensitiveNames) {
    std::vector<PlayerRecord> cards = {card("1", "gr", "Lenn Varga", 80), card("2", "gc", "Dario D'Acosta", 75)};
    EXPECT_TRUE(sameNamePlayer(cards, "Lenn Varga"));
    EXPECT_TRUE(sameNamePlayer(cards, "Dario D'Acosta"));
    EXPECT_FALSE(sameNamePlayer(cards, "lenn varga"));
    EXPECT_FALSE(sameNamePlayer(cards, "Lenn"));
    EXPECT_FALSE(sameNamePlayer({}, "Lenn Varga"));
}

TEST(BestCard, HighestWorthThenRatingThenFirstDrawn) {
    struct Case {
        const char* what;
        std::vector<PlayerRecord> cards;
        std::size_t best;
    };
    // A card takes the lead only by being strictly better, which keeps the first of equals. In the
    // decimal case, cutting 2.5 and 2.25 down to 2 would make a tie and let the rating of 99 win
    // wrongly.
    const Case cases[] = {
        {"worth wins over rating", {card("1", "gr", "a", 90, "1"), card("2", "ic", "b", 80, "5")}, 1},
        {"equal worth: higher rating", {card("1", "gr", "a", 80, "2"), card("2", "gr", "b", 85, "2")}, 1},
        {"full tie: first drawn", {card("1", "gr", "a", 85, "2"), card("2", "gr", "b", 85, "2")}, 0},
        {"decimal worth", {card("1", "gr", "a", 70, "2.5"), card("2", "gr", "b", 99, "2.25")}, 0},
        {"later better card", {card("1", "gc", "a", 70, "1"), card("2", "gc", "b", 60, "1"), card("3", "gi", "c", 81, "3")}, 2},
        {"nothing beats the start", {card("1", "gc", "a", 0, "0"), card("2", "gc", "b", 0, "x")}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(bestCardIndex(c.cards), c.best) << c.what;
}

TEST(RevealKind, PlainForGoldsUpTo86AndCommonGoldsWalkoutForTheRest) {
    struct Case {
        const char* quality;
        int rating;
        RevealKind kind;
    };
    // The limit of 86 applies to gr only: gc stays plain even at 99, while gi is a walkout at 70.
    // The code ty is not among the standard qualities and still gets a walkout.
    const Case cases[] = {
        {"gr", 86, RevealKind::Plain}, {"gr", 87, RevealKind::Walkout}, {"gr", 60, RevealKind::Plain},
        {"gc", 99, RevealKind::Plain}, {"gi", 70, RevealKind::Walkout}, {"ty", 90, RevealKind::Walkout},
        {"ic", 85, RevealKind::Walkout},
    };
    for (const auto& c : cases)
        EXPECT_EQ(revealKindOf(card("1", c.quality, "x", c.rating)), c.kind) << c.quality << " " << c.rating;
}

TEST(GridFor, ScaleAndSpacingByPackSize) {
    // The flow places 300 x 420 cells (the small card unscaled) in the
    // 1060-wide grid; the drawn card is the cell times the scale.
    struct Case {
        int n, perRow;
    };
    for (const Case& c : {Case{6, 3}, Case{9, 3}, Case{12, 4}, Case{7, 4}}) {
        CardGrid g = gridFor(c.n);
        const float stepX = 300.f + g.spacingX, stepY = 420.f + g.spacingY;
        EXPECT_GE(stepX - 300.f * g.scale, 8.f) << c.n << ": neighbours overlap";
        EXPECT_GE(stepY - 420.f * g.scale, 8.f) << c.n << ": rows overlap";
        // A row of k cells needs k * 300 + (k - 1) * spacingX, so the count that fits is (1060 +
        // spacingX) / stepX, cut to a whole number. Four cells take 1200 unspaced, so four per row
        // needs a negative spacing, at most about -46.7, and a scale small enough to keep the
        // drawn cards apart.
        const int fits = static_cast<int>((1060.f + g.spacingX) / stepX);
        EXPECT_EQ(fits, c.perRow) << c.n;
        // The tighter limit for six cards: at scale 1.1 a card is 330 wide, so 2 * stepX + 330 <=
        // 1040 allows a spacing up to 55, while the gap of 8 demands at least 38.
        EXPECT_LE((c.perRow - 1) * stepX + 300.f * g.scale, 1040.f) << c.n << ": wider than the screen";
        // Rounds up, so a partly filled last row counts: seven cards at four per row make two
        // rows.
        const int rows = (c.n + c.perRow - 1) / c.perRow;
        EXPECT_LE((rows - 1) * stepY + 420.f * g.scale, 1300.f) << c.n << ": taller than the grid";
    }
    EXPECT_FLOAT_EQ(gridFor(6).scale, 1.1f);
}

TEST(DrawPack, FillsEverySlotWithDistinctNamesAndReplaysFromASeed) {
    RecordList qualities = standardQualities();
    QualityGroups groups = groupQualities(qualities);
    // Few names: five per quality, so redraws happen often.
    TableSource small;
    // The same five names recur in every quality, so a pack of five must use each name once. The
    // last slot accepts one name in five, which takes five draws on average, far below the limit
    // of 200.
    for (const char* q : {"gr", "gc", "si", "gi", "ic", "ts"})
        for (int i = 0; i < 5; ++i) small.cards[q].push_back(card(std::to_string(i), q, "name " + std::to_string(i % 5), 70));
    PackRecord pack = packRow("4", 5, "20:80:300");
    for (std::uint64_t seed = 1; seed <= 50; ++seed) {
        RandomSource r = seeded(seed);
        // The card source and the draw share one engine here, so a single seed fixes the whole
        // pack.
        small.random = r;
        PackDraw d = drawPack(pack, groups, small, r);
        ASSERT_TRUE(d.ok()) << d.error;
        ASSERT_EQ(d.cards.size(), 5u);
        std::set<std::string> names;
        for (const auto& c : d.cards) names.insert(c.name);
        EXPECT_EQ(names.size(), 5u) << "seed " << seed;
        // Discarded draws are recorded in rolled as well, one entry for each draw made.
        EXPECT_EQ(d.rolled.size(), 5u + static_cast<std::size_t>(d.redraws));
    }
    auto drawWith = [&](std::uint64_t seed) {
        // The source is built anew on each call; reusing one would carry its engine state into the
        // second draw and break the replay.
        TableSource s = richSource(seeded(seed + 100));
        return drawPack(packRow("9", 12, "12:70:350"), groups, s, seeded(seed));
    };
    EXPECT_EQ(drawWith(7).cards, drawWith(7).cards);
    EXPECT_NE(drawWith(7).cards, drawWith(8).cards);
}

TEST(DrawPack, TheGuaranteeReplacesOneSlotOnlyWhenNoDrawnCardMeetsIt) {
    RecordList qualities = {qualityRow("gr", "1"), qualityRow("gc", "2")};
    QualityGroups groups = groupQualities(qualities);
    TableSource s;
    // Group 1 (gr) only, since the odds 0:0:0 roll group 1 every time.
    for (int i = 0; i < 10; ++i) s.cards["gr"].push_back(card(std::to_string(i), "gr", "gr " + std::to_string(i), 70));
    s.cards["gr"].push_back(card("50", "gr", "gr 0", 88)); // the band's card repeats a drawn name
    s.cards["gc"].push_back(card("60", "gc", "gc star", 95));

    // Not met: the card rated 88 is never drawn (the source picks 0..5), so
    // the scripted slot index 3 takes the band's card, repeating "gr 0".
    s.random = scripted({0, 1, 2, 3, 4, 5, 0});
    // The draw's own script holds a roll and a quality index for each of the six cards, then the
    // slot to replace. The source's script is separate: six card indexes, then the index within
    // the band, where 88 is the top of 84 to 88.
    PackDraw d = drawPack(packRow("6", 6, "0:0:0", "gr", 84), groups, s,
                          scripted({1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 3}));
    ASSERT_TRUE(d.ok()) << d.error;
    EXPECT_FALSE(d.guaranteeMet);
    EXPECT_EQ(d.replacedSlot, 3);
    EXPECT_EQ(d.cards[3].id, "50");
    EXPECT_EQ(d.cards[3].name, "gr 0");
    // Slots 0 and 3 now share a name: the same-name redraw does not apply to the guaranteed card.
    EXPECT_EQ(d.cards[0].name, "gr 0");

    // Met by a drawn gr 88: nothing replaced, no band query.
    s.guaranteeCalls = 0;
    // Index 10 is the card rated 88. The picks after it start at 1 because index 0 has the same
    // name and would cause a redraw, throwing the script out of step.
    s.random = scripted({10, 1, 2, 3, 4, 5});
    d = drawPack(packRow("6", 6, "0:0:0", "gr", 84), groups, s, seeded(1));
    ASSERT_TRUE(d.ok()) << d.error;
    EXPECT_TRUE(d.guaranteeMet);
    EXPECT_EQ(d.replacedSlot, -1);
    EXPECT_EQ(s.guaranteeCalls, 0);

    // A gc 95 does not meet a gr guarantee: five gr (roll 400) and the gc
    // (roll 1) at slot 6, then slot 1 is replaced.
    s.random = scripted({0, 1, 2, 3, 4, 0, 0});
    d = drawPack(packRow("6", 6, "0:0:399", "gr", 84), groups, s,
                 scripted({400, 0, 400, 0, 400, 0, 400, 0, 400, 0, 1, 0, 0}));
    ASSERT_TRUE(d.ok()) << d.error;
    EXPECT_EQ(d.cards[5].id, "60");
    EXPECT_FALSE(d.guaranteeMet);
    // replacedSlot counts from 0, with -1 for no replacement, whereas the slots in error messages
    // count from 1.
    EXPECT_EQ(d.replacedSlot, 0);

    // R = 0 never replaces, whatever column 3 holds.
    s.guaranteeCalls = 0;
    s.random = seeded(4);
    d = drawPack(packRow("6", 6, "0:0:0", "gr", 0), groups, s, seeded(4));
    ASSERT_TRUE(d.ok()) << d.error;
    EXPECT_EQ(d.replacedSlot, -1);
    EXPECT_EQ(s.guaranteeCalls, 0);
}

TEST(DrawPack, APackThatCannotBeFilledNamesThePackAndTheSlotAndHoldsNoCards) {
    RecordList qualities = {qualityRow("gr", "1"), qualityRow("gc", "2")};
    QualityGroups groups = groupQualities(qualities);
    TableSource s;
    for (int i = 0; i < 3; ++i) s.cards["gr"].push_back(card(std::to_string(i), "gr", "gr " + std::to_string(i), 70));
    s.random = seeded(2);
    struct Case {
        std::optional<PackRecord> pack;
        const char* error;
    };
    std::optional<PackRecord> noRow;
    PackRecord badCount = packRow("5", 0, "0:0:0");
    // Pairs an absent number with its original text, which is what the error message quotes.
    badCount.cardCount = {std::nullopt, "six"};
    const Case cases[] = {
        {noRow, "pack '': not in the catalogue"},
        {badCount, "pack 5: card count 'six' is not a positive number"},
        {packRow("5", 3, "0:0"), "pack 5: odds '0:0' are not three numbers p0:p1:p2"},
        {packRow("5", 3, "0:0:0", "", 84), "pack 5: guarantee rating 84 names no quality"},
        // Three names for four slots: the redraw gives up at slot 4.
        {packRow("5", 4, "0:0:0"), "pack 5 slot 4: every one of 200 draws repeated a name already in the pack"},
        // Group 3 has no quality.
        {packRow("5", 3, "0:400:400"), "pack 5 slot 1: draw group 3 holds no quality"},
        // gc has no card.
        {packRow("5", 3, "0:0:400"), "pack 5 slot 1: no drawable gc card matches (no filter)"},
        {packRow("5", 3, "0:0:0", "gr", 90), "pack 5 slot "},
    };
    for (const auto& c : cases) {
        PackDraw d = drawPack(c.pack, groups, s, seeded(9));
        EXPECT_FALSE(d.ok());
        // Searching backwards from position 0 makes this a test for a prefix. The last case needs
        // that, since its message goes on after the slot, and the full reason is checked
        // separately below.
        EXPECT_EQ(d.error.rfind(c.error, 0), 0u) << d.error;
        // Cards drawn before the fault are dropped too: the four-slot case had already filled
        // three slots.
        EXPECT_TRUE(d.cards.empty()) << c.error;
    }
    PackDraw band = drawPack(packRow("5", 3, "0:0:0", "gr", 90), groups, s, seeded(9));
    EXPECT_NE(band.error.find("no drawable gr card rated 90 to 94 for the guarantee"), std::string::npos) << band.error;

    // An exception from the card source must not escape drawPack; its text becomes the error, with
    // the pack and slot put in front.
    struct Throwing : TableSource {
        std::optional<PlayerRecord> randomCard(std::string_view, std::string_view, std::string_view,
                                               std::string_view) override {
            throw std::runtime_error("no such table: gr");
        }
    } broken;
    PackDraw d = drawPack(packRow("5", 3, "0:0:0"), groups, broken, seeded(1));
    EXPECT_EQ(d.error, "pack 5 slot 1: no such table: gr");
}
