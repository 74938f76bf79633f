// Challenge objectives as tables: every comparison code on every objective
// kind, reading sbcinfo rows (lists, targets with dots, bad items, presets),
// and the measurements on small pitches.
#include "challenges/SbcRules.h"

#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <deque>

namespace tavrin::challenges {
namespace {

// Builds a formation whose links form a plain chain, 0:1, 1:2 and so on up to 9:10, ten links for
// eleven slots. The coordinates are only spread along a line, so this is no real pitch layout, but
// it gives the chemistry linked neighbours to work on.
squads::Formation flat442() {
    squads::Formation f;
    f.name = "4-4-2";
    const char* pos[kSlots] = {"GK", "LB", "CB", "CB", "RB", "LM", "CM", "CM", "RM", "ST", "ST"};
    for (int i = 0; i < kSlots; ++i)
        f.slots[static_cast<std::size_t>(i)] = {static_cast<float>(i * 10), 0.0f, pos[i]};
    for (int i = 0; i + 1 < kSlots; ++i)
        f.links.push_back({i, i + 1, std::to_string(i) + ":" + std::to_string(i + 1)});
    return f;
}

// A row with the given cells set (index -> text), 17 cells long.
data::SbcInfoRecord infoRow(std::initializer_list<std::pair<int, std::string>> cells) {
    // Cells not named stay empty strings, and an empty cell yields no objective. That lets a test
    // put a single objective into a row and measure it alone.
    data::SbcInfoRecord r(17, std::string());
    r[0] = "101";
    r[1] = "4-4-2";
    for (const auto& [i, t] : cells)
        r[static_cast<std::size_t>(i)] = t;
    return r;
}

// Tests fill this by position: {80} sets only the rating, and {70, "13", "1", "100", "gr"} means
// rating, league, nation, club, quality. Reordering the fields would silently change what the
// tables describe, since most of them are strings.
struct CardWanted {
    int rating = 70;
    std::string league = "13", nation = "1", club = "100", quality = "gr", name = "A";
};

// Owns the cards and the pitch that points at them, filling slots from 0 upwards in the order of
// the add calls. A test may add at most eleven cards; slots not reached stay null and count as
// empty.
class Pitch {
public:
    Pitch& add(CardWanted s) {
        SbcCard c;
        // The running number keeps keys distinct even when times() adds identical cards: the first
        // is "1:gr", the second "2:gr".
        c.squad.key = std::to_string(cards_.size() + 1) + ":" + s.quality;
        c.squad.rating = s.rating;
        c.squad.position = "CM";
        c.squad.league = s.league;
        c.squad.nation = s.nation;
        c.squad.club = s.club;
        c.squad.quality = s.quality;
        c.name = s.name;
        // The name objective ignores case, and cards built by hand need their upper-case name
        // filled in here for that comparison.
        c.upperName = upperAscii(s.name);
        cards_.push_back(c);
        pitch_[next_++] = &cards_.back();
        return *this;
    }
    Pitch& times(int n, CardWanted s) {
        for (int i = 0; i < n; ++i)
            add(s);
        return *this;
    }
    const SbcPitch& get() const { return pitch_; }

private:
    // A deque, because pitch_ holds pointers to its elements: push_back on a deque leaves them
    // valid, whereas a growing vector would move the cards away.
    std::deque<SbcCard> cards_;
    SbcPitch pitch_{};
    std::size_t next_ = 0;
};

// Evaluates a challenge made of this one cell, so submittable() answers for that objective alone.
// The size check matters: a cell that parsed to nothing would otherwise give a result that says
// nothing about the objective.
bool met(int cell, const std::string& cellText, const Pitch& p) {
    Challenge c = parseChallenge(infoRow({{cell, cellText}}));
    EXPECT_EQ(c.objectives.size(), 1u) << cellText;
    return evaluate(c, flat442(), p.get()).submittable();
}

// Codes are case-sensitive, and an unrecognised one is never satisfied, not even when the measured
// and required numbers are equal, as with "MI" at 5 and 5 or the empty code at 0 and 0.
TEST(SbcRules, ComparisonCodes) {
    struct Case {
        std::string code;
        int measured, required;
        bool met;
    } cases[] = {
        {"mi", 5, 5, true},  {"mi", 6, 5, true},  {"mi", 4, 5, false},
        {"ma", 5, 5, true},  {"ma", 4, 5, true},  {"ma", 6, 5, false},
        {"ex", 5, 5, true},  {"ex", 4, 5, false}, {"ex", 6, 5, false},
        {"MI", 5, 5, false}, {"eq", 5, 5, false}, {"", 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compare(comparisonOf(c.code), c.measured, c.required), c.met)
            << c.code << " " << c.measured << " vs " << c.required;
}

TEST(SbcRules, LabelsAndTheUnknownCodeLogged) {
    EXPECT_EQ(comparisonLabelKey(Comparison::Min), "min");
    EXPECT_EQ(comparisonLabelKey(Comparison::Max), "max");
    EXPECT_EQ(comparisonLabelKey(Comparison::Exactly), "exactly");
    // Cleared after the three known codes, so the message found below comes from the unknown one.
    log::clearJournal();
    EXPECT_EQ(comparisonLabelKey(Comparison::Unknown), "");
    EXPECT_TRUE(log::journalContains("WRONG objective targer"));
}

// Fills all fourteen objective cells. Objectives come out in cell order, and those of list cells
// get an index from 0 even when the list has one item. Cells 3 and 8 hold two items each, which
// makes sixteen objectives.
TEST(SbcRules, ReadsEveryCellInOrderWithListIndexes) {
    data::SbcInfoRecord row = infoRow({{2, "ex:11"},
                                       {3, "mi:2.gr/mi:1.gi"},
                                       {4, "mi:75"},
                                       {5, "mi:60"},
                                       {6, "ma:3"},
                                       {7, "mi:4"},
                                       {8, "mi:3.13/mi:2.53"},
                                       {9, "mi:2"},
                                       {10, "mi:5"},
                                       {11, "mi:1.7"},
                                       {12, "mi:4"},
                                       {13, "ma:2"},
                                       {14, "mi:1.100"},
                                       {15, "ex:1.J. de Vries"},
                                       {16, "0.12:gr/3.lock"}});
    Challenge c = parseChallenge(row);
    std::vector<std::string> keys;
    for (const auto& o : c.objectives)
        keys.push_back(o.key);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "playerNumObjective", "playerQualityObjective0", "playerQualityObjective1",
                        "ratingObjective", "chemistryObjective", "differentLeagueObjective",
                        "sameLeagueObjective", "leagueObjective0", "leagueObjective1",
                        "differentNationObjective", "sameNationObjective", "nationObjective0",
                        "differentClubObjective", "sameClubObjective", "clubObjective0",
                        "playerNameObjective"}));
    // Index 7 is the first item of cell 8: "mi:3.13" splits into the code mi, the count 3 and the
    // target league 13.
    EXPECT_EQ(c.objectives[7].required, 3);
    EXPECT_EQ(c.objectives[7].target, "13");
    EXPECT_EQ(c.objectives[8].target, "53");
    // The whole name after the first dot, dots and all.
    EXPECT_EQ(c.objectives[15].target, "J. de Vries");
    EXPECT_EQ(c.objectives[15].required, 1);
    // Preset slots count from 0, unlike the numbered views on the screen. "0.12:gr" puts card
    // 12:gr into slot 0, and "3.lock" closes slot 3 without a card.
    ASSERT_EQ(c.presets.size(), 2u);
    EXPECT_EQ(c.presets[0].slot, 0);
    EXPECT_EQ(c.presets[0].playerKey, "12:gr");
    EXPECT_TRUE(c.presets[1].locked());
    EXPECT_EQ(c.presets[1].slot, 3);
}

// A broken item stays in the challenge as an objective that cannot be met; met() checks that it is
// still there. Dropping it would make the challenge easier than its row says, or even free.
TEST(SbcRules, BadItemsAreNeverMetAndLogged) {
    struct Case {
        int cell;
        std::string cellText;
        std::string logged;
    } cases[] = {
        {4, "eq:80", "WRONG objective targer"}, // unknown code
        {2, "11", "WRONG objective targer"},    // no code at all
        {2, "mi:x", "has no count"},
        {2, "mi:", "has no count"},
        {8, "mi:0", "has no target"}, // a list item without its league
        {15, "mi:0", "has no target"},
    };
    Pitch full;
    full.times(11, {});
    for (const Case& c : cases) {
        // Several cases share a message, so each one needs an empty journal to show that it logged
        // its own.
        log::clearJournal();
        // Measured on a full pitch, where "mi:0" would otherwise be met.
        EXPECT_FALSE(met(c.cell, c.cellText, full)) << c.cellText;
        EXPECT_TRUE(log::journalContains(c.logged)) << c.cellText;
    }
}

// Only "2.5:gr" survives. Slot 11 is past the last slot 10, -1 is below the first, x is no number,
// the second entry for slot 2 loses to the first, and the empty item and the bare "4" name nothing
// to place.
TEST(SbcRules, PresetItemsOutsideThePitchAreLeftOut) {
    log::clearJournal();
    Challenge c = parseChallenge(infoRow({{16, "11.1:gr/-1.lock/x.lock/2.5:gr/2.lock//4"}}));
    ASSERT_EQ(c.presets.size(), 1u);
    EXPECT_EQ(c.presets[0].slot, 2);
    EXPECT_EQ(c.presets[0].playerKey, "5:gr");
    EXPECT_TRUE(log::journalContains("left out"));
}

TEST(SbcRules, EachKindMeasuredOnSmallPitches) {
    Pitch empty;
    Pitch ten80;
    // A plain mean over eleven slots would be 800 / 11, about 72.7. The table expects 79, so the
    // empty slot costs far less than a simple average would suggest.
    ten80.times(10, {80});
    Pitch eleven80;
    eleven80.times(11, {80});
    Pitch mixed; // clubs 100 x3, 200 x2, 300; leagues 13 x3, 53 x3; nations 1 x4, 2 x2
    // Seven cards in all. Nation 1 appears 3 + 2 = 5 times and nation 2 twice. The last card has
    // no league or club, and the empty value still counts as one of its own: three different
    // leagues and four different clubs.
    mixed.times(3, {70, "13", "1", "100", "gr"})
        .times(2, {70, "53", "1", "200", "gc"})
        .add({70, "53", "2", "300", "gi", "Jan Ek"})
        .add({70, "", "2", "", "gr", "J. de Vries"});
    // The pitch is held by pointer because a copied Pitch would keep pointing at the cards of the
    // one it was copied from.
    struct Case {
        int cell;
        std::string cellText;
        const Pitch* pitch;
        bool met;
    } cases[] = {
        // Rating: eleven 80s make 80, ten make 79 (divided by eleven).
        {4, "mi:80", &eleven80, true},
        {4, "mi:80", &ten80, false},
        {4, "ma:79", &ten80, true},
        {4, "ex:79", &ten80, true},
        // Player count.
        {2, "ex:11", &eleven80, true},
        {2, "ex:11", &ten80, false},
        {2, "ma:0", &empty, true},
        // Same club: an empty pitch has a largest group of 0.
        {13, "ma:2", &empty, true},
        {13, "ma:2", &mixed, false},
        {13, "ma:3", &mixed, true},
        {13, "mi:3", &mixed, true},
        {13, "ex:3", &mixed, true},
        // Different clubs: 100, 200, 300 and the empty club.
        {12, "ex:4", &mixed, true},
        {12, "mi:1", &empty, false},
        // Leagues: 13 x3, 53 x3, one without.
        {8, "mi:3.13", &mixed, true},
        {8, "mi:4.13", &mixed, false},
        {8, "ex:3.53", &mixed, true},
        {8, "ma:0.31", &mixed, true},
        {6, "ex:3", &mixed, true},
        {7, "ex:3", &mixed, true},
        {7, "ma:0", &empty, true},
        // Nations: 1 x5, 2 x2.
        {11, "ex:5.1", &mixed, true},
        {10, "ex:5", &mixed, true},
        {9, "ex:2", &mixed, true},
        // Qualities.
        {3, "ex:3.gr", &mixed, false}, // 3 + the last = 4
        {3, "ex:4.gr", &mixed, true},
        {3, "mi:1.gi", &mixed, true},
        {3, "mi:1.ic", &mixed, false},
        // Names: whole, ignoring case.
        {15, "ex:1.jan ek", &mixed, true},
        {15, "ex:1.J. DE VRIES", &mixed, true},
        {15, "mi:1.J", &mixed, false},
        {15, "mi:1.Jan", &mixed, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(met(c.cell, c.cellText, *c.pitch), c.met) << "cell " << c.cell << " " << c.cellText;
}

// The exact chemistry is not pinned here, only that eleven alike cards give more than 0 and that
// the objective measures that same number. A pitch without cards must measure 0.
TEST(SbcRules, ChemistryObjectiveReadsTheSquadChemistry) {
    Pitch same;
    same.times(11, {});
    Challenge c = parseChallenge(infoRow({{5, "mi:1"}}));
    Evaluation e = evaluate(c, flat442(), same.get());
    EXPECT_GT(e.chemistry, 0);
    EXPECT_EQ(e.measured[0], e.chemistry);
    EXPECT_TRUE(compare(Comparison::Min, e.measured[0], 1));
    Pitch none;
    EXPECT_EQ(evaluate(c, flat442(), none.get()).measured[0], 0);
}

// The measured and done lists run parallel to the objectives. The ten cards have no club, yet they
// form one group of ten, so "ma:2" fails as well as the player count and the rating.
TEST(SbcRules, CountsAndEvaluationOrder) {
    Challenge c = parseChallenge(infoRow({{2, "ex:11"}, {4, "mi:80"}, {13, "ma:2"}}));
    Pitch ten80;
    ten80.times(10, {80, "13", "1", "", "gr"});
    Evaluation e = evaluate(c, flat442(), ten80.get());
    EXPECT_EQ(e.measured, (std::vector<int>{10, 79, 10}));
    EXPECT_EQ(e.done, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(e.solved, 0);
    EXPECT_EQ(e.rating, 79);
    EXPECT_FALSE(e.submittable());
}

} // namespace
} // namespace tavrin::challenges
