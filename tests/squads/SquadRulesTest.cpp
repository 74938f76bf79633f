// The squad rules as tables: formation rows, position fit, every line rule,
// the chemistry bands, the squad rating, the cap and the badge thresholds,
// and the whole squad update on small pitches.
#include "squads/SquadRules.h"

#include "platform/core/Log.h"

#include <gtest/gtest.h>

namespace tavrin::squads {
namespace {

// A formation row: slots "0:i*10:POS" with the given codes and links text.
data::Record row(const std::string& name, const std::array<std::string, kSlots>& positions,
                 const std::string& links) {
    data::Record r{name};
    // Slot i lands in column i + 1 with x = i * 10 and y = -i * 5, so slot 9 of k442 reads
    // "90:-45:ST". Equal steps in both axes make the distance between two slots grow with the
    // difference of their indices, which the formation change test relies on for "nearest".
    for (int i = 0; i < kSlots; ++i)
        r.push_back(std::to_string(i * 10) + ":" + std::to_string(-i * 5) + ":" + positions[static_cast<std::size_t>(i)]);
    // The links text closes the row as column 12, behind the name in column 0 and the eleven
    // slots.
    r.push_back(links);
    return r;
}

const std::array<std::string, kSlots> k442{"GK", "LB", "CB", "CB", "RB", "LM", "CM", "CM", "RM", "ST", "ST"};

// Nation, club and league default to empty text, which must not count as shared; the line rule
// table has a case with two such cards.
SquadCard card(const std::string& key, int rating, const std::string& position, const std::string& nation = "",
               const std::string& club = "", const std::string& league = "", const std::string& quality = "gr") {
    SquadCard c;
    c.key = key;
    c.rating = rating;
    c.position = position;
    c.nation = nation;
    c.club = club;
    c.league = league;
    c.quality = quality;
    return c;
}

TEST(SquadRules, ParsesAFormationRow) {
    auto f = parseFormation(row("4-4-2", k442, "0:1/0:2/9:10"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->name, "4-4-2");
    // Slots are counted from 0 once parsed, so index 9 is the tenth position and carries the
    // coordinates 90 and -45 that row() derives from i = 9.
    EXPECT_EQ(f->slots[9].position, "ST");
    EXPECT_FLOAT_EQ(f->slots[9].x, 90);
    EXPECT_FLOAT_EQ(f->slots[9].y, -45);
    ASSERT_EQ(f->links.size(), 3u);
    EXPECT_EQ(f->links[2].a, 9);
    EXPECT_EQ(f->links[2].b, 10);
    EXPECT_EQ(f->links[2].pair, "9:10");

    // An empty links column is a valid formation without lines, unlike an empty pair between two
    // slashes, which the malformed table below expects to fail. Column 1 is slot 0, here given a
    // negative and a fractional coordinate.
    auto decimals = row("d", k442, "");
    decimals[1] = "-12.5:330.25:GK";
    auto d = parseFormation(decimals);
    ASSERT_TRUE(d);
    EXPECT_FLOAT_EQ(d->slots[0].x, -12.5f);
    EXPECT_FLOAT_EQ(d->slots[0].y, 330.25f);
    EXPECT_TRUE(d->links.empty());
}

TEST(SquadRules, MalformedFormationRowsFailNamingTheFormationAndThePart) {
    // A case spoils either one slot column or the links text. Column 0 holds the name, so 0 is
    // free to mean that the slots stay intact.
    struct Case {
        const char* what;
        int column; // 0: none changed
        const char* text;
        const char* links;
        const char* mentions;
    };
    // Slot errors count from 1, so column 3 is reported as "slot 3", while link ends count from 0
    // and stop at 10, which puts 11 out of range. The quotes in the expected "''" matter:
    // searching for an empty string would succeed in whatever message came back.
    const Case cases[] = {
        {"two parts", 3, "10:20", "0:1", "slot 3"},
        {"four parts", 4, "1:2:CB:x", "0:1", "slot 4"},
        {"no position", 5, "1:2:", "0:1", "slot 5"},
        {"x not a number", 6, "a:2:CM", "0:1", "slot 6"},
        {"y half a number", 7, "1:2px:CM", "0:1", "slot 7"},
        {"slot 11 out of range", 0, "", "0:1/3:11", "3:11"},
        {"negative slot", 0, "", "-1:2", "-1:2"},
        {"one number", 0, "", "0:1/4", "'4'"},
        {"three numbers", 0, "", "0:1:2", "0:1:2"},
        {"empty pair", 0, "", "0:1//2:3", "''"},
        {"self link", 0, "", "5:5", "5:5"},
    };
    for (const auto& c : cases) {
        auto r = row("bad-one", k442, c.links);
        if (c.column)
            r[static_cast<std::size_t>(c.column)] = c.text;
        std::string why;
        EXPECT_FALSE(parseFormation(r, &why)) << c.what;
        EXPECT_NE(why.find("bad-one"), std::string::npos) << c.what << ": " << why;
        EXPECT_NE(why.find(c.mentions), std::string::npos) << c.what << ": " << why;
    }
    // Two columns instead of thirteen. The call also leaves out the reason argument, so failing
    // has to work without a place to write the message.
    data::Record shortRow{"short", "0:0:GK"};
    EXPECT_FALSE(parseFormation(shortRow));
    data::Record withNull = row("nulls", k442, "0:1");
    // Column 8 becomes a database null rather than an empty text, and the row has to be refused
    // just like one with a bad slot.
    withNull[8] = std::nullopt;
    EXPECT_FALSE(parseFormation(withNull));
}

TEST(SquadRules, FormationNamedLogsAndNeverThrows) {
    data::RecordMap m;
    m.insert("4-4-2", row("4-4-2", k442, "0:1"));
    // Slot 12 does not exist, yet the map accepts the row; the fault only shows when
    // formationNamed parses it.
    auto broken = row("3-5-2", k442, "0:12");
    m.insert("3-5-2", broken);
    // Emptied first so that the messages found below can only come from the lookups in this test.
    log::clearJournal();
    EXPECT_TRUE(formationNamed(m, "4-4-2"));
    EXPECT_FALSE(formationNamed(m, "3-5-2"));
    EXPECT_TRUE(log::journalContains("ERROR:Formation 3-5-2"));
    EXPECT_FALSE(formationNamed(m, "9-0-1"));
    EXPECT_TRUE(log::journalContains("ERROR:Formation 9-0-1: no such formation"));
}

TEST(SquadRules, LineRunsFromSlotAToSlotB) {
    struct Case {
        FormationSlot a, b;
        float length, angle;
    };
    // Angles are in degrees, counter-clockwise from the positive x axis, as atan2 gives them. In
    // the third case the step is (-30, -40), so the length is 50 and the angle -126.87. A line
    // pointing straight left is 180, not -180.
    const Case cases[] = {
        {{0, 0, "GK"}, {100, 0, "CB"}, 100, 0},
        {{0, 0, "GK"}, {0, 50, "CB"}, 50, 90},
        {{10, 10, "GK"}, {-20, -30, "CB"}, 50, -126.8699f},
        {{0, 0, "GK"}, {-40, 0, "CB"}, 40, 180},
    };
    for (const auto& c : cases) {
        auto g = lineGeometry(c.a, c.b);
        EXPECT_NEAR(g.length, c.length, 1e-3);
        EXPECT_NEAR(g.angleDegrees, c.angle, 1e-3);
    }
}

TEST(SquadRules, PositionFit) {
    struct Case {
        const char* card;
        const char* slot;
        int fit;
    };
    // The card's own position comes first and the slot's second. A fit of 3 is the same position,
    // 2 and 1 are looser matches and 0 is none. The last cases show that the comparison respects
    // case and that "R" does not pass as a prefix of "RB".
    const Case cases[] = {
        {"ST", "ST", 3}, {"GK", "GK", 3},   {"ST", "CF", 2},  {"CF", "ST", 2},   {"RB", "RWB", 2},
        {"CM", "CDM", 2}, {"CAM", "CF", 2}, {"LF", "LW", 2},  {"ST", "RF", 1},   {"RB", "CM", 1},
        {"RB", "LB", 1}, {"RWB", "LWB", 1}, {"CB", "CDM", 1}, {"RF", "RM", 1},   {"RM", "CM", 1},
        {"GK", "CB", 0}, {"CB", "GK", 0},   {"GK", "ST", 0},  {"ST", "CB", 0},   {"RB", "RM", 1},
        {"LB", "CB", 0}, {"CAM", "ST", 0},  {"st", "ST", 0},  {"", "ST", 0},     {"R", "RB", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(positionFit(c.card, c.slot), c.fit) << c.card << " in " << c.slot;
}

TEST(SquadRules, ChangingTheFormationMovesTheCards) {
    const Formation f442 = *parseFormation(row("4-4-2", k442, ""));
    const Formation f433 = *parseFormation(
        row("4-3-3", {"GK", "LB", "CB", "CB", "RB", "CM", "CM", "CM", "LW", "ST", "RW"}, ""));
    const Formation f352 = *parseFormation(
        row("3-5-2", {"GK", "CB", "CB", "CB", "LM", "CDM", "CM", "CDM", "RM", "ST", "ST"}, ""));
    using Cards = std::array<std::string, kSlots>;
    struct Case {
        const char* what;
        const Formation* from;
        const Formation* to;
        Cards cards;
        // Indexed by the old slot, with the new slot as the value. -1 stands both for a slot that
        // had no card and for a card that found no place; the dropped list tells them apart by
        // naming the old slots of the latter.
        std::array<int, kSlots> expected;
        std::vector<int> dropped;
    };
    // Slots whose position survives are matched first, k-th to k-th, and the remaining cards then
    // compete for what is free. With row()'s coordinates the nearest slot is the one with the
    // closest index: the LB in slot 1 is 3 steps from LM 4 and 5 from CM 6, the RB in slot 4 is 2
    // steps from CM 6 and 4 from RM 8.
    const Case cases[] = {
        {"the same formation keeps every slot", &f442, &f442, k442, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}},
        {"an empty pitch stays empty", &f442, &f433, Cards{}, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, {}},
        // LM to LW and RM to RW (very similar); the second striker fits nowhere free.
        {"wingers move, a striker too many is dropped", &f442, &f433, k442, {0, 1, 2, 3, 4, 8, 5, 6, 10, 9, -1}, {10}},
        // Only one CB slot is filled: the k-th CB keeps the k-th CB slot.
        {"same positions by slot order", &f433, &f352,
         Cards{"GK", "", "", "CB", "", "CM", "", "", "", "ST", ""}, {0, -1, -1, 2, -1, 6, -1, -1, -1, 9, -1}, {}},
        // No full back slot is left: LB fits LM and CM (1 each), LM is nearer;
        // RB fits RM and CM (1 each), CM is nearer.
        {"full backs go where they fit, the nearest first", &f442, &f352,
         Cards{"", "LB", "", "", "RB", "", "", "", "", "", ""}, {-1, 4, -1, -1, 6, -1, -1, -1, -1, -1, -1}, {}},
        // A card keeps a slot whose position stays, whatever its own; one
        // that has to move looks for its own position.
        {"a keeper fits only in goal", &f442, &f433,
         Cards{"GK", "GK", "", "", "", "GK", "", "", "", "", ""}, {0, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, {5}},
    };
    for (const Case& c : cases) {
        FormationMove m = moveToFormation(*c.from, *c.to, c.cards);
        EXPECT_EQ(m.to, c.expected) << c.what;
        EXPECT_EQ(m.dropped, c.dropped) << c.what;
    }
}

TEST(SquadRules, EveryLineRule) {
    struct Case {
        const char* what;
        bool aEmpty;
        SquadCard a, b;
        // The number of the rule that decides the line. Several rules can apply to one pair and
        // the lowest number wins: two cards sharing club and league fall under 3 with strength 2,
        // not under 6 with strength 1.
        int rule;
        LineColour colour;
        int strength;
    };
    const Case cases[] = {
        {"empty end", true, card("a", 80, "ST", "N", "C", "L"), card("b", 80, "ST", "N", "C", "L"), 1,
         LineColour::Red, -1},
        {"club and nation", false, card("a", 80, "ST", "N", "C", "L"), card("b", 80, "ST", "N", "C", "L2"), 2,
         LineColour::Green, 3},
        {"club", false, card("a", 80, "ST", "N", "C", "L"), card("b", 80, "ST", "M", "C", "L"), 3, LineColour::Green,
         2},
        {"nation and league", false, card("a", 80, "ST", "N", "C", "L"), card("b", 80, "ST", "N", "D", "L"), 4,
         LineColour::Green, 2},
        {"nation and ic", false, card("a", 80, "ST", "N", "C", "L", "ic"), card("b", 80, "ST", "N", "D", "K"), 5,
         LineColour::Green, 2},
        {"league", false, card("a", 80, "ST", "N", "C", "L"), card("b", 80, "ST", "M", "D", "L"), 6,
         LineColour::Orange, 1},
        {"nation", false, card("a", 80, "ST", "N", "C", "L"), card("b", 80, "ST", "N", "D", "K"), 7,
         LineColour::Orange, 1},
        {"im", false, card("a", 80, "ST", "N", "C", "L"), card("b", 80, "ST", "M", "D", "K", "im"), 8,
         LineColour::Orange, 1},
        {"league and im still league", false, card("a", 80, "ST", "N", "C", "L", "im"),
         card("b", 80, "ST", "M", "D", "L"), 6, LineColour::Orange, 1},
        {"nothing", false, card("a", 80, "ST", "N", "C", "L"), card("b", 80, "ST", "M", "D", "K"), 9,
         LineColour::Red, 0},
        {"empty texts share nothing", false, card("a", 80, "ST"), card("b", 80, "ST"), 9, LineColour::Red, 0},
        {"gold is not special", false, card("a", 80, "ST", "", "", "", "gr"), card("b", 80, "ST", "", "", "", "ir"),
         9, LineColour::Red, 0},
    };
    for (const auto& c : cases) {
        LineLink l = linkBetween(c.aEmpty ? nullptr : &c.a, &c.b);
        EXPECT_EQ(l.rule, c.rule) << c.what;
        EXPECT_EQ(l.colour, c.colour) << c.what;
        EXPECT_EQ(l.strength, c.strength) << c.what;
        // The link must not depend on which end comes first. The empty case is left out because
        // the swapped call passes both real cards, which would link them by club and nation
        // instead.
        if (!c.aEmpty) {
            EXPECT_EQ(linkBetween(&c.b, &c.a), l) << c.what << " (reversed)";
        }
    }
    // -1 marks a line with an empty end. It is as red as a line of strength 0, but only the latter
    // counts in a card's average.
    EXPECT_EQ(linkBetween(nullptr, nullptr).strength, -1);
    EXPECT_EQ(lineRgba(LineColour::Green), (Rgba{0, 1, 0, 1}));
    EXPECT_EQ(lineRgba(LineColour::Orange), (Rgba{1, 0.6f, 0, 1}));
    EXPECT_EQ(lineRgba(LineColour::Red), (Rgba{1, 0, 0, 1}));
}

TEST(SquadRules, ChemistryBands) {
    struct Case {
        int fit, sum, count, chem;
    };
    // The average sum / count picks the band and the fit picks the value within it. Both edges
    // belong to the upper band: 3 / 10 = 0.3 gives 7 for fit 3 where 1 / 4 gives 4, and 8 / 5 =
    // 1.6 lowers fit 0 from 5 to 3. A count of 0 has no average, so it needs its own rule.
    const Case cases[] = {
        // no counted line: the fit itself
        {0, 0, 0, 0}, {1, 0, 0, 1}, {2, 0, 0, 2}, {3, 0, 0, 3},
        // avg 0 (below 0.3)
        {0, 0, 3, 1}, {1, 0, 3, 2}, {2, 0, 3, 3}, {3, 0, 3, 4},
        // avg 0.25 still below 0.3; 0.3 exactly is the next band
        {3, 1, 4, 4}, {3, 3, 10, 7}, {0, 3, 10, 2},
        // 0.3 to below 1.0
        {1, 1, 2, 4}, {2, 2, 3, 6}, {3, 9, 10, 7},
        // 1.0 to below 1.6
        {0, 1, 1, 5}, {1, 3, 2, 6}, {2, 15, 10, 9}, {3, 3, 2, 10},
        // 1.6 and above: fit 0 drops to 3
        {0, 8, 5, 3}, {0, 3, 1, 3}, {1, 8, 5, 6}, {2, 2, 1, 10}, {3, 3, 1, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linkChemistry(c.fit, c.sum, c.count), c.chem)
            << "fit " << c.fit << " sum " << c.sum << " count " << c.count;
}

TEST(SquadRules, SquadRating) {
    struct Case {
        const char* what;
        std::vector<int> ratings;
        int r1, rating;
    };
    // The sum is divided by 11 even with empty slots, and each rating's excess over that average
    // is added again. Ten 80s sum to 800 and average 72.73; the excess is 10 * 7.27 = 72.7, so r1
    // rounds to 873, and 873 / 11 = 79.4 gives 79. One 99 averages 9, adds 90 and ends at 189 / 11
    // = 17.
    const Case cases[] = {
        {"eleven 80", std::vector<int>(11, 80), 880, 80},
        {"ten 80, one empty", std::vector<int>(10, 80), 873, 79},
        {"ten 80 and a 90", {80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 90}, 899, 82},
        {"one 99 alone", {99}, 189, 17},
        {"empty pitch", {}, 0, 0},
        {"eleven 99", std::vector<int>(11, 99), 1089, 99},
    };
    for (const auto& c : cases) {
        // Starts at a value no case expects, so the empty pitch also proves that r1 is written.
        int r1 = -1;
        EXPECT_EQ(squadRating(c.ratings, &r1), c.rating) << c.what;
        EXPECT_EQ(r1, c.r1) << c.what;
    }
}

TEST(SquadRules, Badges) {
    struct Case {
        int value;
        const char* colour;
        float fill;
    };
    // Values sit on both sides of each threshold: orange starts at 50 and green at 80, and the
    // fill is the value out of 100.
    const Case cases[] = {{0, "red", 0}, {49, "red", 0.49f}, {50, "orange", 0.5f}, {79, "orange", 0.79f},
                          {80, "green", 0.8f}, {100, "green", 1}};
    for (const auto& c : cases) {
        Badge b = badge(c.value);
        EXPECT_EQ(b.colourName, c.colour) << c.value;
        EXPECT_FLOAT_EQ(b.fill, c.fill) << c.value;
    }
    // The overall badge has its own scale, orange from 150 and green from 175, filled out of 199:
    // a top rating of 99 plus the chemistry cap of 100.
    const Case overall[] = {{149, "red", 149 / 199.f}, {150, "orange", 150 / 199.f}, {174, "orange", 174 / 199.f},
                            {175, "green", 175 / 199.f}, {199, "green", 1}, {0, "red", 0}};
    for (const auto& c : overall) {
        Badge b = overallBadge(c.value);
        EXPECT_EQ(b.colourName, c.colour) << "overall " << c.value;
        EXPECT_FLOAT_EQ(b.fill, c.fill) << "overall " << c.value;
    }
    // The badge green is the darker 128 / 255, not the full green of the lines, so the two colour
    // sets cannot be swapped.
    EXPECT_EQ(badge(80).colour, (Rgba{0, 128.0f / 255.0f, 0, 1}));
    EXPECT_EQ(badge(60).colour, (Rgba{1, 165.0f / 255.0f, 0, 1}));
    EXPECT_EQ(badge(10).colour, (Rgba{1, 0, 0, 1}));
}

// A small formation in which every slot has at least one line. Lines in an update follow the order
// of the links text, so lines[0] is 0:1, lines[1] is 1:2 and lines[2] is 1:3.
class SquadUpdateTest : public ::testing::Test {
protected:
    // GK 0 - CB 1 - CB 2, CB 1 - ST 3, and a chain of strikers 3..10.
    Formation f = *parseFormation(row("t", {"GK", "CB", "CB", "ST", "ST", "ST", "ST", "ST", "ST", "ST", "ST"},
                                      "0:1/1:2/1:3/3:4/4:5/5:6/6:7/7:8/8:9/9:10"));
    // Holds pointers to cards owned by each test, with null for an empty slot; a card must outlive
    // the squadUpdate call that reads it.
    Pitch pitch{};
};

TEST_F(SquadUpdateTest, EmptyPitchIsZeroAndRed) {
    auto u = squadUpdate(f, pitch);
    EXPECT_EQ(u.rating, 0);
    EXPECT_EQ(u.chemistry, 0);
    EXPECT_EQ(badge(*u.rating).colourName, "red");
    EXPECT_EQ(badge(u.chemistry).colourName, "red");
    // Empty slots do not shorten the list: there is one entry per link, so an index into the links
    // is also an index into the lines.
    ASSERT_EQ(u.lines.size(), f.links.size());
    for (const auto& l : u.lines)
        EXPECT_EQ(l.strength, -1);
}

TEST_F(SquadUpdateTest, LonelyCardsGetTheirFitAndEmptyEndsDoNotCount) {
    SquadCard keeper = card("k", 80, "GK", "N", "C", "L");
    SquadCard striker = card("s", 70, "CF", "N", "C", "L");
    pitch[0] = &keeper;
    pitch[3] = &striker; // its neighbours 1 and 4 are empty
    auto u = squadUpdate(f, pitch);
    EXPECT_EQ(u.positionChem[0], 3);
    EXPECT_EQ(u.linkChem[0], 3);
    EXPECT_EQ(u.positionChem[3], 2);
    // With no counted line the chemistry is the position fit itself: a CF in an ST slot gives 2,
    // the keeper gives 3, and together they make 5.
    EXPECT_EQ(u.linkChem[3], 2);
    EXPECT_EQ(u.chemistry, 5);
    EXPECT_EQ(u.lines[0].colour, LineColour::Red);
    EXPECT_EQ(u.lines[0].strength, -1);
}

TEST_F(SquadUpdateTest, LinksAverageOverCountedLinesOnly) {
    // CB 1 links to GK 0 (club+nation 3), CB 2 (nothing 0) and ST 3 (empty).
    SquadCard keeper = card("k", 80, "GK", "N", "C", "L");
    SquadCard back = card("b1", 80, "CB", "N", "C", "L");
    SquadCard other = card("b2", 80, "CB", "X", "Y", "Z");
    pitch[0] = &keeper;
    pitch[1] = &back;
    pitch[2] = &other;
    // The back in slot 1 has two counted lines, (3 + 0) / 2 = 1.5, which with fit 3 gives 10. Had
    // the empty line to slot 3 been included as -1, the average would be 2 / 3 and the result 7.
    auto u = squadUpdate(f, pitch);
    EXPECT_EQ(u.lines[0].strength, 3);
    EXPECT_EQ(u.lines[1].strength, 0);
    EXPECT_EQ(u.lines[2].strength, -1);
    EXPECT_EQ(u.linkChem[0], 10); // avg 3, fit 3
    EXPECT_EQ(u.linkChem[1], 10); // avg 1.5, fit 3
    EXPECT_EQ(u.linkChem[2], 4);  // avg 0, fit 3
    EXPECT_EQ(u.chemistry, 24);
    EXPECT_EQ(u.rating, squadRating({80, 80, 80}));
    EXPECT_EQ(u.overall(), *u.rating + 24);
}

TEST_F(SquadUpdateTest, ElevenPerfectCardsAreCappedAtAHundred) {
    std::vector<SquadCard> cards;
    // Taking the position from the slot gives fit 3, and the shared club and nation give each line
    // strength 3, so each card reaches 10.
    for (int i = 0; i < kSlots; ++i)
        cards.push_back(card(std::to_string(i), 85, f.slots[static_cast<std::size_t>(i)].position, "N", "C", "L"));
    // Addresses are taken only after the vector is full, since a push_back that reallocates would
    // leave earlier pointers dangling.
    for (int i = 0; i < kSlots; ++i)
        pitch[static_cast<std::size_t>(i)] = &cards[static_cast<std::size_t>(i)];
    auto u = squadUpdate(f, pitch);
    int raw = 0;
    for (int c : u.linkChem)
        raw += c;
    // The cap applies to the squad's total only; the cards keep their own values, 11 * 10 = 110.
    EXPECT_EQ(raw, 110);
    EXPECT_EQ(u.chemistry, 100);
    EXPECT_EQ(badge(u.chemistry).colourName, "green");
    EXPECT_EQ(u.rating, 85);
}

TEST_F(SquadUpdateTest, RatingsFromRecordsAndMalformedOnes) {
    data::PlayerRecord rec;
    rec.id = "7";
    rec.quality = "gr";
    // A rating carries the parsed number together with its source text, which lets squadCard tell
    // a missing rating from a malformed one.
    rec.rating = {data::parseInteger("99"), "99"};
    rec.position = "GK";
    rec.nation = "N";
    SquadCard good = squadCard(rec);
    EXPECT_EQ(good.key, "7:gr");
    EXPECT_EQ(good.rating, 99);
    pitch[0] = &good;
    EXPECT_EQ(squadUpdate(f, pitch).rating, 17);

    // Empty text means unrated, not malformed: the squad rating is still worked out and comes to
    // 0.
    rec.rating = {data::parseInteger(""), ""};
    SquadCard unrated = squadCard(rec);
    EXPECT_FALSE(unrated.rating);
    EXPECT_FALSE(unrated.ratingMalformed);
    pitch[0] = &unrated;
    EXPECT_EQ(squadUpdate(f, pitch).rating, 0);

    rec.rating = {data::parseInteger("8x"), "8x"};
    SquadCard bad = squadCard(rec);
    EXPECT_TRUE(bad.ratingMalformed);
    pitch[0] = &bad;
    auto u = squadUpdate(f, pitch);
    // One malformed rating withholds the whole squad rating, and the error names the card by its
    // key. Chemistry does not depend on ratings, so the lone keeper still brings his fit of 3.
    EXPECT_FALSE(u.rating);
    EXPECT_NE(u.ratingError.find("7:gr"), std::string::npos);
    EXPECT_EQ(u.chemistry, 3);
}

} // namespace
} // namespace tavrin::squads
