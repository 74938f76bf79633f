// The squad rules the catalogue is checked against: squad rating, line
// strength, position fit, chemistry and challenge objectives.
#include <gtest/gtest.h>

#include "SquadMath.h"

using namespace tavrin::content;

namespace {

// The initialiser puts nation before club while the parameters take club first; both are strings,
// so a swap would compile unnoticed. Without a name, card(80) becomes "P80CM1", and so does every
// other card with that rating, position and club.
SquadCard card(int rating, std::string pos = "CM", std::string club = "1", std::string nation = "1",
               std::string league = "1", std::string quality = "gc", std::string name = "") {
    return {quality, name.empty() ? "P" + std::to_string(rating) + pos + club : name, pos, nation, club, league, rating};
}

// A formation of eleven "CM" slots in a row, linked 0-1, 1-2, ... 9-10.
FormationShape chain(const std::string& slotPosition = "CM") {
    FormationShape f;
    f.name = "chain";
    for (int i = 0; i < 11; ++i) f.slots[static_cast<std::size_t>(i)] = {i * 10.0, 0, slotPosition};
    // Slots 0 and 10 get one neighbour, the others two.
    for (int i = 0; i < 10; ++i) f.links.emplace_back(i, i + 1);
    return f;
}

} // namespace

// The figures fit adding each card's excess over sum / 11 to the sum, then dividing by eleven
// again. A lone 99: average 9, excess 90, 189 / 11 = 17.2. Ten 80s and a 90: 899.1 / 11 = 81.7,
// rounded to 82.
TEST(SquadRating, DividesByElevenAndWeighsTopCards) {
    struct Case {
        std::vector<int> ratings;
        int expected;
    } cases[] = {
        {{80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80}, 80},
        {{80, 80, 80, 80, 80, 80, 80, 80, 80, 80}, 79},
        {{80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 90}, 82},
        {{99}, 17},
        {{}, 0},
    };
    for (const auto& c : cases) {
        std::vector<SquadCard> cards;
        for (int r : c.ratings) cards.push_back(card(r));
        Squad s{};
        // The squad holds pointers, so every card is in the vector before the first address is
        // taken; a later push_back could move them.
        for (std::size_t i = 0; i < cards.size(); ++i) s[i] = &cards[i];
        EXPECT_EQ(squadRating(s), c.expected) << c.ratings.size() << " cards";
    }
}

// Quality counts too: sharing only a nation gives 1, but 2 when one card is "ic"; sharing nothing
// gives 0, but 1 when one is "im".
TEST(LinkStrength, FirstMatchingRuleWins) {
    struct Case {
        SquadCard a, b;
        int expected;
    } cases[] = {
        {card(80, "CM", "5", "7", "13"), card(80, "CM", "5", "7", "13"), 3},
        {card(80, "CM", "5", "7", "13"), card(80, "CM", "5", "8", "13"), 2},
        {card(80, "CM", "5", "7", "13"), card(80, "CM", "6", "7", "13"), 2},
        {card(80, "CM", "5", "7", "13", "ic"), card(80, "CM", "6", "7", "14"), 2},
        {card(80, "CM", "5", "7", "13"), card(80, "CM", "6", "8", "13"), 1},
        {card(80, "CM", "5", "7", "13"), card(80, "CM", "6", "7", "14"), 1},
        {card(80, "CM", "5", "7", "13"), card(80, "CM", "6", "8", "14"), 0},
        {card(80, "CM", "5", "7", "13", "im"), card(80, "CM", "6", "8", "14"), 1},
        // Empty ids never count as shared.
        {card(80, "CM", "", "", ""), card(80, "CM", "", "", ""), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(linkStrength(&c.a, &c.b), c.expected) << c.a.club << "/" << c.b.club;
    SquadCard x = card(80);
    // An empty slot gives -1, distinct from the 0 of two cards with nothing in common.
    EXPECT_EQ(linkStrength(&x, nullptr), -1);
}

TEST(PositionFit, GroupsOfSimilarPositions) {
    struct Case {
        const char* card;
        const char* slot;
        int expected;
    } cases[] = {{"ST", "ST", 3}, {"ST", "CF", 2}, {"ST", "RF", 1}, {"RB", "CM", 1},
                 {"GK", "CB", 0}, {"CB", "GK", 0}, {"LWB", "RWB", 1}, {"CDM", "CAM", 1}};
    for (const auto& c : cases) EXPECT_EQ(positionFit(c.card, c.slot), c.expected) << c.card << " in " << c.slot;
}

TEST(SquadChemistry, LoneCardsGetTheirFitAndLinksUseTheTable) {
    FormationShape f = chain();
    // One card without a filled neighbour: its position fit.
    SquadCard inPos = card(80, "CM"), outPos = card(80, "GK");
    Squad s{};
    s[0] = &inPos;
    EXPECT_EQ(squadChemistry(f, s), 3);
    s[0] = &outPos;
    EXPECT_EQ(squadChemistry(f, s), 0);

    // Two GK cards (fit 0) of one club and nation: average 3 -> 3 each; one
    // club only: average 2 -> 3 each; same league only: average 1 -> 5 each.
    SquadCard a = card(80, "GK", "5", "7", "1", "gc", "A"), b = card(80, "GK", "5", "7", "1", "gc", "B");
    s = Squad{};
    s[0] = &a;
    s[1] = &b;
    EXPECT_EQ(squadChemistry(f, s), 6);
    SquadCard c = card(80, "GK", "6", "8", "1", "gc", "C");
    // C shares only the league with A, so the link falls from 3 to 1 and the total rises from 3 +
    // 3 to 5 + 5.
    s[1] = &c;
    EXPECT_EQ(squadChemistry(f, s), 10);

    // Eleven perfect cards reach 110 and are capped at 100.
    std::vector<SquadCard> full;
    // Every link is 3 and every fit 3, which makes ten points a card. Filling all eleven slots
    // also replaces A and C.
    for (int i = 0; i < 11; ++i) full.push_back(card(80, "CM", "5", "7", "1", "gc", "N" + std::to_string(i)));
    for (int i = 0; i < 11; ++i) s[static_cast<std::size_t>(i)] = &full[static_cast<std::size_t>(i)];
    EXPECT_EQ(squadChemistry(f, s), 100);
}

TEST(Objectives, ParseMeasureAndCompare) {
    // Objectives come out in column order and empty columns add none; "/" splits column 3 in two,
    // so six filled columns give seven.
    std::vector<std::string> row(17);
    row[0] = "500";
    row[1] = "chain";
    row[2] = "ex:11";
    row[3] = "mi:2.gr/ma:1.ic";
    row[4] = "mi:80";
    row[8] = "mi:3.13";
    row[13] = "ma:2";
    row[15] = "ex:1.valdero";
    row[16] = "3.12:gr/9.lock";
    std::string error;
    auto challenge = parseChallenge(row, error);
    // ASSERT rather than EXPECT, because the lines below dereference the result.
    ASSERT_TRUE(challenge) << error;
    ASSERT_EQ(challenge->objectives.size(), 7u);
    EXPECT_EQ(challenge->objectives[1].key, "playerQualityObjective0");
    EXPECT_EQ(challenge->objectives[2].key, "playerQualityObjective1");
    ASSERT_EQ(challenge->presets.size(), 2u);
    EXPECT_EQ(challenge->presets[0].slot, 3);
    EXPECT_EQ(challenge->presets[0].key, "12:gr");
    // "lock" in place of a card key leaves the key empty.
    EXPECT_TRUE(challenge->presets[1].key.empty());

    // Eleven cards rated 80 of league 13 on three clubs; one gr named VALDERO.
    std::vector<SquadCard> cards;
    for (int i = 0; i < 11; ++i)
        cards.push_back(card(80, "CM", std::to_string(i % 3), "7", i < 3 ? "13" : "20", i < 2 ? "gr" : "gc",
                             i == 0 ? "VALDERO" : "N" + std::to_string(i)));
    Squad s{};
    for (std::size_t i = 0; i < 11; ++i) s[i] = &cards[i];
    auto m = measure(*challenge, chain(), s);
    // In objective order: 11 cards, 2 "gr", 0 "ic", rating 80, 3 of league 13, 4 from the largest
    // club (i % 3 splits them 4, 4, 3) and 1 name, matched despite the row's small letters.
    std::vector<int> expected{11, 2, 0, 80, 3, 4, 1};
    EXPECT_EQ(m, expected);
    for (std::size_t i = 0; i < m.size(); ++i) {
        bool met = objectiveMet(challenge->objectives[i].code, m[i], challenge->objectives[i].required);
        // Everything is met except "at most two of one club" (four of each).
        EXPECT_EQ(met, challenge->objectives[i].key != "sameClubObjective") << challenge->objectives[i].key;
    }
    // An empty pitch meets "ma" objectives; an unknown code is never met.
    Squad empty{};
    auto e = measure(*challenge, chain(), empty);
    EXPECT_TRUE(objectiveMet("ma", e[5], 2));
    EXPECT_FALSE(objectiveMet("at", 5, 5));

    // With no number to compare against, the whole row is refused.
    row[4] = "mi";
    EXPECT_FALSE(parseChallenge(row, error));
    EXPECT_NE(error.find("ratingObjective"), std::string::npos);
}

TEST(Formations, MalformedRowsAreNamed) {
    std::vector<std::string> row{"4-4-2"};
    for (int i = 0; i < 11; ++i) row.push_back("0:-560:GK");
    row.push_back("0:1/1:2");
    std::string error;
    EXPECT_TRUE(parseFormation(row, error));
    // Links count slots from 0, so 11 is one past the last.
    row[12] = "0:11";
    EXPECT_FALSE(parseFormation(row, error));
    EXPECT_NE(error.find("0:11"), std::string::npos);
    row[12] = "";
    // Two parts where a slot needs three. The message counts slots from 1, unlike the links.
    row[5] = "10:GK";
    EXPECT_FALSE(parseFormation(row, error));
    EXPECT_NE(error.find("slot 5"), std::string::npos);
}
